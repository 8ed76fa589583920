/*
 * Runs the shape measures of elements on small coordinate sets whose answers follow by hand: unit
 * cells rate 1, a cell turned inside out rates -1, and a pyramid on a crossed or nearly straight
 * base is refused. The ratio and orientation helpers are checked the same way. The cases share
 * only the unit cube, and tests that deform it work on a copy.
 */
#include "hybrid/element_shape.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/geometry/predicates.h"

namespace tfe {
namespace {

constexpr std::array<Vec3, 8> kUnitCube{
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};

TEST(ElementShape, IdealElementsRateOne) {
  // Height of an equilateral triangle of side 1, so that all nine edges of the prism have length
  // 1.
  const double h = std::sqrt(3.0) / 2;
  const std::array<Vec3, 6> prism{{{0, 0, 0}, {1, 0, 0}, {0.5, h, 0}, {0, 0, 1}, {1, 0, 1}, {0.5, h, 1}}};
  const Tensor identity{1, 0, 1, 0, 0, 1};
  EXPECT_DOUBLE_EQ(tfe_geom_hexa_quality(kUnitCube, nullptr, {.shape = 1}), 1);
  EXPECT_NEAR(tfe_geom_hexa_quality(kUnitCube, &identity, {.metric_shape = 1}), 1, 1e-12);
  EXPECT_NEAR(tfe_geom_prism_quality(prism, nullptr, {.shape = 1}), 1, 1e-12);
  EXPECT_DOUBLE_EQ(tfe_geom_hexa_quality(kUnitCube, nullptr, {}), 1);

  std::array<Vec3, 8> inverted = kUnitCube;
  // Exchanging the ends of one vertical edge turns the corner there over: its determinant goes
  // from 1 to -1.
  std::swap(inverted[4], inverted[0]);
  EXPECT_DOUBLE_EQ(tfe_geom_hexa_quality(inverted, nullptr, {}), -1);
}

TEST(ElementShape, APyramidOnAQuadrangleNeedsAConvexOne) {
  const Quadrangle square{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  // The square with its second and third corners exchanged: two sides cross at (0.5, 0.5), so its
  // corners turn in opposite senses and no apex suits them all.
  const Quadrangle bow_tie{{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}};
  EXPECT_GT(tfe_geom_pyramid_quality_from_quad(square, nullptr, {.shape = 1}), 0);
  EXPECT_LE(tfe_geom_pyramid_quality_from_quad(bow_tie, nullptr, {.shape = 1}), 0);
  EXPECT_GT(tfe_geom_pyramid_shape(square, {0.5, 0.5, 0.1}), 0);
  EXPECT_LT(tfe_geom_pyramid_shape(square, {0.5, 0.5, -0.1}), 0);
}

// Three corners of this base lie on a line but for the rounding of their coordinates, and the corner tetrahedron that
// they make with the apex is negative, though its rounded determinant is positive: the pyramid is no valid element.
TEST(ElementShape, APyramidWhoseCornerIsInvertedInExactArithmeticIsRejected) {
  const Quadrangle base{{{-0.015197208214421748, 0.05741739999449888, 0},
                         {0.40740988489776397, 0.031603394504490151, 0},
                         {0.91722292549367179, 0.00046260949800835949, 0},
                         {0.54657740364803953, 0.94197117600667668, 0}}};
  const Vec3 apex{0.49802218383328589, 0.3091557433250145, 0.53762817013479758};
  // Guards the premise: were this sign not positive, the checks below would pass without
  // exercising the rounding case.
  ASSERT_GT(tfe_geom_orient3d(base[0], base[1], base[2], apex), 0);
  EXPECT_LE(tfe_geom_pyramid_shape(base, apex), 0);
  EXPECT_LT(tfe_geom_pyramid_quality({base[0], base[1], base[2], base[3], apex}, nullptr, {}), 0);
}

TEST(ElementShape, RatiosAndAngles) {
  EXPECT_DOUBLE_EQ(tfe_geom_quad_side_ratio({{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}}), 2);
  // The first two corners coincide, and the side of length zero gives 0 instead of a division by
  // zero.
  EXPECT_DOUBLE_EQ(tfe_geom_quad_side_ratio({{{0, 0, 0}, {0, 0, 0}, {2, 1, 0}, {0, 1, 0}}}), 0);
  std::array<Vec3, 8> grown = kUnitCube;
  // The top grows to 2 x 2, area 4, over a bottom of area 1; the four sides lie between, at 1.5
  // and about 2.12.
  for (int i = 4; i < 8; ++i) grown[i] = Vec3{grown[i].x * 2, grown[i].y * 2, 1};
  EXPECT_DOUBLE_EQ(tfe_geom_hexa_area_ratio(grown), 4);
  // The normals are (0, 0, 1) and (0, 1, 0).
  EXPECT_NEAR(tfe_geom_normal_angle_deg({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}}), 90,
              1e-9);
  // Normals that point at each other.
  EXPECT_LT(tfe_geom_triangle_pair_offset({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 3}, {0, 1, 3}, {1, 0, 3}}}), 1);
}

TEST(ElementShape, Orientations) {
  EXPECT_EQ(tfe_triangle_same_orientation({1, 2, 3}, {2, 3, 1}), 1);
  EXPECT_EQ(tfe_triangle_same_orientation({1, 2, 3}, {1, 3, 2}), -1);
  EXPECT_EQ(tfe_triangle_same_orientation({1, 2, 3}, {1, 2, 4}), 0);
  // The triangle lacks vertex 5, which stands at position 0: a face has the index of the vertex
  // opposite, whatever the order of its corners.
  EXPECT_EQ(tfe_tet_face_index_of_triangle({5, 6, 7, 8}, {8, 6, 7}), 0);
  EXPECT_EQ(tfe_tet_face_index_of_triangle({5, 6, 7, 8}, {5, 6, 9}), kNoPosition);
}

}  // namespace
}  // namespace tfe
