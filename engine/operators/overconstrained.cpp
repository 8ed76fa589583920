/*
 * Rates four vertices by hash lookups and surface flags alone, so that a tetrahedron can be judged
 * before it is made.
 */
#include "operators/overconstrained.h"

#include "kernel/mesh/entity_hashes.h"

namespace tfe {

int tfe_mesh_count_tet_triangles(const tfe_mesh_t& mesh, const Tetra& tetra) {
  int triangles = 0;
  for (int face = 0; face < 4; ++face) {
    if (tfe_mesh_find_surface_triangle(mesh, outward_face(tetra, face)) != 0) ++triangles;
  }
  return triangles;
}

int tfe_mesh_count_edge_faces(const tfe_mesh_t& mesh, const Tetra& tetra, bool check_edges, bool check_faces) {
  // The first boundary face is free: three of them count 2, and one or none counts 0.
  int count = check_faces ? std::max(tfe_mesh_count_tet_triangles(mesh, tetra) - 1, 0) : 0;
  if (!check_edges) return count;
  for (int k = 0; k < 6; ++k) {
    const Edge edge = tetra_edge(tetra, k);
    const bool joins_surface = mesh.vertices.is_surface(edge[0]) && mesh.vertices.is_surface(edge[1]);
    // The hash is consulted only once both ends are known to be on the surface.
    if (joins_surface && tfe_mesh_find_edge(mesh, edge) == 0) ++count;
  }
  return count;
}

}  // namespace tfe
