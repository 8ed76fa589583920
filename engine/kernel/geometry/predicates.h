// Orientation, normals, areas and angles of bare points, in plain doubles.
#pragma once

#include <algorithm>

#include "kernel/geometry/vec3.h"

namespace tfe {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Six times the signed volume: positive when d lies on the side that the normal of (a, b, c) points to.
constexpr double tfe_geom_orient3d(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  return dot(b - a, cross(c - a, d - a));
}

// The unit vector along v; a vector without length comes back as it is.
inline Vec3 normalized(const Vec3& v) {
  const double squared = squared_norm(v);
  return squared > 0 ? v * (1 / std::sqrt(squared)) : v;
}

inline void tfe_geom_normalize(Vec3& v) { v = normalized(v); }

// Writes the unit normal along (b - a) x (c - a) and returns twice the area. Both are 0 for a degenerate triangle.
inline double tfe_geom_triangle_normal(const Vec3& a, const Vec3& b, const Vec3& c, Vec3& normal) {
  const Vec3 ab = b - a;
  const Vec3 ac = c - a;
  const Vec3 bc = c - b;
  const double ab2 = squared_norm(ab);
  const double ac2 = squared_norm(ac);
  const double bc2 = squared_norm(bc);

  // The product leaves out the shortest side.
  if (ac2 < ab2 && ac2 < bc2) {
    normal = cross(ab, bc);
  } else if (bc2 < ab2 && bc2 <= ac2) {
    normal = cross(ab, ac);
  } else {
    normal = cross(ac, bc);
  }

  const double squared = squared_norm(normal);
  if (!(squared > 0)) return squared;
  const double length = std::sqrt(squared);
  normal = normal / length;
  return length;
}

// The unit normal alone.
inline Vec3 tfe_geom_triangle_normal(const Vec3& a, const Vec3& b, const Vec3& c) {
  Vec3 normal;
  tfe_geom_triangle_normal(a, b, c, normal);
  return normal;
}

inline double tfe_geom_triangle_area(const Vec3& a, const Vec3& b, const Vec3& c) {
  return 0.5 * norm(cross(b - a, c - a));
}

inline double tfe_geom_longest_side(const Vec3& a, const Vec3& b, const Vec3& c) {
  return std::max({distance(a, b), distance(b, c), distance(c, a)});
}

// Whether the least altitude of the triangle is below `width`: twice its area below `width` times its longest side. A
// triangle collapsed to a point is not.
inline bool tfe_geom_is_narrower_than(const Vec3& a, const Vec3& b, const Vec3& c, double width) {
  const double longest = tfe_geom_longest_side(a, b, c);
  return longest > 0 && 2 * tfe_geom_triangle_area(a, b, c) < width * longest;
}

inline double tfe_geom_triangle_double_area(const Vec3& a, const Vec3& b, const Vec3& c) {
  return positive_root(squared_norm({(a.y - c.y) * b.z + (b.y - a.y) * c.z + (c.y - b.y) * a.z,
                                     (b.z - a.z) * c.x + (a.z - c.z) * b.x + (c.z - b.z) * a.x,
                                     (b.x - a.x) * c.y + (a.x - c.x) * b.y + (c.x - b.x) * a.y}));
}

// The cosine of the angle between two vectors; 0 when one of them has no length.
inline double cosine_between(const Vec3& u, const Vec3& v) {
  const double lengths = positive_root(squared_norm(u) * squared_norm(v));
  return std::clamp(lengths > 0 ? dot(u, v) / lengths : dot(u, v), -1.0, 1.0);
}

// The cosine of the angle at b.
inline double tfe_geom_angle_cos(const Vec3& a, const Vec3& b, const Vec3& c) { return cosine_between(a - b, c - b); }

// The angle between two vectors in degrees; 90 when one of them has no length.
inline double angle_between(const Vec3& u, const Vec3& v) {
  return std::acos(cosine_between(u, v)) * kDegreesPerRadian;
}

// The angle at b, in degrees; 90 when a or c coincides with b.
inline double tfe_geom_angle(const Vec3& a, const Vec3& b, const Vec3& c) { return angle_between(a - b, c - b); }

}  // namespace tfe
