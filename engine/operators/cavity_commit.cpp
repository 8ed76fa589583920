// Replaces an accepted cavity by the star of its vertex.

#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/tetra_links.h"
#include "operators/element_marks.h"
#include "operators/vertex_insertion.h"

namespace tfe {
namespace {

// Takes the cavity out of the mesh's lists, and leaves the vertices inside it without a tetrahedron.
void detach_cavity(tfe_mesh_t& mesh, const tfe_insert_ws_t& ws) {
  if (tfe_mesh_has_edge_tetra_lists(mesh)) {
    for (const int t : ws.tets) tfe_mesh_remove_tetra_from_edge_lists(mesh, t);
  }

  // The star links those of the boundary again.
  for (const int t : ws.tets) {
    for (const int v : mesh.tetras.vertices[t]) mesh.vertices.tetra[v] = 0;
  }
}

// Gives each boundary face its tetrahedron: the first face of a cavity tetrahedron takes over that id, and the others
// get new ones. A cavity tetrahedron without a boundary face is deleted.
void assign_ids(tfe_mesh_t& mesh, tfe_insert_ws_t& ws) {
  const CavityFace* face = ws.edge_cache.faces.begin();
  const auto next_face_is_of = [&](int t) { return face != ws.edge_cache.faces.end() && face->inner == t; };
  for (const int t : ws.tets) {
    if (!next_face_is_of(t)) {
      tfe_mesh_delete_tetra_in_place(mesh, t);
      continue;
    }
    tfe_mesh_tet_reset_caches(mesh, t);
    ws.new_tets.push_reserved(t);
    for (++face; next_face_is_of(t); ++face) ws.new_tets.push_reserved(append_slot(mesh.tetras));
  }
}

void write_star(tfe_mesh_t& mesh, const tfe_insert_ws_t& ws) {
  TetraStore& tetras = mesh.tetras;
  const bool excluded = tetras.is_excluded(ws.tets.front());
  const int domain = tetras.domain_of(ws.tets.front());
  const auto tetra_on = [&](int face) { return face == kNoPosition ? 0 : ws.new_tets[face]; };

  for (int i = 0; i < ws.new_tets.count(); ++i) {
    const CavityFace& face = ws.edge_cache.faces[i];
    const int t = ws.new_tets[i];
    tetras.vertices[t] = {ws.vertex, face.vertices[0], face.vertices[1], face.vertices[2]};
    tetras.neighbours[t] = {face.outer, tetra_on(face.adjacent[0]), tetra_on(face.adjacent[1]),
                            tetra_on(face.adjacent[2])};
    if (t != face.inner) tfe_mesh_replace_neighbour(mesh, face.outer, face.inner, t);
    tfe_mesh_link_tetra_vertices(mesh, t);

    tetras.set(t, TetraFlag::Excluded, excluded);
    tetras.clear(t, TetraFlag::Input);
    tetras.domain.set_if_exists(t, domain);
    tfe_op_colour_tetra(mesh, t, ws.colour);
    tfe_op_mark_element(mesh, t, ws.colour2);
  }
}

}  // namespace

int tfe_insert_commit(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, bool& ok) {
  ok = false;
  ++mesh.counters.cavity_commits.attempts;

  // Reserve first: past this, nothing can fail until the tetrahedra are whole again.
  ws.new_tets.clear();
  TFE_TRY(ws.new_tets.reserve_more(ws.boundary_faces));
  TFE_TRY(tfe_mesh_reserve_tetra(mesh, ws.boundary_faces));

  detach_cavity(mesh, ws);
  assign_ids(mesh, ws);
  write_star(mesh, ws);
  if (tfe_mesh_has_edge_tetra_lists(mesh)) {
    for (const int t : ws.new_tets) TFE_TRY(tfe_mesh_add_tetra_to_edge_lists(mesh, t));
  }

  ++mesh.counters.cavity_commits.successes;
  ok = true;
  return kOk;
}

int tfe_insert_point_commit_forced(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, std::span<const int> forced,
                                   const tfe_op_opts_t& opts, bool& ok) {
  TFE_TRY(tfe_insert_find_cavity_forced(mesh, ws, forced, opts, ok));
  return ok ? tfe_insert_commit(mesh, ws, ok) : kOk;
}

int tfe_insert_point_commit(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, const tfe_op_opts_t& opts, bool& ok) {
  return tfe_insert_point_commit_forced(mesh, ws, {}, opts, ok);
}

}  // namespace tfe
