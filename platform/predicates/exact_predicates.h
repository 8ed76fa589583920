// The signs of the orientation and in-circle determinants, exact for the doubles given. A rounded determinant decides
// when it lies clear of its error bound; only the rare close calls are summed exactly.
//
// Coordinates must be finite, and their products must neither overflow nor fall below the normal range.
#pragma once

#include <array>

namespace tessiva::predicates {

using Point2 = std::array<double, 2>;
using Point3 = std::array<double, 3>;

// +1 when a, b, c turn counter-clockwise, -1 clockwise, 0 when they are collinear.
int orientation_sign(const Point2& a, const Point2& b, const Point2& c);

// +1 when d lies strictly on the side that the normal of (a, b, c) points to, -1 on the other side, 0 when the four
// points are coplanar.
int orientation_sign(const Point3& a, const Point3& b, const Point3& c, const Point3& d);

// For a, b, c counter-clockwise: +1 when d lies strictly inside their circumcircle, -1 outside, 0 on it. The sign turns
// with the orientation of a, b, c.
int in_circle_sign(const Point2& a, const Point2& b, const Point2& c, const Point2& d);

}  // namespace tessiva::predicates
