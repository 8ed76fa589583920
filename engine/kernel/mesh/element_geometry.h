// Geometry of elements given by their vertex ids, in the mesh's frame. They need not be elements of the mesh.
#pragma once

#include <algorithm>
#include <span>

#include "kernel/geometry/predicates.h"
#include "kernel/geometry/proximity.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

inline double tfe_geom_orient3d(const tfe_mesh_t& mesh, const Tetra& t) {
  return tfe_geom_orient3d(mesh.point(t[0]), mesh.point(t[1]), mesh.point(t[2]), mesh.point(t[3]));
}

template <std::size_t N>
Vec3 centroid_of(const tfe_mesh_t& mesh, const std::array<int, N>& vertices) {
  Vec3 sum;
  for (const int v : vertices) sum += mesh.point(v);
  return sum / N;
}

inline Vec3 tfe_geom_triangle_normal(const tfe_mesh_t& mesh, const Triangle& f) {
  return tfe_geom_triangle_normal(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]));
}

inline double tfe_geom_triangle_area(const tfe_mesh_t& mesh, const Triangle& f) {
  return tfe_geom_triangle_area(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]));
}

inline double tfe_geom_longest_side(const tfe_mesh_t& mesh, const Triangle& f) {
  return tfe_geom_longest_side(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]));
}

inline double tfe_geom_coplanar_point_measure(const tfe_mesh_t& mesh, int v, const Triangle& f) {
  return tfe_geom_coplanar_point_measure(mesh.point(v), mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]));
}

// The sphere through four points, made slightly too large so that a cospherical point counts as inside. That of a flat
// tetrahedron is finite but means nothing.
inline Sphere tfe_geom_tet_circumsphere(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3) {
  constexpr double kInflation = 1.00000002;
  const Vec3 a = p1 - p0;
  const Vec3 b = p2 - p0;
  const Vec3 c = p3 - p0;

  // The centre lies on the bisecting planes of the three edges at p3.
  const Vec3 u1 = normalized(c);
  const Vec3 u2 = normalized(c - a);
  const Vec3 u3 = normalized(c - b);
  const double determinant = dot(u1, cross(u2, u3));
  const double factor = determinant == 0 ? 1 : 0.5 / determinant;
  const Vec3 centre =
      factor * (dot(c, u1) * cross(u2, u3) + dot(a + c, u2) * cross(u3, u1) + dot(b + c, u3) * cross(u1, u2));
  return {p0 + centre, squared_distance(centre, c) * kInflation};
}

inline Sphere tfe_geom_tet_circumsphere(const tfe_mesh_t& mesh, const Tetra& t) {
  return tfe_geom_tet_circumsphere(mesh.point(t[0]), mesh.point(t[1]), mesh.point(t[2]), mesh.point(t[3]));
}

// A volume that is negligible beside the box around these vertices: a thousandth of the cube of its longest side, and
// at least a thousandth.
inline double tfe_mesh_bbox_tolerance(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  constexpr double kTolerance = 0.001;
  Box box;
  for (const int v : vertices) box.include(mesh.point(v));
  const double side = std::max(0.0, max_component(box.extent()));
  return std::max(kTolerance, kTolerance * (side * side * side));
}

}  // namespace tfe
