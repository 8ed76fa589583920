#include "operators/segment_crossing.h"

#include "kernel/geometry/box.h"
#include "kernel/geometry/predicates.h"

namespace tfe {
namespace {

constexpr double kBoxGap = 1e-8;

// Of the cube of the configuration's extent.
constexpr double kCoarseTolerance = 1e-12;
constexpr double kFineTolerance = 1e-15;

constexpr double kUndecided = 0.5;
constexpr double kJustInside = 0.75;
constexpr double kJustOutside = 0.25;

// Above this total, the third volume is taken as the rest of it.
constexpr double kSubtractableVolume = 1;

// How surely the ends lie on opposite sides of the plane, from their heights over it.
double plane_grade(double from, double to, double tolerance) {
  if (from < -tolerance) return to < -tolerance ? 0 : to < tolerance ? kUndecided : 1;
  if (from > tolerance) return to > tolerance ? 0 : to > -tolerance ? kUndecided : 1;
  return kUndecided;
}

// How surely the line passes inside the triangle, from its least clearance of a side.
double inside_grade(double clearance, double coarse, double fine) {
  if (clearance >= coarse) return 1;
  if (clearance >= fine) return kJustInside;
  if (clearance >= -fine) return kUndecided;
  return clearance >= -coarse ? kJustOutside : 0;
}

}  // namespace

double tfe_geom_segment_cross_triangle(const Vec3& p, const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c) {
  if (gap_between(box_around(p, q), box_around(a, b, c)) > kBoxGap) return 0;
  const double extent = max_component(box_around(p, q, a, b).extent());
  const double cube = extent * extent * extent;
  const double tolerance = kCoarseTolerance * cube;

  const double p_height = tfe_geom_orient3d(a, b, c, p);
  const double q_height = tfe_geom_orient3d(a, b, c, q);
  const double grade = plane_grade(p_height, q_height, tolerance);
  if (grade == 0) return 0;
  if (p_height == 0 && q_height == 0) return kUndecided;

  const bool p_decides = std::abs(p_height) > tolerance || std::abs(p_height) >= std::abs(q_height);
  const double sign = (p_decides ? p_height > 0 : q_height < 0) ? 1 : -1;
  const double total = sign * (p_height - q_height);
  const double off_ab = sign * tfe_geom_orient3d(b, a, p, q);
  const double off_ca = sign * tfe_geom_orient3d(a, c, p, q);
  const double off_bc = total > kSubtractableVolume ? total - off_ab - off_ca : sign * tfe_geom_orient3d(c, b, p, q);
  const double clearance = std::min({off_ab, off_ca, off_bc});
  if (clearance == 0 && total == 0) return kUndecided;
  return grade * inside_grade(clearance, tolerance, kFineTolerance * cube);
}

}  // namespace tfe
