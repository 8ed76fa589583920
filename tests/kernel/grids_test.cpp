/*
 * Compares the box, point, surface and voxel grids with brute-force answers or with small cases
 * whose cells can be counted by hand. Random input comes from generators with fixed seeds, so a
 * failure repeats. A BoxGrid test fills Items, hands its source() to reset(), inserts item numbers
 * counted from 1 and then queries. A box query may also report items outside the query box, so the
 * tests filter or ignore those. Voxel tests mark triangles first, then flood, and then ask what is
 * exterior.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "kernel/mesh/entities.h"
#include "kernel/search/point_grid.h"
#include "kernel/search/surface_grid.h"
#include "kernel/search/voxel_grid.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

constexpr Box kUnitBox{{0, 0, 0}, {1, 1, 1}};
// The 64 root cells divide the unit box into 4 per axis, with walls at multiples of 0.25. The low
// threshold makes crowded cells split early, so that a few hundred items reach the lower levels.
constexpr GridSettings kSmallGrid{.root_cells = 64, .sublevel_cells = 27, .split_threshold = 5, .max_depth = 4};

// Item i has boxes[i - 1].
struct Items {
  std::vector<Box> boxes;

  int count() const { return static_cast<int>(boxes.size()); }
  // The source carries a plain pointer to this object, so the Items must stay alive and at the
  // same address while a grid uses them. Item 0 would read before the start of the vector.
  ItemBoxes source() const {
    return {[](int item, const void* data) { return static_cast<const Items*>(data)->boxes[item - 1]; }, this};
  }
};

// Half of the points crowd into one spot; some of the others lie outside the unit box, and some on cell walls.
Vec3 random_point(std::mt19937& random) {
  std::uniform_real_distribution<double> any(-0.2, 1.2);
  const Vec3 p{any(random), any(random), any(random)};
  if (random() % 2 == 0) return Vec3{0.5, 0.3, 0.7} + 0.01 * p;
  // Rounding to quarters puts x on a wall of the small grid: 0.6 gives round(2.4) / 4 = 0.5.
  return random() % 4 == 0 ? Vec3{std::round(4 * p.x) / 4, p.y, p.z} : p;
}

Box random_box(std::mt19937& random, double size) {
  const Vec3 corner = random_point(random);
  // The second random point may have negative components, so the two corners come in no fixed
  // order. With size 0 they coincide and the box is a single point.
  return box_around(corner, corner + size * random_point(random));
}

Items random_items(std::mt19937& random, int count, double size) {
  Items items;
  for (int i = 0; i < count; ++i) items.boxes.push_back(random_box(random, size));
  return items;
}

// A positive gap along any axis separates the boxes. Boxes that merely touch have a gap of 0 and
// count as meeting.
bool meet(const Box& a, const Box& b) { return max_component(a.min - b.max) <= 0 && max_component(b.min - a.max) <= 0; }

std::set<int> found_in(const BoxGrid& grid, const Box& box) {
  std::set<int> found;
  // The set drops repeats and order, so tests that care about either collect into a vector
  // instead.
  grid.for_each_in_box(box, [&](int item) { found.insert(item); });
  return found;
}

TEST(BoxGrid, BoxQueriesAgreeWithBruteForce) {
  const struct {
    Box box;
    double item_size;
    SplitTest test;
    int root_cells;
  } cases[] = {
      {kUnitBox, 0, SplitTest::None, kSmallGrid.root_cells},
      {kUnitBox, 0.002, SplitTest::Boxes, kSmallGrid.root_cells},
      {kUnitBox, 0.05, SplitTest::Cubes, kSmallGrid.root_cells},
      {{{0, 0, 0.5}, {1, 1, 0.5}}, 0, SplitTest::None, kSmallGrid.root_cells},
      {{{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}}, 0, SplitTest::Boxes, kSmallGrid.root_cells},
      {Box{}, 0, SplitTest::None, kSmallGrid.root_cells},
      {kUnitBox, 0.01, SplitTest::None, 100000},  // rows of cells that begin and end inside a word
  };
  for (const auto& c : cases) {
    // Seeding anew gives every case its own repeatable sequence, whatever the cases before it
    // consumed.
    std::mt19937 random(1);
    const Items items = random_items(random, 900, c.item_size);
    GridSettings settings = kSmallGrid;
    settings.split_test = c.test;
    settings.root_cells = c.root_cells;
    BoxGrid grid;
    ASSERT_EQ(grid.reset(c.box, settings, items.source()), kOk);
    for (int item = 1; item <= items.count(); ++item) ASSERT_EQ(grid.insert(item), kOk);
    for (int item = 3; item <= items.count(); item += 3) grid.remove(item);

    for (int query = 0; query < 60; ++query) {
      const Box box = random_box(random, query % 2 == 0 ? 0.005 : 0.5);
      const std::set<int> found = found_in(grid, box);
      for (int item = 1; item <= items.count(); ++item) {
        const bool removed = item % 3 == 0;
        // Removed items must be gone from every answer, and remaining items that meet the box must
        // be in it. A remaining item that misses the box may be reported or not, since the grid
        // works by whole cells.
        if (removed || meet(box, items.boxes[item - 1])) {
          ASSERT_EQ(found.contains(item), !removed);
        }
      }
    }
  }
}

TEST(BoxGrid, SplitsCrowdedCellsOnlyWhereThatHelps) {
  const auto levels_after = [](const std::vector<Box>& boxes, SplitTest test) {
    const Items items{boxes};
    BoxGrid grid;
    // With a single root cell, the level count shows directly whether that cell was split. The
    // threshold is left at its default, which the calls below place between 21 and 22 items.
    EXPECT_EQ(grid.reset(kUnitBox, {.root_cells = 1, .split_test = test}, items.source()), kOk);
    for (int item = 1; item <= items.count(); ++item) EXPECT_EQ(grid.insert(item), kOk);
    return grid.level_count();
  };
  const Box point = box_around(Vec3{0.1, 0.1, 0.1});
  const Box needle = box_around(Vec3{0, 0.1, 0.1}, Vec3{1, 0.1, 0.1});
  EXPECT_EQ(levels_after(std::vector(21, point), SplitTest::None), 1);
  EXPECT_EQ(levels_after(std::vector(22, point), SplitTest::None), 2);
  // Equal points stay together however often their cell is split, so splitting has to end at some
  // depth, here at 8 levels.
  EXPECT_EQ(levels_after(std::vector(500, point), SplitTest::None), 8);
  EXPECT_EQ(levels_after(std::vector(22, kUnitBox), SplitTest::Boxes), 1);
  // A needle crosses the whole cell along x but is thin along y and z, so smaller cells help if
  // its real box is tested. Under Cubes it is treated like the unit box above, and the cell stays
  // whole.
  EXPECT_EQ(levels_after(std::vector(22, needle), SplitTest::Boxes), 2);
  EXPECT_EQ(levels_after(std::vector(22, needle), SplitTest::Cubes), 1);

  // After a split that would not have helped, the next 71 are refused unseen.
  std::vector boxes(22, kUnitBox);
  boxes.resize(22 + 71, point);
  EXPECT_EQ(levels_after(boxes, SplitTest::Boxes), 1);
  // This is item 94: the failed attempt came at item 22, and items 23 to 93 were the 71 refused.
  // By now 72 of the 94 items are points, so the split pays.
  boxes.push_back(point);
  EXPECT_EQ(levels_after(boxes, SplitTest::Boxes), 2);
}

TEST(BoxGrid, VisitsTheCellsOfALongRowInOrder) {
  // A thin column, hundreds of cells along z, so that one row of cells spans several words of the occupancy bits.
  constexpr int kItems = 200;  // fewer than cells along z, so that each cell holds one at most
  const Box column{{0, 0, 0}, {0.01, 0.01, 1}};
  Items items;
  // Items are numbered by rising z, 0.005 apart, while the cells are about 0.0037 long. Visiting
  // the cells in order therefore yields rising item numbers, although the insertion order is
  // shuffled.
  for (int i = 0; i < kItems; ++i) items.boxes.push_back(box_around(Vec3{0.005, 0.005, (i + 0.5) / kItems}));
  BoxGrid grid;
  ASSERT_EQ(grid.reset(column, {.root_cells = 2000}, items.source()), kOk);
  std::mt19937 random(3);
  std::vector<int> order(kItems);
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), random);
  for (const int item : order) ASSERT_EQ(grid.insert(item), kOk);
  for (int item = 2; item <= kItems; item += 7) grid.remove(item);

  const Box query{{0, 0, 0.1}, {0.01, 0.01, 0.9}};
  std::vector<int> expected;
  for (int item = 1; item <= kItems; ++item) {
    // Removal began at item 2 in steps of 7, so the removed items are those with (item - 2) % 7 ==
    // 0. Item 1 gives -1, not 0, and stays.
    if ((item - 2) % 7 != 0 && meet(query, items.boxes[item - 1])) expected.push_back(item);
  }
  std::vector<int> found;
  grid.for_each_in_box(query, [&](int item) {
    // Cells at the ends of the query reach beyond it, so their items are filtered before the
    // comparison. The vector would also show an item visited twice.
    if (meet(query, items.boxes[item - 1])) found.push_back(item);
  });
  EXPECT_EQ(found, expected);
}

TEST(BoxGrid, VisitsTheOccupiedCellsOfAWideQueryInIndexOrder) {
  // Items, one in each of some cells, leave many rows empty; rows of 70 or 200 cells begin and end inside words.
  const struct {
    Box box;
    std::array<int, 3> cells;
  } cases[] = {
      {kUnitBox, {70, 70, 70}},
      {{{0, 0, 0}, {1, 1, 0.0001}}, {200, 200, 1}},  // a flat box: one cell across the thin axis
  };
  for (const auto& c : cases) {
    const int cell_count = c.cells[0] * c.cells[1] * c.cells[2];
    std::mt19937 random(5);
    std::vector<int> cells(cell_count);
    std::iota(cells.begin(), cells.end(), 0);
    std::shuffle(cells.begin(), cells.end(), random);
    // The shuffled numbers are distinct, so the first 3000 give each item a cell of its own and
    // the visiting order has no ties.
    cells.resize(3000);

    Items items;
    const Vec3 extent = c.box.extent();
    for (const int cell : cells) {
      // The last axis varies fastest: with 70 cells per axis, cell 5000 is at (1, 1, 30), because
      // 4900 + 70 + 30 = 5000. The item goes to the centre of that cell, away from rounding at the
      // walls.
      const std::array at{cell / (c.cells[1] * c.cells[2]), cell / c.cells[2] % c.cells[1], cell % c.cells[2]};
      Vec3 p;
      for (int axis = 0; axis < 3; ++axis) p[axis] = c.box.min[axis] + (at[axis] + 0.5) * extent[axis] / c.cells[axis];
      items.boxes.push_back(box_around(p));
    }
    BoxGrid grid;
    ASSERT_EQ(grid.reset(c.box, {.root_cells = cell_count}, items.source()), kOk);
    for (int item = 1; item <= items.count(); ++item) ASSERT_EQ(grid.insert(item), kOk);

    const Box query = box_around(c.box.min + 0.1 * extent, c.box.min + 0.81 * extent);
    std::vector<int> expected;
    for (int item = 1; item <= items.count(); ++item) {
      if (meet(query, items.boxes[item - 1])) expected.push_back(item);
    }
    // Items were inserted in shuffled cell order, so the expected list is sorted by cell number
    // rather than item number.
    std::ranges::sort(expected, {}, [&](int item) { return cells[item - 1]; });
    std::vector<int> found;
    grid.for_each_in_box(query, [&](int item) {
      if (meet(query, items.boxes[item - 1])) found.push_back(item);
    });
    // Without this, two empty lists would pass as agreement.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
  }
}

TEST(BoxGrid, EntersOnlyTheCellsThatTheCallerAccepts) {
  const Items items{{box_around(Vec3{0.1, 0.1, 0.1}), box_around(Vec3{0.9, 0.1, 0.1})}};
  BoxGrid grid;
  ASSERT_EQ(grid.reset(kUnitBox, {.root_cells = 8}, items.source()), kOk);
  ASSERT_EQ(grid.insert(1), kOk);
  ASSERT_EQ(grid.insert(2), kOk);
  std::vector<int> found;
  const auto enter = [](const Vec3& centre, const Vec3& sides) {
    // Eight root cells make 2 per axis with sides of 0.5. Centres and sides are exact in binary,
    // so comparing with == is sound. Only the cell of item 2 is let in, although the query covers
    // the whole box.
    return centre == Vec3{0.75, 0.25, 0.25} && sides == Vec3{0.5, 0.5, 0.5};
  };
  grid.for_each_in_box(kUnitBox, enter, [&](int item) { found.push_back(item); });
  EXPECT_EQ(found, std::vector{2});
}

TEST(BoxGrid, LosesNoItemWhenMemoryRunsOut) {
  std::mt19937 random(2);
  const Items items = random_items(random, 200, 0.02);
  const auto live = live_allocations();
  for (int n = 1;; ++n) {
    // Each round moves the failure one allocation further, through reset() and then the inserts,
    // until a round finishes without reaching it. Being declared before the grid, this object
    // outlives it.
    const FailingAllocation failure(n);
    BoxGrid grid;
    if (grid.reset(kUnitBox, kSmallGrid, items.source()) != kOk) continue;
    int inserted = 0;
    while (inserted < items.count() && grid.insert(inserted + 1) == kOk) ++inserted;
    for (int item = 1; item <= inserted; ++item) {
      // Whatever insert() reported as stored must still be found after the failure, even if that
      // struck in the middle of a split.
      ASSERT_TRUE(found_in(grid, box_around(items.boxes[item - 1].max)).contains(item));
    }
    if (!failure.happened()) break;
  }
  EXPECT_EQ(live_allocations(), live);
}

TEST(PointGrid, NearestVertexAgreesWithBruteForce) {
  std::mt19937 random(3);
  const TestMesh mesh;
  const auto grid = tfe_pointgrid_new(*mesh, kUnitBox, kSmallGrid);
  ASSERT_TRUE(grid);
  // Item 0 means that nothing was found, as here in a grid without items.
  EXPECT_EQ(grid->nearest_point({}, kInfinity).item, 0);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(grid->insert(add_vertex(*mesh, random_point(random))), kOk);

  for (int query = 0; query < 400; ++query) {
    const Vec3 p = random_point(random);
    const double limit = query % 2 == 0 ? 3 : 0.005;
    // The limit is a squared distance and exclusive: a vertex must be strictly nearer. If none is,
    // item 0 comes back with the limit itself as its distance. A limit of 0.005 reaches about
    // 0.07, so some queries can find nothing.
    BoxGrid::Nearest expected{.squared_distance = limit};
    for (int v = 1; v <= mesh->vertices.count; ++v) {
      const double squared = squared_distance(p, mesh->point(v));
      if (squared < expected.squared_distance) expected = {v, squared};
    }
    const BoxGrid::Nearest nearest = grid->nearest_point(p, limit);
    ASSERT_EQ(nearest.item, expected.item);
    ASSERT_EQ(nearest.squared_distance, expected.squared_distance);
  }
  // A coordinate that is no number, or is far too large for a cell index, must still lead to an
  // orderly empty answer.
  EXPECT_EQ(grid->nearest_point({NAN, 1e300, -1e300}, 3).item, 0);
}

TEST(PointGrid, PlacesBackgroundEntitiesByTheirBoxes) {
  const TestMesh mesh;
  BackgroundTessellation& background = mesh->background;
  const std::array<Vec3, 3> points{{{0.1, 0.1, 0.1}, {0.9, 0.1, 0.1}, {0.1, 0.9, 0.1}}};
  ASSERT_EQ(background.points.append(points), kOk);
  ASSERT_EQ(background.edges.push({1, 2}), kOk);
  ASSERT_EQ(background.triangles.push({1, 2, 3}), kOk);

  // The first vertex, edge and triangle reach one, two and three of the points.
  int reach = 0;
  for (const auto items : {GridItems::BackgroundVertices, GridItems::BackgroundEdges, GridItems::BackgroundTriangles}) {
    const auto grid = tfe_pointgrid_new(*mesh, kUnitBox, kSmallGrid, items);
    // Item 1 means the first entity of the chosen kind, so the same number reaches further each
    // time. The points are in different cells of the small grid, which keeps a miss from being
    // reported by chance.
    ASSERT_EQ(grid->insert(1), kOk);
    ++reach;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(found_in(*grid, box_around(points[i])).contains(1), i < reach);
  }
}

TEST(SurfaceGrid, HoldsTrianglesAndFreeEdgesAndFollowsTheMesh) {
  const Lattice lattice;
  const TestMesh owner = make_lattice(lattice);
  tfe_mesh_t& mesh = *owner;
  mesh.input_box = {{}, {2000, 2000, 2000}};
  const int free_edge = add_edge(mesh, {lattice.vertex(0, 0, 0), lattice.vertex(1, 1, 1)});
  ASSERT_EQ(tfe_surfgrid_build(mesh), kOk);

  // Triangles and free edges share one grid, so their numbers are first turned into item numbers.
  // Inside this lattice cell only the free edge may turn up.
  std::set<int> expected{tfe_surfgrid_t::edge_item(free_edge)};
  EXPECT_EQ(found_in(*mesh.surface_grid, box_around(Vec3{500, 500, 500})), expected);
  for (int f = 1; f <= mesh.triangles.count; ++f) expected.insert(tfe_surfgrid_t::triangle_item(f));
  EXPECT_EQ(found_in(*mesh.surface_grid, mesh.input_box), expected);

  // The grid is not called here: deleting from the mesh has to take the items out of it as well.
  tfe_mesh_delete_face(mesh, 1);
  tfe_mesh_delete_edge(mesh, free_edge);
  expected.erase(tfe_surfgrid_t::triangle_item(1));
  expected.erase(tfe_surfgrid_t::edge_item(free_edge));
  EXPECT_EQ(found_in(*mesh.surface_grid, mesh.input_box), expected);
}

TEST(VoxelGrid, FloodStopsAtAClosedSurface) {
  const auto grid = tfe_voxgrid_new({{}, {10, 10, 10}}, 10);
  ASSERT_TRUE(grid);

  // Only the box of a triangle counts, so one stands for each side of the cube from 3 to 7. They block cells 2 to 7.
  for (int axis = 0; axis < 3; ++axis) {
    for (const double side : {3, 7}) {
      Vec3 low{3, 3, 3};
      Vec3 high{7, 7, 7};
      // Giving both corners the same coordinate flattens the box into one side of the cube.
      low[axis] = high[axis] = side;
      tfe_voxgrid_mark_triangle(*grid, low, high, low);
    }
  }
  ASSERT_EQ(tfe_voxgrid_flood_exterior(*grid), kOk);
  // Six blocked or enclosed cells per axis make 216 of 1000. The inner cells 4 and 5 on each axis
  // are unmarked, but the flood cannot reach them, so they count as not exterior.
  EXPECT_DOUBLE_EQ(tfe_voxgrid_volume_ratio(*grid), 0.216);
  for (const Vec3 p : {Vec3{5, 5, 5}, {2, 2, 2}, {7.9, 5, 5}}) EXPECT_FALSE(tfe_voxgrid_is_exterior(*grid, p));
  // Cells have side 1, so the cube of cells ends at 2 and 8, with 8 itself outside. Points beyond
  // the grid and coordinates that are no number count as exterior.
  for (const Vec3 p : {Vec3{1.9, 5, 5}, {5, 5, 8}, {5, 1e300, 5}, {NAN, 5, 5}}) {
    EXPECT_TRUE(tfe_voxgrid_is_exterior(*grid, p));
  }
}

TEST(VoxelGrid, FloodAgreesWithACellByCellOne) {
  constexpr int kN = 12;
  const auto centre = [](int cell) {
    const std::array at{cell / (kN * kN), cell / kN % kN, cell % kN};
    return Vec3{at[0] + 0.5, at[1] + 0.5, at[2] + 0.5};
  };
  const auto grid = tfe_voxgrid_new({{}, {kN, kN, kN}}, kN);
  std::mt19937 random(4);
  std::vector<bool> free(kN * kN * kN, true);
  for (int i = 0; i < 230; ++i) {
    // A point just short of a centre blocks that cell and the seven below it.
    const Vec3 p = centre(static_cast<int>(random() % free.size())) - Vec3{0.1, 0.1, 0.1};
    tfe_voxgrid_mark_triangle(*grid, p, p, p);
    for (int cell = 0; cell < std::ssize(free); ++cell) {
      // A cell is blocked if its centre is within one cell side of the box on every axis. For p.x
      // = 5.4 the range 4.4 to 6.4 takes in the centres 4.5 and 5.5.
      if (box_around(p).grown({1, 1, 1}).contains(centre(cell))) free[cell] = false;
    }
  }
  ASSERT_EQ(tfe_voxgrid_flood_exterior(*grid), kOk);

  std::set<int> exterior;
  std::vector<int> stack;
  for (int cell = 0; cell < std::ssize(free); ++cell) {
    // The largest negated coordinate exceeds -1 when some coordinate of the centre is 0.5, so the
    // flood starts from the three low sides.
    if (max_component(-centre(cell)) > -1) stack.push_back(cell);
  }
  while (!stack.empty()) {
    const int cell = stack.back();
    stack.pop_back();
    if (cell < 0 || cell >= std::ssize(free) || !free[cell] || !exterior.insert(cell).second) continue;
    // Steps act on the flat cell number and so run on across the ends of rows: from cell 12, at
    // (0, 1, 0), a step of -1 leads to cell 11, at (0, 0, 11). Numbers outside the grid are
    // dropped when popped.
    for (const int step : {1, -1, kN, -kN, kN * kN, -kN * kN}) stack.push_back(cell + step);
  }
  // Some free cells must be walled in, or a flood that simply took every free cell would pass too.
  ASSERT_LT(std::ssize(exterior), std::ranges::count(free, true));
  for (int cell = 0; cell < std::ssize(free); ++cell) {
    ASSERT_EQ(tfe_voxgrid_is_exterior(*grid, centre(cell)), exterior.contains(cell));
  }
}

TEST(VoxelGrid, KeepsItsLowSidesAndCopesWithoutCells) {
  const auto blocked = tfe_voxgrid_new(kUnitBox, 2);
  // The box reaches far beyond the grid and must be cut to the cells that exist before any index
  // is formed. It blocks all 8 of them.
  tfe_voxgrid_mark_triangle(*blocked, {-1e300, -5, -5}, {1e300, 5, 5}, {});
  ASSERT_EQ(tfe_voxgrid_flood_exterior(*blocked), kOk);
  // Cells have side 0.5. A point less than one cell below the box still counts as the first cell,
  // which is blocked; at -0.5 it is a whole cell away and outside. The high side has no such
  // margin.
  EXPECT_FALSE(tfe_voxgrid_is_exterior(*blocked, {-0.4, 0, 0}));
  EXPECT_TRUE(tfe_voxgrid_is_exterior(*blocked, {-0.5, 0, 0}));
  EXPECT_TRUE(tfe_voxgrid_is_exterior(*blocked, {1, 0, 0}));

  EXPECT_EQ(tfe_voxgrid_cells_per_axis(999), 9);
  // The count is the cube root rounded down, and an exact cube such as 1000 must not slip to 9.
  // The result stops at 1000, although the root of 2'000'000'000 is about 1260.
  EXPECT_EQ(tfe_voxgrid_cells_per_axis(1000), 10);
  EXPECT_EQ(tfe_voxgrid_cells_per_axis(2'000'000'000), 1000);
  const auto empty = tfe_voxgrid_new(kUnitBox, tfe_voxgrid_cells_per_axis(0));
  tfe_voxgrid_mark_triangle(*empty, {}, {1, 0, 0}, {0, 1, 0});
  ASSERT_EQ(tfe_voxgrid_flood_exterior(*empty), kOk);
  // Without cells there is nothing to divide by, so the ratio is defined as 1.
  EXPECT_EQ(tfe_voxgrid_volume_ratio(*empty), 1);
}

TEST(VoxelGrid, TheLastThreadToLetGoFreesIt) {
  const auto live = live_allocations();
  {
    std::vector<std::jthread> threads;
    // The grid is declared after the threads and is therefore released before they are joined. In
    // the other order this scope would hold the last reference, and no thread would ever free the
    // grid.
    const auto grid = tfe_voxgrid_new(kUnitBox, 4);
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([own = tfe_voxgrid_addref(grid)] {
        // The temporary reference ends with the statement, so the four threads keep raising and
        // lowering the count at the same time.
        for (int round = 0; round < 1000; ++round) EXPECT_EQ(tfe_voxgrid_addref(own)->cells_per_axis, 4);
      });
    }
  }
  EXPECT_EQ(live_allocations(), live);
}

}  // namespace
}  // namespace tfe::test
