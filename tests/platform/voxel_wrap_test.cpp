/*
 * Wraps triangle soups of a unit cube in voxels and checks how points are classified against the
 * result. Each soup is a flat list of nine coordinates per triangle, built by cube() from quads. A
 * wrap is created from sizes, given its triangles, run, and only then asked for the state of a
 * point.
 */
#include <gtest/gtest.h>

#include <voxel_wrap/shrink_wrap.h>
#include <vector>

namespace voxel_wrap {
namespace {

using Corner = std::array<double, 3>;

void add(std::vector<double>& soup, const Corner& a, const Corner& b, const Corner& c) {
  for (const Corner& p : {a, b, c}) soup.insert(soup.end(), p.begin(), p.end());
}

void add_quad(std::vector<double>& soup, const Corner& a, const Corner& b, const Corner& c, const Corner& d) {
  add(soup, a, b, c);
  add(soup, a, c, d);
}

// The unit cube as a soup, its top face with a square opening of this width in the middle.
std::vector<double> cube(double opening) {
  std::vector<double> soup;
  // The quads are not wound consistently: the faces at y = 0 and y = 1 both have normals towards
  // -y, so the expected states cannot rest on orientation.
  add_quad(soup, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
  add_quad(soup, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1});
  add_quad(soup, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1});
  add_quad(soup, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1});
  add_quad(soup, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1});
  const double lo = 0.5 - opening / 2;
  const double hi = 0.5 + opening / 2;
  // Four strips surround the opening. For a width of 0.4 it spans 0.3 to 0.7; for 0 the first two
  // strips meet at 0.5 and the last two collapse into triangles without area.
  add_quad(soup, {0, 0, 1}, {1, 0, 1}, {1, lo, 1}, {0, lo, 1});
  add_quad(soup, {0, hi, 1}, {1, hi, 1}, {1, 1, 1}, {0, 1, 1});
  add_quad(soup, {0, lo, 1}, {lo, lo, 1}, {lo, hi, 1}, {0, hi, 1});
  add_quad(soup, {hi, lo, 1}, {1, lo, 1}, {1, hi, 1}, {hi, hi, 1});
  return soup;
}

TEST(VoxelWrap, TellsWhichPointsLieOutsideTheEnvelope) {
  constexpr Sizes kSizes{.voxel = 0.02, .hole = 0.05, .penetration = 0.05};
  const Corner centre{0.5, 0.5, 0.5};
  const struct {
    const char* name;
    std::vector<double> soup;
    Corner point;
    State expected;
  } cases[] = {
      {"inside a closed box", cube(0), centre, State::Inside},
      {"behind a hole below the size", cube(0.06), centre, State::Inside},
      {"behind a hole above the size", cube(0.4), centre, State::Outside},
      {"on a face", cube(0), {0.3, 0.7, 0}, State::Surface},
      {"on an edge", cube(0), {1, 0.5, 1}, State::Surface},
      {"near the box", cube(0), {0.5, 0.5, -0.03}, State::Outside},
      {"beyond the grid", cube(0), {5, 0.5, 0.5}, State::Outside},
      {"without triangles", {}, centre, State::Outside},
  };
  // A new wrap for each case keeps triangles of one soup out of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<ShrinkWrap> wrap = ShrinkWrap::create(kSizes);
    ASSERT_NE(wrap, nullptr);
    ASSERT_EQ(wrap->add_triangles(c.soup), 0);
    ASSERT_EQ(wrap->run(), RunStatus::Ok);
    EXPECT_EQ(wrap->state(c.point.data()), c.expected);
  }
}

TEST(VoxelWrap, RefusesUnusableSizesAndGridsTooLarge) {
  EXPECT_EQ(ShrinkWrap::create({.voxel = 0}), nullptr);
  EXPECT_EQ(ShrinkWrap::create({.voxel = 1, .hole = std::numeric_limits<double>::quiet_NaN()}), nullptr);
  // Creation and adding triangles succeed here; only run() reports the size, as a unit cube at
  // this voxel is 10,000 voxels along each side.
  const std::unique_ptr<ShrinkWrap> wrap = ShrinkWrap::create({.voxel = 1e-4});
  ASSERT_EQ(wrap->add_triangles(cube(0)), 0);
  EXPECT_EQ(wrap->run(), RunStatus::TooLarge);
}

}  // namespace
}  // namespace voxel_wrap
