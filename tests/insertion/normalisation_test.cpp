/*
 * Runs tfe_box_normalise_coordinates on small meshes and compares the frame, the scaled resolution
 * and the mapped points with values worked out by hand. The call takes a box in input coordinates
 * and a shortest length; it picks a power of two as scale and centres the input box in a larger
 * outer box. Bogus input has to fail before a point is mapped. The last test covers the
 * enlargement of a box on its own.
 */
#include "insertion/normalisation.h"

#include <gtest/gtest.h>

#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

constexpr Box kUnitBox{{0, 0, 0}, {1, 1, 1}};

TEST(Normalisation, ChoosesTheFrameFromTheShortestEdge) {
  const TestMesh mesh;
  const int v = add_vertex(*mesh, {1, 0, 0.5});
  for (int repeat = 0; repeat < 2; ++repeat) {
    ASSERT_EQ(tfe_box_normalise_coordinates(*mesh, kUnitBox, 0.01), kOk);
    // A hundredth of the length 0.01, times 8192, gives 0.8192. The unit box is centred in the
    // outer one: (23170.475 - 8192) / 2 = 7489.2375. The second round starts from a mesh already
    // mapped, so the map must not be applied twice.
    EXPECT_EQ(mesh->frame.scale, 8192);
    EXPECT_DOUBLE_EQ(mesh->params.scaled_resolution, 0.8192);
    EXPECT_DOUBLE_EQ(mesh->outer_box.max.y, 23170.47500592079);
    EXPECT_NEAR(mesh->input_box.min.z, 7489.2375029549, 1e-9);
    EXPECT_EQ(mesh->point(v), (mesh->input_box.min + Vec3{8192, 0, 4096}));
  }
}

TEST(Normalisation, UsesAllLevelsWithoutAUsableResolution) {
  for (const double length : {0.0, kInfinity, 1e-300}) {
    const TestMesh mesh;
    ASSERT_EQ(tfe_box_normalise_coordinates(*mesh, {{0, 0, 0}, {1, 1, 0}}, length), kOk);
    EXPECT_EQ(mesh->frame.scale, 0x1p30);
    EXPECT_EQ(mesh->outer_box.max.z, mesh->outer_box.max.x);
  }
}

// An edge of 1e-13 on a unit box would need 52 levels; the resolution is then held at the finest that the rounding of
// the frame's coordinates leaves to recovery's tolerances, 2^-10, and not coarser: a 1e-11 detail is still resolved.
TEST(Normalisation, RaisesAResolutionBelowTheRoundingOfItsTolerancesAndNoOther) {
  const struct {
    double length;
    double given;  // numerical_resolution
    bool raised;
  } cases[] = {{1e-13, 0, true}, {1e-300, 0, true}, {0.01, 1e-20, true}, {0.0, 0, false}, {1e-9, 1e-11, false}};
  for (const auto& [length, given, raised] : cases) {
    SCOPED_TRACE(length);
    const TestMesh mesh;
    mesh->params.numerical_resolution = given;
    ASSERT_EQ(tfe_box_normalise_coordinates(*mesh, kUnitBox, length), kOk);
    EXPECT_EQ(mesh->frame.scale, 0x1p30);
    // 1e-11 times 2^30 is about 0.0107, above 2^-10, and is kept; 1e-20 gives about 1e-11 and is
    // raised in spite of the moderate length 0.01. With neither a length nor a resolution the
    // result stays 0.
    EXPECT_DOUBLE_EQ(mesh->params.scaled_resolution, raised ? 0x1p-10 : given * 0x1p30);
  }
}

TEST(Normalisation, ReportsBogusInputAndMapsNothing) {
  const double nan = std::nan("");
  const std::pair<Box, Vec3> cases[] = {
      {Box{}, {}},
      {{{0, 0, 0}, {1, nan, 1}}, {}},
      {{{1, 1, 1}, {1, 1, 1}}, {}},
      {{{0, 0, 0}, {1e-320, 0, 0}}, {}},
      {{{0, 0, 0}, {1.7e308, 1, 1}}, {}},
      {kUnitBox, {0, nan, 0}},
  };
  for (const auto& [box, point] : cases) {
    const TestMesh mesh;
    add_vertex(*mesh, point);
    EXPECT_EQ(tfe_box_normalise_coordinates(*mesh, box, 0), kFailure);
    EXPECT_TRUE(mesh.said("Input mesh contains bogus data\n"));
    EXPECT_EQ(mesh.messages().back().number, -1);
    // The point starts at x = 0, and mapping it would add the offset of the input box in the
    // frame.
    EXPECT_EQ(mesh->point(1).x, 0);
  }
}

TEST(BoxEnlargement, KeepsTheSymmetrySideAndRefusesToShrink) {
  const std::pair<BoxSymmetry, Box> cases[] = {
      {BoxSymmetry::None, {{-1, -1, -1}, {3, 2, 2}}},
      {BoxSymmetry::XMin, {{0, -1, -1}, {3, 2, 2}}},
      {BoxSymmetry::YMax, {{-1, -1, -1}, {3, 1, 2}}},
      {BoxSymmetry::ZMin, {{-1, -1, 0}, {3, 2, 2}}},
  };
  for (const auto& [symmetry, expected] : cases) {
    Box box{{0, 0, 0}, {2, 1, 1}};
    // The refused call must leave the box as it was, because the next one enlarges the same box.
    EXPECT_EQ(tfe_box_enlarge(-1, symmetry, box), kFailure);
    ASSERT_EQ(tfe_box_enlarge(1, symmetry, box), kOk);
    EXPECT_EQ(box.min, expected.min);
    EXPECT_EQ(box.max, expected.max);
  }
}

}  // namespace
}  // namespace tfe::test
