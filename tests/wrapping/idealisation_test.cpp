// Idealisation through a compute: thin fins go, narrow gaps close, thin necks are cut.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "api/host.h"

namespace tfe::test {
namespace {

// A union of cells of a grid whose lines lie at the given coordinates, each cell with a tag. A narrow gap between two
// lines makes a thin part. Each boundary face of a cell becomes two triangles with the cell's tag, pointing out of it.
struct Cells {
  std::array<std::vector<double>, 3> lines;
  std::map<std::array<int, 3>, int> tags;
};

HostMesh surface_of(const Cells& cells) {
  HostMesh surface;
  std::map<std::array<int, 3>, int> ids;
  const auto vertex = [&](const std::array<int, 3>& node) {
    auto [at, added] = ids.try_emplace(node, surface.vertex_count() + 1);
    if (added) surface.points.push_back({cells.lines[0][node[0]], cells.lines[1][node[1]], cells.lines[2][node[2]]});
    return at->second;
  };
  for (const auto& [cell, tag] : cells.tags) {
    for (int axis = 0; axis < 3; ++axis) {
      for (const int side : {-1, 1}) {
        std::array<int, 3> beyond = cell;
        beyond[axis] += side;
        if (cells.tags.contains(beyond)) continue;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        const auto corner = [&](int du, int dv) {
          std::array<int, 3> node = cell;
          node[axis] += side > 0 ? 1 : 0;
          node[u] += du;
          node[v] += dv;
          return vertex(node);
        };
        std::array quad{corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)};
        if (side < 0) std::swap(quad[1], quad[3]);
        surface.triangles.push_back({{quad[0], quad[1], quad[2]}, tag});
        surface.triangles.push_back({{quad[0], quad[2], quad[3]}, tag});
      }
    }
  }
  return surface;
}

// The tag for every cell of these index ranges, inclusive.
void fill(Cells& cells, std::array<int, 2> x, std::array<int, 2> y, std::array<int, 2> z, int tag) {
  for (int i = x[0]; i <= x[1]; ++i) {
    for (int j = y[0]; j <= y[1]; ++j) {
      for (int k = z[0]; k <= z[1]; ++k) cells.tags[{i, j, k}] = tag;
    }
  }
}

constexpr double kThickness = 0.5;
constexpr const char* kTolerance = "1";

// A cube of side 8 with a fin of 8 x 8 x 0.5 on its face x = 8.
HostMesh cube_with_fin() {
  Cells cells{.lines = {{{0, 4, 8, 12, 16}, {0, 4, 8}, {0, 3.75, 3.75 + kThickness, 8}}}};
  fill(cells, {0, 1}, {0, 1}, {0, 2}, 1);
  fill(cells, {2, 3}, {0, 1}, {1, 1}, 2);
  return surface_of(cells);
}

// Two cubes of side 8 with a gap of 0.5 between them.
HostMesh close_cubes() {
  Cells cells{.lines = {{{0, 8, 8 + kThickness, 16 + kThickness}, {0, 8}, {0, 8}}}};
  fill(cells, {0, 0}, {0, 0}, {0, 0}, 1);
  fill(cells, {2, 2}, {0, 0}, {0, 0}, 2);
  return surface_of(cells);
}

// Two cubes of side 8 joined by a neck of 4 x 8 x 0.5.
HostMesh dumbbell() {
  Cells cells{.lines = {{{0, 8, 12, 20}, {0, 8}, {0, 3.75, 3.75 + kThickness, 8}}}};
  fill(cells, {0, 0}, {0, 0}, {0, 2}, 1);
  fill(cells, {2, 2}, {0, 0}, {0, 2}, 1);
  fill(cells, {1, 1}, {0, 0}, {1, 1}, 1);
  return surface_of(cells);
}

constexpr double kCubeVolume = 512;
constexpr double kRelative = 1e-9;

Settings idealising(const char* tolerance, Settings more = {}) {
  more.emplace_back("idealisation", "yes");
  more.emplace_back("idealisation_tolerance", tolerance);
  return more;
}

// The groups of tetrahedra that meet face to face.
int volume_components(const HostMesh& mesh) {
  std::map<Triangle, int> owner;
  std::vector<int> parent(mesh.tetrahedra.size());
  for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
  const auto root = [&](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (std::size_t i = 0; i < mesh.tetrahedra.size(); ++i) {
    for (int face = 0; face < 4; ++face) {
      Triangle key = outward_face(mesh.tetrahedra[i].vertices, face);
      std::ranges::sort(key);
      const auto [at, added] = owner.try_emplace(key, static_cast<int>(i));
      if (!added) parent[root(at->second)] = root(static_cast<int>(i));
    }
  }
  std::set<int> roots;
  for (std::size_t i = 0; i < parent.size(); ++i) roots.insert(root(static_cast<int>(i)));
  return static_cast<int>(roots.size());
}

TEST(Idealisation, AThinFinLeavesAndItsTagStaysWhereItWas) {
  Host host(cube_with_fin(), idealising(kTolerance));
  ASSERT_EQ(host.compute(), 0) << host.errors();
  const HostMesh result = host.result();
  ASSERT_TRUE(is_sound(result));
  EXPECT_NEAR(volume_of(result), kCubeVolume, kRelative * kCubeVolume);

  // The triangles that close the cube where the fin stood carry the fin's tag, and only those do.
  double fin_tag_area = 0;
  for (const Element<3>& triangle : result.triangles) {
    if (triangle.tag != 2) continue;
    const auto [a, b, c] = triangle.vertices;
    for (const int v : triangle.vertices) EXPECT_DOUBLE_EQ(result.point(v).x, 8);
    fin_tag_area += norm(cross(result.point(b) - result.point(a), result.point(c) - result.point(a))) / 2;
  }
  EXPECT_NEAR(fin_tag_area, 8 * kThickness, kRelative);
}

TEST(Idealisation, ANarrowGapJoinsTwoBlocksUnlessTheExteriorIsLeftAlone) {
  const struct {
    const char* name;
    Settings settings;
    double volume;
  } cases[] = {
      {"treated", idealising(kTolerance), 2 * kCubeVolume + 64 * kThickness},
      {"exterior left alone", idealising(kTolerance, {{"idealisation_process_external_domain", "no"}}),
       2 * kCubeVolume},
      {"default tolerance", idealising("0"), 2 * kCubeVolume},
  };
  for (const auto& c : cases) {
    Host host(close_cubes(), c.settings);
    ASSERT_EQ(host.compute(), 0) << c.name << ": " << host.errors();
    const HostMesh result = host.result();
    EXPECT_TRUE(is_sound(result)) << c.name;
    EXPECT_NEAR(volume_of(result), c.volume, kRelative * c.volume) << c.name;
    EXPECT_EQ(volume_components(result), c.volume > 2 * kCubeVolume ? 1 : 2) << c.name;
  }
}

TEST(Idealisation, AThinNeckIsCutAndBothPiecesKeepTheirTag) {
  constexpr int kTag = 7;
  HostMesh seeded = dumbbell();
  seeded.seeds = {{.tag = kTag, .face = 1}};
  const struct {
    const char* name;
    HostMesh surface;
  } cases[] = {{"unseeded", dumbbell()}, {"seeded", seeded}};
  for (const auto& c : cases) {
    Host host(c.surface, idealising(kTolerance));
    ASSERT_EQ(host.compute(), 0) << c.name << ": " << host.errors();
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result)) << c.name;
    EXPECT_NEAR(volume_of(result), 2 * kCubeVolume, kRelative * kCubeVolume) << c.name;
    EXPECT_EQ(volume_components(result), 2) << c.name;
    if (c.surface.seeds.empty()) continue;

    // Both pieces are kept; the output describes each tag once, so one seed stands for both.
    EXPECT_EQ(result.seeds.size(), 1U) << c.name;
    for (const Seed& seed : result.seeds) EXPECT_EQ(seed.tag, kTag) << c.name;
  }
}

// Lines from `from` to `to` at `step`.
std::vector<double> lines_of(double from, double to, double step) {
  std::vector<double> lines;
  for (int k = 0; from + k * step <= to + step / 2; ++k) lines.push_back(from + k * step);
  return lines;
}

// Finely cut surfaces that have no part thinner than the tolerance lose nothing and gain nothing: the rays of every
// boundary face stay within its tolerance.
TEST(Idealisation, PartsWithoutAThinRegionAreLeftAsTheyAre) {
  constexpr double kStep = 0.125;
  constexpr int kCells = 8;  // along one unit
  Cells long_box{.lines = {lines_of(0, 2, kStep), lines_of(0, 1, kStep), lines_of(0, 1, kStep)}};
  fill(long_box, {0, 2 * kCells - 1}, {0, kCells - 1}, {0, kCells - 1}, 1);
  std::vector<double> apart = lines_of(0, 1, kStep);
  for (const double x : lines_of(1.5, 2.5, kStep)) apart.push_back(x);
  Cells two_boxes{.lines = {apart, lines_of(0, 1, kStep), lines_of(0, 1, kStep)}};
  fill(two_boxes, {0, kCells - 1}, {0, kCells - 1}, {0, kCells - 1}, 1);
  fill(two_boxes, {kCells + 1, 2 * kCells}, {0, kCells - 1}, {0, kCells - 1}, 2);
  const struct {
    const char* name;
    HostMesh surface;
    int components;
  } cases[] = {{"a box twice as long as wide", surface_of(long_box), 1}, {"two boxes apart", surface_of(two_boxes), 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, idealising("0.05"));
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    EXPECT_TRUE(fills(result, c.surface));
    EXPECT_NEAR(volume_of(result), 2, kRelative);
    EXPECT_EQ(volume_components(result), c.components);
  }
}

// A block of 3 x 3 x 3 cells of side 8 round a cavity, the middle cell, that a slit 0.5 thick joins to the outside.
HostMesh block_with_slit() {
  Cells cells{.lines = {{{0, 8, 16, 24}, {0, 8, 16, 24}, {0, 8, 16, 16 + kThickness, 24 + kThickness}}}};
  fill(cells, {0, 2}, {0, 2}, {0, 3}, 1);
  cells.tags.erase({1, 1, 1});
  cells.tags.erase({1, 1, 2});
  cells.tags.erase({2, 1, 2});
  return surface_of(cells);
}

// Closing the slit cuts the cavity off the exterior: it becomes a domain of its own, with a tag of its own. Without
// the regularisation of the surfaces between domains, the swaps give the same volumes.
TEST(Idealisation, ACavityCutOffTheExteriorBecomesADomain) {
  constexpr double kBlock = 24 * 24 * (24 + kThickness);
  const struct {
    const char* name;
    Settings settings;
    double volume;
    std::size_t domains;
  } cases[] = {
      {"regularised", idealising(kTolerance), kBlock, 2},
      {"not regularised", idealising(kTolerance, {{"idealisation_regularise_internal_surfaces", "no"}}), kBlock, 2},
      {"exterior left alone", idealising(kTolerance, {{"idealisation_process_external_domain", "no"}}),
       kBlock - kCubeVolume - 2 * 64 * kThickness, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(block_with_slit(), c.settings);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result));
    EXPECT_NEAR(volume_of(result), c.volume, kRelative * c.volume);
    EXPECT_EQ(volume_by_tag(result).size(), c.domains);
  }
}

TEST(Idealisation, TheCheckReportsAndRunsRepeat) {
  const Settings settings = idealising(kTolerance, {{"verbose", "4"}});
  Host first(cube_with_fin(), settings);
  Host second(cube_with_fin(), settings);
  ASSERT_EQ(first.compute(), 0) << first.errors();
  ASSERT_EQ(second.compute(), 0) << second.errors();
  EXPECT_TRUE(first.inbox.said("    Idealisation check : success \n"));
  EXPECT_FALSE(first.inbox.said("    Idealisation check : failure \n"));
  EXPECT_TRUE(first.inbox.said("     number of swapped tetrahedra : "));
  EXPECT_EQ(first.result(), second.result());

  Host quiet(cube_with_fin(), idealising(kTolerance, {{"verbose", "3"}}));
  ASSERT_EQ(quiet.compute(), 0) << quiet.errors();
  EXPECT_FALSE(quiet.inbox.said("Idealisation check"));
}

}  // namespace
}  // namespace tfe::test
