/*
 * Works in two coordinates by dropping the axis along which the normal is largest. The constructor
 * fixes the two remaining axes once, and the predicates read no others. Crossing and containment
 * first reject by bounding boxes, then combine the signs of turns.
 */
#include "kernel/geometry/planar.h"

namespace tfe {
namespace {

constexpr double kTolerance = 1e-8;

}  // namespace

PlanarView::PlanarView(const Vec3& normal) {
  // The strict comparison keeps the lower axis on a tie. The normal (0.1, -0.9, 0.4) hides y and
  // leaves x and z.
  int hidden = 0;
  for (const int axis : {1, 2}) {
    if (std::abs(normal[axis]) > std::abs(normal[hidden])) hidden = axis;
  }
  first_ = hidden == 0 ? 1 : 0;
  second_ = hidden == 2 ? 1 : 2;
}

int PlanarView::orient_sign(const Vec3& p, const Vec3& q, const Vec3& r) const {
  const Vec3 u = q - p;
  const Vec3 v = r - p;
  // This is twice the signed area of the projected triangle, so the tolerance bounds an area, not
  // a length.
  const double turn = u[first_] * v[second_] - u[second_] * v[first_];
  return turn > kTolerance ? 1 : turn < -kTolerance ? -1 : 0;
}

bool PlanarView::segments_cross(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4) const {
  // For collinear segments all four turns are 0, and the box test alone separates disjoint ones.
  return !apart(box_around(p1, p2), box_around(p3, p4)) && orient_sign(p1, p2, p3) * orient_sign(p1, p2, p4) <= 0 &&
         orient_sign(p3, p4, p1) * orient_sign(p3, p4, p2) <= 0;
}

double PlanarView::point_in_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) const {
  if (apart(box_around(p), box_around(a, b, c))) return 0;
  // The triangle's own turn is the reference, so either winding works.
  const int inside = orient_sign(a, b, c);
  if (inside == 0) return 0.5;
  double grade = 1;
  // At a corner two sides give 0, and the grade goes from 1 over 0.5 to 0.25.
  for (const int side : {orient_sign(a, b, p), orient_sign(b, c, p), orient_sign(c, a, p)}) {
    if (side == -inside) return 0;
    if (side == 0) grade /= 2;
  }
  return grade;
}

bool PlanarView::point_in_box(const Vec3& p, const Box& box) const {
  const auto within = [&](int axis) { return p[axis] >= box.min[axis] && p[axis] <= box.max[axis]; };
  return within(first_) && within(second_);
}

bool PlanarView::apart(const Box& a, const Box& b) const {
  const Vec3 gap = max_per_axis(a.min - b.max, b.min - a.max);
  return gap[first_] > kTolerance || gap[second_] > kTolerance;
}

}  // namespace tfe
