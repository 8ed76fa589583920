// The exact signs of the orientation and in-circle determinants, on points where a rounded determinant errs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "predicates/exact_predicates.h"

namespace tessiva::test {
namespace {

using predicates::Point2;
using predicates::Point3;

// The next double above or below x.
double up(double x) { return std::nextafter(x, std::numeric_limits<double>::infinity()); }
double down(double x) { return std::nextafter(x, -std::numeric_limits<double>::infinity()); }

TEST(ExactPredicates, TellTheSideOfALineOneUnitInTheLastPlaceAway) {
  struct Case {
    Point2 p;
    int sign;  // of the turn p, (12, 12), (24, 24)
  };
  // Points a unit in the last place off the line y = x, far from its two points: the rounded determinant is a few
  // units of 1e-15 either way, below its own error.
  const std::vector<Case> cases = {{{0.5, 0.5}, 0}, {{up(0.5), 0.5}, -1}, {{0.5, up(0.5)}, +1}, {{down(0.5), 0.5}, +1}};
  for (const Case& c : cases) {
    EXPECT_EQ(predicates::orientation_sign(c.p, {12, 12}, {24, 24}), c.sign) << c.p[0] << " " << c.p[1];
    EXPECT_EQ(predicates::orientation_sign({12, 12}, c.p, {24, 24}), -c.sign);
  }
}

TEST(ExactPredicates, TellWhetherAPointLiesInACircle) {
  // The unit circle through three of its points, moved far off the origin, so that the squares lose the last bits.
  constexpr double kFar = 1048576.0;  // 2^20: the moved points stay exact
  const Point2 a{kFar + 1, kFar}, b{kFar, kFar + 1}, c{kFar - 1, kFar};
  struct Case {
    Point2 d;
    int sign;
  };
  const std::vector<Case> cases = {
      {{kFar, kFar - 1}, 0},             // on the circle
      {{kFar, kFar - 1 + 0x1p-32}, +1},  // just inside
      {{kFar, kFar - 1 - 0x1p-32}, -1},  // just outside
      {{kFar, kFar}, +1},                // the centre
      // 0.6 and 0.8 round, here to multiples of 2^-32: the point lies outside, its squared distance from the centre
      // exceeding 1 by 3435973837 x 2^-64.
      {{kFar + 0.6, kFar + 0.8}, -1},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(predicates::in_circle_sign(a, b, c, k.d), k.sign) << k.d[1] - kFar;
    EXPECT_EQ(predicates::in_circle_sign(c, b, a, k.d), -k.sign);  // clockwise
    EXPECT_EQ(predicates::in_circle_sign(b, c, a, k.d), k.sign);   // the same turn from another corner
  }
}

TEST(ExactPredicates, TellTheSideOfAPlane) {
  struct Case {
    Point3 d;
    int sign;  // of d against the plane z = 0 through (0, 0, 0), (1, 0, 0), (0, 1, 0), whose normal is +z
  };
  const std::vector<Case> cases = {
      {{0.25, 0.25, 1.0}, +1},     {{0.25, 0.25, -1.0}, -1},     {{3.0, -7.0, 0.0}, 0},
      {{1e10, 1e10, 0x1p-60}, +1}, {{1e10, 1e10, -0x1p-60}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(predicates::orientation_sign({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, c.d), c.sign);
    EXPECT_EQ(predicates::orientation_sign({1, 0, 0}, {0, 0, 0}, {0, 1, 0}, c.d), -c.sign);
  }
  // A tilted plane through points whose differences round: the point made on it by exact steps is found on it.
  const Point3 a{0.1, 0.2, 0.3}, b{1.1, 0.2, 0.3}, c{0.1, 1.2, 0.3};
  EXPECT_EQ(predicates::orientation_sign(a, b, c, {0.1, 0.2, 0.3}), 0);
  EXPECT_EQ(predicates::orientation_sign(a, b, c, {0.1, 0.2, up(0.3)}), +1);
  EXPECT_EQ(predicates::orientation_sign(a, b, c, {0.1, 0.2, down(0.3)}), -1);
}

}  // namespace
}  // namespace tessiva::test
