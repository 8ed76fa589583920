#include "surface_optimisation/surface_geometry.h"

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/element_relations.h"

namespace tfe {
namespace {

// Whether the triangle runs from a to b along one of its sides.
bool runs_along(const Triangle& f, int a, int b) {
  return (f[0] == a && f[1] == b) || (f[1] == a && f[2] == b) || (f[2] == a && f[0] == b);
}

}  // namespace

Vec3 tfe_geom_edge_inplane_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const Vec3 n = tfe_geom_triangle_normal(p0, p1, p2);
  const Vec3 w = normalized(cross(p1 - p0, n));
  const Vec3 towards_apex = (p0 + p1 + p2) / 3 - (p0 + p1) / 2;
  return dot(towards_apex, w) < 0 ? -w : w;
}

int tfe_smo_orient_like(const Triangle& first, const Triangle& second, Triangle& oriented) {
  oriented = {};
  Edge shared{};
  if (tfe_mesh_triangle_shared_edges(first, second, shared) != 1) return 0;
  const bool same_direction = runs_along(first, shared[0], shared[1]) == runs_along(second, shared[0], shared[1]);
  oriented = same_direction ? Triangle{second[0], second[2], second[1]} : second;
  return 1;
}

}  // namespace tfe
