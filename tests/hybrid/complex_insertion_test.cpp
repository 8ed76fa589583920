// Complex insertion and complex conformity on a lattice of cubes, each cut into six tetrahedra round its diagonal.

#include <optional>

#include "hybrid/complex_conformity.h"
#include "hybrid/complex_insertion.h"
#include "hybrid/complex_tools.h"
#include "hybrid/conformity_options.h"
#include "hybrid/insertion_pass.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/quality/tetra_measures.h"
#include "operators/vertex_insertion.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

constexpr Lattice kLattice{.cells = 4};
constexpr int kLatticeTetras = 6 * 4 * 4 * 4;
constexpr double kCellVolume = 1000.0 * 1000.0 * 1000.0;

// The corners of lattice cell (i, j, k) in the order of a hexahedron: the lower square, then the upper one.
std::array<int, 8> cell_corners(int i, int j, int k, const Lattice& lattice = kLattice) {
  const auto at = [&](int di, int dj, int dk) { return lattice.vertex(i + di, j + dj, k + dk); };
  return {at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0), at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1)};
}

// The mesh with what complex insertion expects of it.
TestMesh hybrid(TestMesh mesh) {
  EXPECT_EQ(tfe_complex_store_create(*mesh), kOk);
  EXPECT_EQ(tfe_mesh_alloc_tetra_mark(*mesh), kOk);
  tfe_mesh_new_modified_sets(*mesh);
  tfe_mesh_reset_protected_sets(*mesh);
  return mesh;
}

TestMesh hybrid_lattice(const Lattice& lattice = kLattice) { return hybrid(make_lattice(lattice)); }

int add_hexahedron(tfe_mesh_t& mesh, const std::array<int, 8>& corners) {
  int c = 0;
  EXPECT_EQ(tfe_complex_add(mesh, ComplexType::Hexahedron, corners, c), kOk);
  return c;
}

int insert(tfe_mesh_t& mesh, int c, InsertionStrategy strategy, int colour = 0) {
  tfe_conform_ws_t ws;
  EXPECT_EQ(tfe_conform_ws_reset(mesh, ws, c), kOk);
  EXPECT_EQ(tfe_conform_apply_strategy(mesh, ws, strategy, colour), kOk);
  return static_cast<int>(tfe_complex_tetras(mesh, c).size());
}

double volume_of_complex(const tfe_mesh_t& mesh, int c) {
  double six = 0;
  for (const int t : tfe_complex_tetras(mesh, c)) six += tfe_mesh_volume(mesh, mesh.tetras.vertices[t]);
  return six / 6;
}

int live_tetras(const tfe_mesh_t& mesh) {
  int count = 0;
  for ([[maybe_unused]] const int t : LiveIds(mesh.tetras)) ++count;
  return count;
}

int live_complexes(const tfe_mesh_t& mesh, ComplexType type) {
  int count = 0;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    count += !tfe_complex_is_deleted(mesh, c) && tfe_complex_is_inserted(mesh, c) && tfe_complex_type(mesh, c) == type;
  }
  return count;
}

TEST(ComplexInsertion, EachStrategyFillsALatticeCell) {
  const struct {
    InsertionStrategy strategy;
    int tetras;
    int new_vertices;
  } cases[] = {
      {InsertionStrategy::Match, 6, 0},
      {InsertionStrategy::Clear, 6, 0},
      {InsertionStrategy::Swap, 6, 0},
      {InsertionStrategy::Steiner, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.strategy));
    const TestMesh owner = hybrid_lattice();
    tfe_mesh_t& mesh = *owner;
    const Snapshot before = snapshot_of(mesh);
    const int vertices = mesh.vertices.count;
    const int hexahedron = add_hexahedron(mesh, cell_corners(1, 0, 1));

    EXPECT_EQ(insert(mesh, hexahedron, c.strategy), c.tetras);
    EXPECT_EQ(mesh.vertices.count - vertices, c.new_vertices);
    EXPECT_NEAR(volume_of_complex(mesh, hexahedron), kCellVolume, 1e-6 * kCellVolume);
    for (const int t : tfe_complex_tetras(mesh, hexahedron)) EXPECT_EQ(tfe_complex_of_tetra(mesh, t), hexahedron);
    EXPECT_TRUE(is_valid(mesh, before));
  }
}

TEST(ComplexInsertion, LeavesTheMeshAsItWasWhenTheComplexCannotGoIn) {
  const std::array<int, 8> first = cell_corners(0, 0, 0);
  const std::array<int, 8> second = cell_corners(1, 0, 0);
  // A box of two cells has a lattice vertex in the middle of four of its sides.
  const std::array<int, 8> two_cells{first[0], second[1], second[2], first[3],
                                     first[4], second[5], second[6], first[7]};
  constexpr int kOtherColour = 7;
  const struct {
    const char* why;
    std::array<int, 8> corners;
    InsertionStrategy strategy;
    int colour;
  } cases[] = {
      {"no tetrahedra fill it as they are", two_cells, InsertionStrategy::Match, 0},
      {"its tetrahedra have another colour", two_cells, InsertionStrategy::Swap, kOtherColour},
      {"its tetrahedra have another colour", two_cells, InsertionStrategy::Steiner, kOtherColour},
      // The star of a centre is worse than the six tetrahedra of a cell, and no loss of quality is allowed.
      {"a centre would lower the quality", first, InsertionStrategy::Centre, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const TestMesh owner = hybrid_lattice();
    tfe_mesh_t& mesh = *owner;
    const Snapshot before = snapshot_of(mesh);
    const int complex = add_hexahedron(mesh, c.corners);
    EXPECT_EQ(insert(mesh, complex, c.strategy, c.colour), 0);
    EXPECT_EQ(live_tetras(mesh), kLatticeTetras);
    EXPECT_TRUE(is_valid(mesh, before));
  }
}

// Clearing removes the free vertices that stand where the complex's tetrahedra must go, not every free vertex within
// its reach: where the volume is made of such points, as between a model and its box, that would empty a whole
// neighbourhood ring by ring.
TEST(ComplexInsertion, ClearingTakesOnlyTheFreeVerticesWithinTheComplex) {
  constexpr Lattice kWide{.cells = 6};
  const TestMesh owner = hybrid_lattice(kWide);
  tfe_mesh_t& mesh = *owner;
  const Snapshot before = snapshot_of(mesh);

  // A block of two by two by two cells, with a lattice vertex inside it and others on its faces and edges.
  constexpr int kLow = 2;
  constexpr int kHigh = 4;
  const auto at = [&](int i, int j, int k) { return kWide.vertex(i, j, k); };
  const std::array<int, 8> corners{at(kLow, kLow, kLow),    at(kHigh, kLow, kLow), at(kHigh, kHigh, kLow),
                                   at(kLow, kHigh, kLow),   at(kLow, kLow, kHigh), at(kHigh, kLow, kHigh),
                                   at(kHigh, kHigh, kHigh), at(kLow, kHigh, kHigh)};
  const auto inside_block = [&](const Vec3& p) {
    const double low = kLow * kWide.spacing;
    const double high = kHigh * kWide.spacing;
    return p.x >= low && p.x <= high && p.y >= low && p.y <= high && p.z >= low && p.z <= high;
  };
  std::vector<int> outside;
  for (const int v : LiveIds(mesh.vertices)) {
    if (mesh.vertices.kind(v) != VertexKind::Volume || std::ranges::find(corners, v) != corners.end()) continue;
    mesh.vertices.set_kind(v, VertexKind::InnerArmor);
    if (!inside_block(mesh.point(v))) outside.push_back(v);
  }

  insert(mesh, add_hexahedron(mesh, corners), InsertionStrategy::Clear);
  for (const int v : outside) {
    EXPECT_FALSE(mesh.vertices.is_deleted(v)) << "vertex " << v << " outside the block was removed";
  }
  EXPECT_TRUE(is_valid(mesh, before));
}

// Puts a vertex of this kind at p into the mesh outside the complexes, as the volume fills it in: slivers allowed.
// Returns it, or 0 when it did not go in.
int insert_inner_vertex(tfe_mesh_t& mesh, const Vec3& p, VertexKind kind = VertexKind::Volume) {
  tfe_op_opts_t opts = kConformInsertion;
  opts.min_quality = 0;
  tfe_insert_ws_t ws;
  ws.vertex = add_vertex(mesh, p, kind, kLattice.spacing);
  bool inserted = false;
  EXPECT_EQ(tfe_insert_point_commit(mesh, ws, opts, inserted), kOk);
  return inserted ? ws.vertex : 0;
}

double worst_quality(tfe_mesh_t& mesh) {
  double worst = kInfinity;
  for (const int t : LiveIds(mesh.tetras)) worst = std::min(worst, tfe_quality_tet_cached(mesh, t));
  return worst;
}

// A Steiner point between a cell's centre and one of its corners. Without a floor, the collapse onto the neighbour
// that leaves the largest volume would leave a tetrahedron of quality 0.006 where the worst was 0.04; under a floor
// the removal makes nothing worse than the worst that it replaces.
TEST(ComplexInsertion, ARemovalUnderAQualityFloorMakesNothingWorseThanTheWorstItReplaces) {
  constexpr Lattice kJittered{.cells = 4, .jitter = 0.15};
  const TestMesh owner = hybrid_lattice(kJittered);
  tfe_mesh_t& mesh = *owner;
  const Snapshot before = snapshot_of(mesh);

  const Vec3 centre = Vec3{1.5, 1.5, 1.5} * kJittered.spacing;
  const Vec3 p = 0.1 * centre + 0.9 * mesh.point(kJittered.vertex(2, 2, 1));
  const int steiner = insert_inner_vertex(mesh, p, VertexKind::Steiner);
  ASSERT_NE(steiner, 0);
  const double worst = worst_quality(mesh);

  tfe_op_opts_t floored = kConformBall;
  floored.quality_factor = 1;
  tfe_conform_ws_t ws;
  bool removed = false;
  ASSERT_EQ(tfe_conform_remove_vertex(mesh, ws, steiner, 0, removed, floored), kOk);
  EXPECT_TRUE(removed);
  EXPECT_GE(worst_quality(mesh), worst);
  EXPECT_TRUE(is_valid(mesh, before));
}

TEST(ComplexConformity, CapsTheInnerSidesOfHexahedraWithPyramids) {
  // A fiftieth of a side over the middle of the top of cell (1, 1, 1): every tetrahedron on that side is a sliver,
  // which no apex at a tenth of the side or more sees whole.
  const Vec3 over_the_top{1500, 1500, 2020};
  const struct {
    std::vector<std::array<int, 3>> cells;
    bool enforced;
    int hexahedra;
    int pyramids;  // one on each side that faces tetrahedra; a side between two hexahedra conforms as it is
    std::optional<Vec3> inner_vertex = std::nullopt;
  } cases[] = {
      {{{1, 1, 1}}, true, 1, 6},
      {{{1, 1, 1}, {2, 1, 1}}, true, 2, 10},
      {{{1, 1, 1}, {2, 2, 2}}, true, 2, 12},
      // A quadrangle cannot lie on boundary triangles: the hexahedron gives way to a centre, the apex of a pyramid on
      // the base of each of the five that capped its inner sides.
      {{{0, 1, 1}}, true, 0, 10},
      {{{1, 1, 1}}, false, 1, 0},
      // The vertex in the way of the cap goes, and the hexahedron stays.
      {{{1, 1, 1}}, true, 1, 6, over_the_top},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cells.size() << " cells from " << c.cells[0][0]
                                    << (c.inner_vertex ? ", a vertex in front" : ""));
    const TestMesh owner = hybrid_lattice();
    tfe_mesh_t& mesh = *owner;
    mesh.params.complex_enforce_face_conformity = c.enforced;
    const Snapshot before = snapshot_of(mesh);
    for (const auto& [i, j, k] : c.cells)
      ASSERT_EQ(insert(mesh, add_hexahedron(mesh, cell_corners(i, j, k)), InsertionStrategy::Match), 6);
    if (c.inner_vertex) {
      ASSERT_NE(insert_inner_vertex(mesh, *c.inner_vertex), 0);
    }

    ASSERT_EQ(tfe_conform_enforce_complexes(mesh, 0), kOk);
    EXPECT_EQ(live_complexes(mesh, ComplexType::Hexahedron), c.hexahedra);
    EXPECT_EQ(live_complexes(mesh, ComplexType::Pyramid), c.pyramids);
    EXPECT_FALSE(
        std::ranges::any_of(owner.messages(), [](const HostMessage& m) { return m.number == kMessageNotConformal; }));
    EXPECT_TRUE(is_valid(mesh, before));
  }
}

// The lattice with its third layer of cells 20 high, like a thin layer under a thick fill, a hexahedron in it and four
// fill points over and beside it. The cap on the hexahedron's top clears the points in its apex's way; one of them
// fails to go onto its first targets, and the moves toward them leave the tetrahedra round it flatter than any the step
// found. After each failure it goes back as far as its tetrahedra allow, and the mesh ends no worse than it was.
TEST(ComplexConformity, APointThatTheCapFailsToClearGoesBackTowardWhereItWas) {
  constexpr double kThin = 20;
  std::vector<Vec3> points = lattice_points(kLattice);
  for (Vec3& p : points) {
    const double k = std::round(p[2] / kLattice.spacing);
    p[2] = k <= 2 ? k * kLattice.spacing : (k - 1) * kLattice.spacing + kThin;
  }
  const TestMesh owner = hybrid(make_mesh(points, lattice_tetras(kLattice), {.size = kLattice.spacing}));
  tfe_mesh_t& mesh = *owner;
  mesh.params.complex_enforce_face_conformity = true;
  ASSERT_EQ(insert(mesh, add_hexahedron(mesh, cell_corners(1, 1, 2, kLattice)), InsertionStrategy::Match), 6);
  for (const Vec3& p : {Vec3{1020.34, 1034.83, 2100.66}, Vec3{659.03, 764.40, 2117.27}, Vec3{3007.31, 521.61, 1953.85},
                        Vec3{1697.56, 1220.95, 2035.34}}) {
    ASSERT_NE(insert_inner_vertex(mesh, p), 0);
  }
  const Snapshot before = snapshot_of(mesh);
  const double worst = worst_quality(mesh);

  ASSERT_EQ(tfe_conform_enforce_complexes(mesh, 0), kOk);
  EXPECT_EQ(live_complexes(mesh, ComplexType::Hexahedron), 1);
  EXPECT_EQ(live_complexes(mesh, ComplexType::Pyramid), 6);
  EXPECT_GE(worst_quality(mesh), worst);
  EXPECT_TRUE(is_valid(mesh, before));
}

// A snake of hexahedra through the middle layer of a lattice, its rows two cells apart, so that each hexahedron meets
// only the one before and the one after it; every other cell is outside the domain but the one on the head. The colour
// is on no tetrahedron, so no cap and no centre fits: each cycle takes out the hexahedron that faces plain tetrahedra,
// which leaves the next one facing them. The cycles go on until the whole snake is gone, and the mesh is conformal.
TEST(ComplexConformity, TakesOutOneElementAfterAnotherWhereNoCapFits) {
  constexpr int kCells = 12;
  constexpr int kLayer = 1;
  constexpr int kUnusedColour = 7;
  const Lattice lattice{.cells = kCells, .boundary = false};
  const TestMesh owner = hybrid_lattice(lattice);
  tfe_mesh_t& mesh = *owner;
  mesh.params.complex_enforce_face_conformity = true;

  std::vector<std::array<int, 3>> snake;
  for (int row = 0; 2 * row < kCells; ++row) {
    if (row > 0) snake.push_back({row % 2 == 1 ? kCells - 1 : 0, 2 * row - 1, kLayer});
    for (int x = 0; x < kCells; ++x) snake.push_back({row % 2 == 0 ? x : kCells - 1 - x, 2 * row, kLayer});
  }
  const std::array<int, 3> head_neighbour{0, 0, kLayer + 1};
  const auto cell_of = [&](int t) {
    Vec3 centroid;
    for (const int v : mesh.tetras.vertices[t]) centroid = centroid + mesh.point(v) / 4;
    return std::array<int, 3>{static_cast<int>(centroid[0] / lattice.spacing),
                              static_cast<int>(centroid[1] / lattice.spacing),
                              static_cast<int>(centroid[2] / lattice.spacing)};
  };
  for (const int t : LiveIds(mesh.tetras)) {
    const std::array<int, 3> cell = cell_of(t);
    if (cell != head_neighbour && std::ranges::find(snake, cell) == snake.end()) {
      mesh.tetras.set(t, TetraFlag::Excluded);
    }
  }
  const Snapshot before = snapshot_of(mesh);
  for (const auto& [i, j, k] : snake)
    ASSERT_EQ(insert(mesh, add_hexahedron(mesh, cell_corners(i, j, k, lattice)), InsertionStrategy::Match), 6);
  ASSERT_GT(snake.size(), 60U);

  ASSERT_EQ(tfe_conform_enforce_complexes(mesh, kUnusedColour), kOk);
  EXPECT_EQ(live_complexes(mesh, ComplexType::Hexahedron), 0);
  EXPECT_EQ(live_complexes(mesh, ComplexType::Pyramid), 0);
  EXPECT_FALSE(
      std::ranges::any_of(owner.messages(), [](const HostMessage& m) { return m.number == kMessageNotConformal; }));
  EXPECT_TRUE(is_valid(mesh, before));
}

// A host's stop is heard at the start of each insertion pass and of each conformity cycle, and leaves a valid mesh.
TEST(ComplexInsertion, PassesAndCyclesStopAtAnInterrupt) {
  const struct {
    const char* what;
    int (*run)(tfe_mesh_t& mesh);
  } cases[] = {
      {"insertion pass",
       [](tfe_mesh_t& mesh) {
         tfe_conform_ws_t ws;
         double percentage = 0;
         return tfe_conform_insert_complexes_pass(mesh, ws, 0, InsertionStrategy::Match, 0, percentage);
       }},
      {"conformity cycle", [](tfe_mesh_t& mesh) { return tfe_conform_enforce_complexes(mesh, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TestMesh owner = hybrid_lattice();
    tfe_mesh_t& mesh = *owner;
    const Snapshot before = snapshot_of(mesh);
    const int hexahedron = add_hexahedron(mesh, cell_corners(1, 1, 1));
    mesh.on_interrupt = {[](int* stop, void*) {
                           *stop = 1;
                           return kOk;
                         },
                         nullptr};
    EXPECT_EQ(c.run(mesh), kInterrupted);
    EXPECT_FALSE(tfe_complex_is_inserted(mesh, hexahedron));
    EXPECT_TRUE(is_valid(mesh, before));
  }
}

}  // namespace
}  // namespace tfe::test
