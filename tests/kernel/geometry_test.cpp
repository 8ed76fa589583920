/*
 * Checks the geometric predicates, the proximity queries and the vertex-number relations of a
 * tetrahedron against values worked out by hand. The tests share nothing but the constant origin
 * and unit axes, so they can run in any order. Functions with several results return one and write
 * the rest through pointers or references, which the tests read right after the call. Degenerate
 * input has defined answers here, and a change to the kernel has to keep them.
 */
#include <gtest/gtest.h>

#include "kernel/geometry/tensor.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"

namespace tfe {
namespace {

constexpr Vec3 kOrigin;
constexpr Vec3 kX{1, 0, 0};
constexpr Vec3 kY{0, 1, 0};
constexpr Vec3 kZ{0, 0, 1};

// The length of the cross product is sqrt(36 + 9 + 4) = 7, twice the area. Rotating the corners
// keeps their cyclic order, so neither the normal nor the sign of orient3d may change; swapping
// two corners would flip both.
TEST(Predicates, MeasureATiltedTriangleFromEveryCorner) {
  std::array<Vec3, 3> p{{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};  // the cross product is (6, 3, 2)
  for (int turn = 0; turn < 3; ++turn) {
    Vec3 normal;
    EXPECT_DOUBLE_EQ(tfe_geom_triangle_normal(p[0], p[1], p[2], normal), 7);
    EXPECT_LT(distance(normal, Vec3{6, 3, 2} / 7), 1e-15);
    EXPECT_DOUBLE_EQ(tfe_geom_triangle_double_area(p[0], p[1], p[2]), 7);
    EXPECT_DOUBLE_EQ(tfe_geom_triangle_area(p[0], p[1], p[2]), 3.5);
    // This metric weighs squared lengths along x by 4, as if x were doubled: the cross product
    // becomes (6, 6, 4), and its square is 36 + 36 + 16 = 88.
    EXPECT_DOUBLE_EQ(tfe_geom_triangle_sq_double_area_metric(p[0], p[1], p[2], {4, 0, 1, 0, 0, 1}), 36 + 4 * 9 + 4 * 4);
    EXPECT_DOUBLE_EQ(tfe_geom_orient3d(p[0], p[1], p[2], kOrigin), -6);
    std::rotate(p.begin(), p.begin() + 1, p.end());
  }
}

TEST(Predicates, GiveFiniteAnswersForDegenerateInput) {
  EXPECT_EQ(tfe_geom_triangle_normal(kOrigin, kX, 2 * kX), kOrigin);
  // The angle is measured at the second argument. An arm without length gives 90 degrees, and
  // opposite arms must give 180 even where rounding could push the cosine past -1, outside the
  // domain of acos.
  EXPECT_DOUBLE_EQ(tfe_geom_angle(kX, kX, kY), 90);
  EXPECT_DOUBLE_EQ(tfe_geom_angle({0.1, 0.2, 0.3}, kOrigin, {-0.3, -0.6, -0.9}), 180);
  EXPECT_TRUE(is_finite(tfe_geom_tet_circumsphere(kOrigin, kX, kY, kX + kY).centre));
  EXPECT_FALSE(tfe_geom_project_point_on_triangle(kZ, kOrigin, kX, 2 * kX));
}

TEST(Predicates, CircumsphereIsSlightlyTooLarge) {
  const Vec3 centre{10, -20, 30};
  // The four offsets have length 7, so the exact squared radius is 49. The expected excess of
  // about 1e-6 is far above the tolerance of 1e-12, so a sphere without it fails.
  const Sphere sphere = tfe_geom_tet_circumsphere(centre + Vec3{2, 3, 6}, centre + Vec3{-6, 2, 3},
                                                  centre + Vec3{0, 0, -7}, centre + Vec3{3, -6, 2});
  EXPECT_LT(distance(sphere.centre, centre), 1e-13);
  EXPECT_NEAR(sphere.squared_radius, 49 * 1.00000002, 1e-12);
}

TEST(Proximity, FindsTheNearestPointOfATriangle) {
  struct Case {
    const char* name;
    Vec3 c;
    Vec3 point;
    Vec3 closest;
    double scale = 1;  // of the whole case
  };
  const Case cases[] = {
      {"above the face", kY, {0.25, 0.5, 2}, {0.25, 0.5, 0}},
      {"above the face of a triangle 1e-10 across", kY, {0.25, 0.5, 2}, {0.25, 0.5, 0}, 1e-10},
      {"beyond ab", kY, {0.5, -1, 1}, {0.5, 0, 0}},
      {"beyond ac", kY, {-1, 0.5, 0}, {0, 0.5, 0}},
      {"beyond bc", kY, {1, 1, 0}, {0.5, 0.5, 0}},
      {"behind a", kY, {-1, -1, 1}, kOrigin},
      {"behind b", kY, {3, -1, 0}, kX},
      {"behind c", kY, {-1, 3, 0}, kY},
      {"beside an obtuse corner", {-1, 0.1, 0}, {0.5, -0.1, 0}, {0.5, 0, 0}},
      {"a triangle without area", {3, 0, 0}, {2, 1, 0}, {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 closest;
    // The result is a squared distance, 4 for the first case. At scale 1e-10 squared edge lengths
    // are near 1e-20, so a fixed threshold for "no area" would misjudge a well-shaped triangle.
    EXPECT_DOUBLE_EQ(
        tfe_geom_point_triangle_distance(c.scale * c.point, kOrigin, c.scale * kX, c.scale * c.c, &closest),
        squared_distance(c.scale * c.point, c.scale * c.closest));
    EXPECT_LT(distance(closest, c.scale * c.closest), 1e-15 * c.scale);
  }
}

TEST(Proximity, ProjectsOnSegmentsAndTriangles) {
  double parameter = 0;
  // The distance stops at the end of the segment, (6 - 2)^2 + 3^2 = 25, but the parameter is not
  // clamped: 6 / 2 = 3. A segment without length gives parameter 0.
  EXPECT_DOUBLE_EQ(tfe_geom_point_segment_distance({6, 3, 0}, kOrigin, 2 * kX, &parameter), 25);
  EXPECT_DOUBLE_EQ(parameter, 3);
  EXPECT_DOUBLE_EQ(tfe_geom_point_segment_distance(kY, kX, kX, &parameter), 2);
  EXPECT_DOUBLE_EQ(parameter, 0);

  std::array<double, 3> barycentric{};
  Vec3 foot;
  EXPECT_TRUE(tfe_geom_project_point_on_triangle({0.5, 1.25, 7}, kOrigin, 2 * kX, 2 * kY, &barycentric, &foot));
  EXPECT_EQ(barycentric, (std::array{0.125, 0.25, 0.625}));
  EXPECT_EQ(foot, (Vec3{0.5, 1.25, 0}));
  EXPECT_TRUE(tfe_geom_project_point_on_triangle({0.5, -5e-15, 1}, kOrigin, kX, kY));
  EXPECT_FALSE(tfe_geom_project_point_on_triangle({0.5, -5e-14, 1}, kOrigin, kX, kY));
}

TEST(Proximity, SegmentMeetsPlaneStrictlyBetweenItsEnds) {
  const auto meeting = [](double from, double to) {
    // The plane is z = 1, and x runs from 0 to 1 along the segment, so x is the parameter of the
    // meeting point. From 2 to 4 it would be -0.5 and is held at 1e-8; a parallel segment gets the
    // upper limit.
    return tfe_geom_segment_plane_point({0, 0, from}, {1, 0, to}, kZ, kZ + kX, kZ + kY).x;
  };
  EXPECT_DOUBLE_EQ(meeting(0, 4), 0.25);
  EXPECT_DOUBLE_EQ(meeting(2, 4), 1e-8);
  EXPECT_DOUBLE_EQ(meeting(4, 2), 0.99999999);
  EXPECT_DOUBLE_EQ(meeting(2, 2), 0.99999999);
}

TEST(Proximity, FindsWhereTwoLinesComeClosest) {
  Vec3 first;
  Vec3 second;
  EXPECT_TRUE(tfe_geom_segment_segment_params(true, kOrigin, 4 * kX, {1, -3, 2}, {1, 1, 2}, &first, &second));
  EXPECT_EQ(first, kX);
  EXPECT_EQ(second, (Vec3{1, 0, 2}));

  // The second line reaches y = 0 at parameter -0.5, before its start. With true as first argument
  // that is a miss; with false the endless lines count.
  EXPECT_FALSE(tfe_geom_segment_segment_params(true, kOrigin, 4 * kX, {1, 1, 2}, {1, 3, 2}, &first, &second));
  EXPECT_TRUE(tfe_geom_segment_segment_params(false, kOrigin, 4 * kX, {1, 1, 2}, {1, 3, 2}, &first, &second));

  EXPECT_TRUE(tfe_geom_segment_segment_params(true, kOrigin, 4 * kX, kY, kY + 2 * kX, &first, &second));
  // For parallel segments the expected points are the two midpoints, which need not face each
  // other.
  EXPECT_EQ(first, 2 * kX);
  EXPECT_EQ(second, kX + kY);
}

TEST(Proximity, GradesAPointAgainstATriangle) {
  const std::pair<Vec3, double> cases[] = {{{1, 1, 0}, 1},    {{1, 1, 1e-9}, 0.75}, {{1, 1, -1e-4}, 0.5},
                                           {{1, 1, 0.01}, 0}, {{1, -1e-5, 0}, 0.5}, {{2, 2, 0}, 0}};
  for (const auto& [point, measure] : cases) {
    EXPECT_EQ(tfe_geom_coplanar_point_measure(point, kOrigin, 3 * kX, 3 * kY), measure) << point.y << ' ' << point.z;
  }
}

TEST(ElementRelations, AgreeWithTheOrientationOfTheTetrahedron) {
  constexpr Tetra kTetra{5, 6, 7, 8};
  for (int face = 0; face < 4; ++face) {
    EXPECT_EQ(permutation_sign(kTetra, inward_face(kTetra, face)), 1);
    EXPECT_EQ(permutation_sign(kTetra, outward_face(kTetra, face)), -1);
  }
  EXPECT_EQ(permutation_sign(kTetra, {5, 6, 9}), 0);

  // The size of the answer is the number of the edge, counted from 1, and the sign tells whether
  // the given direction agrees with it. That leaves 0 for an edge that is not in the tetrahedron.
  EXPECT_EQ(tfe_mesh_tetra_local_edge(kTetra, {7, 5}), 3);
  EXPECT_EQ(tfe_mesh_tetra_local_edge(kTetra, {6, 8}), -5);
  EXPECT_EQ(tfe_mesh_tetra_local_edge(kTetra, {6, 9}), 0);

  Edge shared{};
  EXPECT_EQ(tfe_mesh_triangle_shared_edges({1, 2, 3}, {3, 2, 1}, shared), 3);
  EXPECT_EQ(shared, (Edge{1, 3}));
  // One common vertex is not a common edge, and the pair left by the previous call must be
  // cleared.
  EXPECT_EQ(tfe_mesh_triangle_shared_edges({1, 2, 3}, {3, 4, 5}, shared), 0);
  EXPECT_EQ(shared, (Edge{0, 0}));
}

}  // namespace
}  // namespace tfe
