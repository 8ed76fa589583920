// Finds the tetrahedron that holds a point of the mesh's frame. Needs the neighbours and the tetrahedron stamps, and
// draws fresh stamps. A start of 0, or one that is deleted, stands for the live tetrahedron with the highest id.
#pragma once

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// The six-fold volumes of the tetrahedron with each corner in turn moved to p. They sum to its volume; one is negative
// when p lies beyond the face opposite that corner.
inline std::array<double, 4> sub_volumes(const tfe_mesh_t& mesh, const Tetra& tetra, const Vec3& p) {
  const Vec3& a = mesh.point(tetra[0]);
  const Vec3& b = mesh.point(tetra[1]);
  const Vec3& c = mesh.point(tetra[2]);
  const Vec3& d = mesh.point(tetra[3]);
  return {tfe_geom_orient3d(p, b, c, d), tfe_geom_orient3d(a, p, c, d), tfe_geom_orient3d(a, b, p, d),
          tfe_geom_orient3d(a, b, c, p)};
}

// `start` when it is live, else the live tetrahedron with the highest id; 0 when there is none.
inline int live_start(const tfe_mesh_t& mesh, int start) {
  if (start > 0 && start <= mesh.tetras.count && !mesh.tetras.is_deleted(start)) return start;
  int t = mesh.tetras.count;
  while (t > 0 && mesh.tetras.is_deleted(t)) --t;
  return t;
}

// Walks towards the point and returns the tetrahedron where the walk ends. That need not hold the point: the walk
// never leaves the mesh and never turns back. 0 only for a mesh without tetrahedra.
int tfe_locate_walk(tfe_mesh_t& mesh, const Vec3& point, int start);

// Makes `found` the one tetrahedron that holds the point, or leaves it empty when the walk does not reach one. When
// `robust` it always gives one, the nearest to holding the point, and may visit the whole mesh for it; it reports an
// error and fails when no tetrahedron can be measured.
[[nodiscard]] int tfe_locate_point(tfe_mesh_t& mesh, const Vec3& point, int start, bool robust, tfe_intlist_t& found);

}  // namespace tfe
