// Distances, projections and meeting points of points, segments and triangles. A null output is not wanted.
#pragma once

#include <array>

#include "kernel/geometry/vec3.h"

namespace tfe {

// The SQUARED distance from p to the segment. The parameter of p's projection is not clamped, and is 0 when a = b.
inline double tfe_geom_point_segment_distance(const Vec3& p, const Vec3& a, const Vec3& b, double* parameter = nullptr,
                                              Vec3* closest = nullptr) {
  const double along = dot(p - a, b - a);
  const double squared_length = squared_distance(a, b);
  const Vec3 nearest = along <= 0 ? a : along >= squared_length ? b : a + (along / squared_length) * (b - a);
  const double result = squared_distance(nearest, p);
  if (parameter != nullptr) *parameter = squared_length > 0 ? along / squared_length : 0;
  if (closest != nullptr) *closest = nearest;
  return result;
}

// The SQUARED distance from p to the triangle. The weights are the barycentric coordinates of p's projection on the
// plane, times the square of twice the area.
double tfe_geom_point_triangle_distance(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c,
                                        Vec3* closest = nullptr, std::array<double, 3>* weights = nullptr);

// Projects p on the triangle's plane, and tells whether the foot lies in the triangle up to rounding. A degenerate
// triangle gives false and writes nothing.
bool tfe_geom_project_point_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c,
                                        std::array<double, 3>* barycentric = nullptr, Vec3* foot = nullptr);

// The distance from p to the plane of the triangle: positive on the side of its normal, 0 when it is degenerate.
double tfe_geom_point_plane_distance(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, Vec3* foot = nullptr);

// Where the segment (a, b) meets the plane of (c, d, e), kept strictly between a and b; next to b when it is parallel.
Vec3 tfe_geom_segment_plane_point(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& e);

// The points at which the lines (p1, p2) and (p3, p4) come closest; the midpoints when they are parallel. False only
// when `bounded` and a wanted point lies beyond an end of its segment.
bool tfe_geom_segment_segment_params(bool bounded, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4,
                                     Vec3* on_first, Vec3* on_second);

// How surely p lies in the triangle, with tolerances in the mesh's frame: 1 inside and on the plane, 0.75 inside and
// barely off it, 0.5 near the plane or near a side, 0 elsewhere.
double tfe_geom_coplanar_point_measure(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);

}  // namespace tfe
