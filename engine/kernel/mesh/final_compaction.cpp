// The end of a run: what lay outside the kept domains goes, and the rest returns to input units.
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/tetra_links.h"

namespace tfe {
namespace {

// A link of 0 reads as the outside, so the border of the kept domains becomes the outer side of
// the mesh. This goes before the deletion, so that no kept tetrahedron is left pointing at a
// deleted one.
void cut_links_to_excluded(TetraStore& tetras) {
  if (!tetras.neighbours.exists()) return;
  for (const int t : LiveIds(tetras)) {
    for (int& neighbour : tetras.neighbours[t]) {
      if (neighbour != 0 && tetras.is_excluded(neighbour)) neighbour = 0;
    }
  }
}

void delete_excluded(tfe_mesh_t& mesh) {
  for (const int t : LiveIds(mesh.tetras)) {
    if (!mesh.tetras.is_excluded(t)) continue;
    // One excluded tetrahedron is enough to delete the complex that owns it. The complex and the
    // edge lists are dealt with first, because a deleted tetrahedron has 0 in place of its first
    // vertex.
    if (const int owner = tfe_complex_of_tetra(mesh, t); owner != 0) tfe_complex_delete(mesh, owner);
    tfe_mesh_remove_tetra_from_edge_lists(mesh, t);
    tfe_mesh_delete_tetra_in_place(mesh, t);
  }
}

void delete_empty_complexes(tfe_mesh_t& mesh) {
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (!tfe_complex_is_deleted(mesh, c) && tfe_complex_first_tetra(mesh, c) == 0) tfe_complex_delete(mesh, c);
  }
}

// Leaves the incident tetrahedra fresh when the mesh had them, and absent otherwise.
int delete_unused_vertices(tfe_mesh_t& mesh) {
  VertexStore& vertices = mesh.vertices;
  const bool had_incident_tetras = vertices.tetra.exists();
  tfe_mesh_update_vertex_tetra(mesh);
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  for (const int v : LiveIds(vertices)) {
    // Surface and required vertices stay even when no tetrahedron holds them.
    if (vertices.tetra[v] == 0 && !vertices.is_surface(v) && !vertices.is_required(v)) tfe_mesh_delete_vertex(mesh, v);
  }
  if (!had_incident_tetras) vertices.tetra.release();
  return kOk;
}

void return_to_input_units(tfe_mesh_t& mesh) {
  tfe_mesh_free_vertex_metric_objects(mesh);
  VertexStore& vertices = mesh.vertices;
  const Frame frame = std::exchange(mesh.frame, Frame{});
  // With a scale of 0.5, a stored size of 3 becomes 6 and a tensor term of 1/9 becomes 1/36, so
  // both kinds of mesh agree.
  const double size_factor = frame.scale != 0 ? 1 / frame.scale : 1;
  for (int v = 1; v <= vertices.count; ++v) {
    vertices.point[v] = frame.to_input(vertices.point[v]);
    if (mesh.params.is_anisotropic()) {
      vertices.tensor[v] = frame.to_input(vertices.tensor[v]);
    } else {
      vertices.size[v] *= size_factor;
    }
  }
}

}  // namespace

int tfe_mesh_purge_excluded_tets(tfe_mesh_t& mesh) {
  cut_links_to_excluded(mesh.tetras);
  delete_excluded(mesh);
  delete_empty_complexes(mesh);
  return delete_unused_vertices(mesh);
}

int tfe_mesh_compact_and_rescale(tfe_mesh_t& mesh) {
  tfe_mesh_free_work_arrays_and_caches(mesh);
  tfe_mesh_free_hashes(mesh);

  // Tetrahedra come before vertices, since a vertex is unused only with respect to the tetrahedra
  // that remain. The arrays are fitted last, to the final counts. A failure returns before the
  // change of units, so points and frame still match.
  TFE_TRY(tfe_mesh_compress_tetra_all(mesh));
  tfe_surface_complex_compress(mesh);
  tfe_complex_compress_all(mesh);
  TFE_TRY(delete_unused_vertices(mesh));
  TFE_TRY(tfe_mesh_compress_vertices_all(mesh));
  TFE_TRY(tfe_mesh_fit_arrays(mesh));

  if (!mesh.params.keeps_run()) return_to_input_units(mesh);
  return kOk;
}

}  // namespace tfe
