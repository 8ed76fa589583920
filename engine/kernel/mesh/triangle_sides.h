#pragma once

#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_hashes.h"

namespace tfe {

struct TriangleSide {
  int triangle;
  int side;  // 0 where the normal points, 1 behind

  TriangleSide opposite() const { return {triangle, 1 - side}; }
  int& domain(tfe_mesh_t& mesh) const { return mesh.triangles.side_domains[triangle][side]; }
};

// The side that tetrahedron t sees of the surface triangle on one of its faces.
inline std::optional<TriangleSide> side_at_face(const tfe_mesh_t& mesh, int t, int face) {
  const int f = tfe_mesh_find_surface_triangle(mesh, outward_face(mesh.tetras.vertices[t], face));
  if (f == 0) return std::nullopt;
  return TriangleSide{f, tfe_mesh_tet_permutation_sign(mesh, t, mesh.triangles.vertices[f]) > 0 ? 0 : 1};
}

}  // namespace tfe
