/*
 * Enters an edge or triangle of the surface in the lookup structures that exist, and takes it out
 * again. Registering stops at the first structure that fails, and the entity then stays in those
 * before it. The hardest part is listing the tetrahedra round a new edge, by a walk over
 * neighbours where that is enough and by a scan of the mesh where it is not. The last two
 * functions drop and rebuild whole structures.
 */
#include "kernel/mesh/registration.h"

#include "kernel/containers/backwards.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/stamps.h"
#include "kernel/search/surface_grid.h"
#include "kernel/search/tetra_gathering.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

bool touches_outside_at(const TetraStore& tetras, int t, const Edge& edge) {
  for (int face = 0; face < 4; ++face) {
    // Face i lies opposite vertex i, so it contains the edge unless vertex i is one of the edge's
    // ends. With vertices 1, 2, 3, 4 and the edge 1-2, faces 2 and 3 are the ones to test. A
    // neighbour of 0 means that nothing lies beyond the face.
    if (tetras.neighbours[t][face] == 0 && !holds(edge, tetras.vertices[t][face])) return true;
  }
  return false;
}

int list_tetras_round(tfe_mesh_t& mesh, int e) {
  const Edge ends = mesh.edges.vertices[e];
  int start = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, ends, true, start));
  // An edge that no tetrahedron has is no error; its list simply gets no entries.
  if (start == 0) return kOk;

  tfe_intlist_t ring;
  TFE_TRY(tfe_locate_gather_edge_tetras(mesh, ends, start, tfe_mesh_next_tet_stamp(mesh), ring));
  const TetraStore& tetras = mesh.tetras;
  // If no face at the edge is open, the walk has gone all the way round and the ring is complete.
  if (std::ranges::none_of(ring, [&](int t) { return touches_outside_at(tetras, t, ends); })) {
    for (const int t : Backwards(ring)) TFE_TRY(tfe_incidence_add(mesh.edges.tetras, e, t));
    return kOk;
  }

  // An edge on the outside may have further fans, which no walk over neighbours reaches.
  for (int t = tetras.count; t >= 1; --t) {
    // Two bodies that touch only along this edge make two such fans. The scan reads each
    // tetrahedron slot, so an outside edge costs time in proportion to the whole mesh.
    if (!tetras.is_deleted(t) && holds(tetras.vertices[t], ends[0]) && holds(tetras.vertices[t], ends[1])) {
      TFE_TRY(tfe_incidence_add(mesh.edges.tetras, e, t));
    }
  }
  return kOk;
}

}  // namespace

int tfe_mesh_register_edge(tfe_mesh_t& mesh, int e) {
  if (mesh.connectivity != Connectivity::None) tfe_edgehash_insert(mesh, e);
  TFE_TRY(tfe_mesh_add_edge_to_vertex_lists(mesh, e));
  if (tfe_mesh_has_edge_tetra_lists(mesh)) TFE_TRY(list_tetras_round(mesh, e));
  return mesh.surface_grid ? mesh.surface_grid->insert(tfe_surfgrid_t::edge_item(e)) : kOk;
}

int tfe_mesh_register_face(tfe_mesh_t& mesh, int f) {
  tfe_facehash_insert(mesh, f);
  TFE_TRY(tfe_mesh_add_face_to_edge_lists(mesh, f));
  return mesh.surface_grid ? mesh.surface_grid->insert(tfe_surfgrid_t::triangle_item(f)) : kOk;
}

void tfe_mesh_unlink_edge(tfe_mesh_t& mesh, int e) {
  tfe_mesh_remove_edge_from_vertex_lists(mesh, e);
  tfe_edgehash_remove(mesh, e);
  if (mesh.surface_grid) mesh.surface_grid->remove(tfe_surfgrid_t::edge_item(e));
}

void tfe_mesh_unlink_face(tfe_mesh_t& mesh, int f) {
  tfe_facehash_remove(mesh, f);
  tfe_mesh_remove_face_from_edge_lists(mesh, f);
  if (mesh.surface_grid) mesh.surface_grid->remove(tfe_surfgrid_t::triangle_item(f));
}

Lookups tfe_mesh_release_lookups(tfe_mesh_t& mesh, const Lookups& chosen) {
  // What exists is noted before anything is freed. Handing the result to tfe_mesh_build_lookups
  // after a renumbering brings back just the structures that were there.
  const Lookups had{.vertex_edges = chosen.vertex_edges && tfe_mesh_has_vertex_edge_lists(mesh),
                    .edge_faces = chosen.edge_faces && tfe_mesh_has_edge_face_lists(mesh),
                    .edge_tetras = chosen.edge_tetras && tfe_mesh_has_edge_tetra_lists(mesh),
                    .surface_grid = chosen.surface_grid && mesh.surface_grid != nullptr};
  if (had.vertex_edges) tfe_mesh_free_vertex_edges(mesh);
  if (had.edge_faces) tfe_mesh_free_edge_faces(mesh);
  if (had.edge_tetras) tfe_mesh_free_edge_tetra(mesh);
  if (had.surface_grid) mesh.surface_grid.reset();
  return had;
}

int tfe_mesh_build_lookups(tfe_mesh_t& mesh, const Lookups& chosen) {
  if (chosen.vertex_edges) TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  if (chosen.edge_faces) TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  if (chosen.edge_tetras) TFE_TRY(tfe_mesh_build_edge_tetra_lists(mesh));
  return chosen.surface_grid ? tfe_surfgrid_build(mesh) : kOk;
}

}  // namespace tfe
