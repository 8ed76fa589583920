// Predicates on points as seen along one coordinate axis, with an absolute tolerance in the mesh's frame.
#pragma once

#include "kernel/geometry/box.h"

namespace tfe {

class PlanarView {
 public:
  PlanarView() = default;

  // Looks along the axis that is nearest to this normal.
  explicit PlanarView(const Vec3& normal);

  // +1 for a left turn, -1 for a right turn, 0 for none within the tolerance.
  int orient_sign(const Vec3& p, const Vec3& q, const Vec3& r) const;

  // Segments that touch or overlap also cross.
  bool segments_cross(const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4) const;

  // 1 inside, 0.5 on a side or for a flat triangle, 0.25 at a corner, 0 outside.
  double point_in_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) const;

  // Without tolerance.
  bool point_in_box(const Vec3& p, const Box& box) const;

 private:
  bool apart(const Box& a, const Box& b) const;

  int first_ = 1;  // the two axes that are seen
  int second_ = 2;
};

}  // namespace tfe
