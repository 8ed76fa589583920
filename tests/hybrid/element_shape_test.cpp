#include "hybrid/element_shape.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tfe {
namespace {

constexpr std::array<Vec3, 8> kUnitCube{
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};

TEST(ElementShape, IdealElementsRateOne) {
  const double h = std::sqrt(3.0) / 2;
  const std::array<Vec3, 6> prism{{{0, 0, 0}, {1, 0, 0}, {0.5, h, 0}, {0, 0, 1}, {1, 0, 1}, {0.5, h, 1}}};
  const Tensor identity{1, 0, 1, 0, 0, 1};
  EXPECT_DOUBLE_EQ(tfe_geom_hexa_quality(kUnitCube, nullptr, {.shape = 1}), 1);
  EXPECT_NEAR(tfe_geom_hexa_quality(kUnitCube, &identity, {.metric_shape = 1}), 1, 1e-12);
  EXPECT_NEAR(tfe_geom_prism_quality(prism, nullptr, {.shape = 1}), 1, 1e-12);
  EXPECT_DOUBLE_EQ(tfe_geom_hexa_quality(kUnitCube, nullptr, {}), 1);

  std::array<Vec3, 8> inverted = kUnitCube;
  std::swap(inverted[4], inverted[0]);
  EXPECT_DOUBLE_EQ(tfe_geom_hexa_quality(inverted, nullptr, {}), -1);
}

TEST(ElementShape, APyramidOnAQuadrangleNeedsAConvexOne) {
  const Quadrangle square{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
  const Quadrangle bow_tie{{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}};
  EXPECT_GT(tfe_geom_pyramid_quality_from_quad(square, nullptr, {.shape = 1}), 0);
  EXPECT_LE(tfe_geom_pyramid_quality_from_quad(bow_tie, nullptr, {.shape = 1}), 0);
  EXPECT_GT(tfe_geom_pyramid_shape(square, {0.5, 0.5, 0.1}), 0);
  EXPECT_LT(tfe_geom_pyramid_shape(square, {0.5, 0.5, -0.1}), 0);
}

TEST(ElementShape, RatiosAndAngles) {
  EXPECT_DOUBLE_EQ(tfe_geom_quad_side_ratio({{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}}), 2);
  EXPECT_DOUBLE_EQ(tfe_geom_quad_side_ratio({{{0, 0, 0}, {0, 0, 0}, {2, 1, 0}, {0, 1, 0}}}), 0);
  std::array<Vec3, 8> grown = kUnitCube;
  for (int i = 4; i < 8; ++i) grown[i] = Vec3{grown[i].x * 2, grown[i].y * 2, 1};
  EXPECT_DOUBLE_EQ(tfe_geom_hexa_area_ratio(grown), 4);
  EXPECT_NEAR(tfe_geom_normal_angle_deg({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}}), 90,
              1e-9);
  // Normals that point at each other.
  EXPECT_LT(tfe_geom_triangle_pair_offset({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{{0, 0, 3}, {0, 1, 3}, {1, 0, 3}}}), 1);
}

TEST(ElementShape, Orientations) {
  EXPECT_EQ(tfe_triangle_same_orientation({1, 2, 3}, {2, 3, 1}), 1);
  EXPECT_EQ(tfe_triangle_same_orientation({1, 2, 3}, {1, 3, 2}), -1);
  EXPECT_EQ(tfe_triangle_same_orientation({1, 2, 3}, {1, 2, 4}), 0);
  EXPECT_EQ(tfe_tet_face_index_of_triangle({5, 6, 7, 8}, {8, 6, 7}), 0);
  EXPECT_EQ(tfe_tet_face_index_of_triangle({5, 6, 7, 8}, {5, 6, 9}), kNoPosition);
}

}  // namespace
}  // namespace tfe
