// Building the lookups of the surface. A build first drops the edges and triangles that the last volume build
// generated, so it can renumber the others. A build that fails leaves the mesh without connectivity.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Hashes the edges and triangles, and flags the edges that bound a triangle. Frees the lists of the triangles and
// tetrahedra round the edges.
[[nodiscard]] int tfe_mesh_build_surface_connectivity(tfe_mesh_t& mesh);

// Generates the missing edges of every triangle and hashes all. Once the tetrahedra have domains and the start cube is
// gone, it first generates the triangles that are missing between domains and on the outside, building the neighbours
// for that. It creates no incidence lists, but rebuilds those that exist.
[[nodiscard]] int tfe_mesh_build_volume_connectivity(tfe_mesh_t& mesh);

// Each builds unless the mesh is in exactly that mode.
[[nodiscard]] inline int tfe_mesh_ensure_surface_connectivity(tfe_mesh_t& mesh) {
  return mesh.connectivity == Connectivity::Surface ? kOk : tfe_mesh_build_surface_connectivity(mesh);
}
[[nodiscard]] inline int tfe_mesh_ensure_volume_connectivity(tfe_mesh_t& mesh) {
  return mesh.connectivity == Connectivity::Volume ? kOk : tfe_mesh_build_volume_connectivity(mesh);
}

}  // namespace tfe
