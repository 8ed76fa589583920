// Surface complex insertion on the side z = min of a cube embedded in a lattice: that side is a grid of 2 x 2 squares,
// each cut along one diagonal, whose triangles face -z.

#include "hybrid/surface_complex_insertion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hybrid/conformity_step.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/tetra_links.h"
#include "support/failing_allocator.h"
#include "support/mesh_validity.h"
#include "surface_optimisation/embedded_cube.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

using test::EmbeddedCube;
using test::kSpacing;

struct SurfaceComplexes : testing::Test {
  EmbeddedCube cube;
  tfe_mesh_t& mesh = cube.mesh;
  Owned<tfe_sci_work_t> work = tfe_sci_work_new(mesh);
  test::Snapshot before = test::snapshot_of(mesh);

  void SetUp() override {
    ASSERT_NE(work, nullptr);
    ASSERT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
    tfe_mesh_new_modified_sets(mesh);
  }

  // The vertex (i, j) of the side z = min, i and j in 1..3.
  int at(int i, int j) const { return cube.vertex(i, j, 1); }

  // The corners of the square (i, j)-(i + 1, j + 1), counter-clockwise seen from +z, starting at (i, j).
  std::array<int, 4> square(int i, int j) const { return {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}; }

  bool is_edge(int a, int b) const { return tfe_mesh_find_edge(mesh, {a, b}) != 0; }

  int add(std::span<const int> vertices, int priority = 0) {
    int s = 0;
    const SurfaceComplexKind kind =
        vertices.size() == 3 ? SurfaceComplexKind::Triangle : SurfaceComplexKind::Quadrangle;
    EXPECT_EQ(tfe_surface_complex_add(mesh, kind, vertices, s), kOk);
    mesh.surface_complexes.groups[s].priority = priority;
    return s;
  }

  bool inserted(int s) const { return tfe_surface_complex_first_triangle(mesh, s) != 0; }

  double pass(SciStage stage, int priority = 0) {
    double percentage = -1;
    EXPECT_EQ(tfe_sci_insert_pass(mesh, *work, priority, stage, percentage), kOk);
    return percentage;
  }

  // Its triangles cover it exactly, and its first two vertices run along a side of a triangle in that triangle's own
  // order.
  testing::AssertionResult covered_in_order(int s) const {
    const std::span<const int> v = tfe_surface_complex_get_vertices(mesh, s);
    const std::span<const int> triangles = tfe_surface_complex_get_triangles(mesh, s);
    const std::size_t expected = v.size() == 4 ? 2 : 1;
    if (triangles.size() != expected) return testing::AssertionFailure() << triangles.size() << " triangles";
    std::vector<int> corners;
    bool along = false;
    for (const int f : triangles) {
      if (mesh.triangles.is_deleted(f)) return testing::AssertionFailure() << "a deleted triangle";
      for (const Edge& side : sides_of(mesh.triangles.vertices[f])) along = along || side == Edge{v[0], v[1]};
      for (const int c : mesh.triangles.vertices[f]) corners.push_back(c);
    }
    for (const int c : corners) {
      if (std::ranges::find(v, c) == v.end()) return testing::AssertionFailure() << "a corner off the complex";
    }
    if (!along) return testing::AssertionFailure() << "its order disagrees with its triangles";
    return testing::AssertionSuccess();
  }

  testing::AssertionResult keeps_the_model() const {
    if (auto valid = test::is_valid(mesh, before, test::Keep::Volume); !valid) return valid;
    return test::holds_its_surface(mesh);
  }
};

// Whichever corner a square starts at and whichever way it turns, the pass finds its two triangles and turns the
// complex to agree with them.
TEST_F(SurfaceComplexes, MatchFindsASquareFromEveryCornerAndTurnsItToItsTriangles) {
  const std::array<int, 4> corners = square(1, 1);
  const int triangles = mesh.triangles.count - mesh.triangles.deleted;
  for (const bool clockwise : {false, true}) {
    for (int k = 0; k < 4; ++k) {
      std::array<int, 4> v{};
      for (int i = 0; i < 4; ++i) v[i] = corners[(4 + k + (clockwise ? -i : i)) % 4];
      const int s = add(v);
      EXPECT_EQ(pass(SciStage::Match), 100) << k << clockwise;
      ASSERT_TRUE(inserted(s)) << k << clockwise;
      EXPECT_TRUE(covered_in_order(s)) << k << clockwise;
      // The triangles face -z: seen from +z they turn clockwise, and a counter-clockwise complex is reversed.
      std::array<int, 4> expected = v;
      if (!clockwise) std::ranges::reverse(expected);
      EXPECT_TRUE(std::ranges::equal(tfe_surface_complex_get_vertices(mesh, s), expected)) << k << clockwise;
      tfe_surface_complex_delete(mesh, s);
    }
  }
  EXPECT_EQ(mesh.triangles.count - mesh.triangles.deleted, triangles);
}

// The pass tries only the uninserted complexes of its priority whose vertices are in the tetrahedra, and at stage 0
// inserts only what is already there.
TEST_F(SurfaceComplexes, MatchLeavesWhatIsNotThereAndCountsOnlyWhatItTried) {
  const std::array<int, 4> q = square(1, 1);
  const bool cut_02 = is_edge(q[0], q[2]);
  // The triangle across the square's other diagonal, and a quadrangle of which only one triangle exists.
  const std::array<int, 3> across = cut_02 ? std::array{q[1], q[2], q[3]} : std::array{q[0], q[1], q[2]};
  const std::array<int, 4> half =
      cut_02 ? std::array{q[0], q[1], q[2], at(1, 3)} : std::array{q[1], q[2], q[3], at(1, 3)};
  const int free = test::add_vertex(mesh, kSpacing * Vec3{1.5, 1.5, 0.5}, VertexKind::Surface, kSpacing);

  const int whole = add(q, 1);
  const int other = add(square(2, 2), 2);
  const int missing = add(across, 1);
  const int one_of_two = add(half, 1);
  const int unplaced = add(std::array{q[0], q[1], free}, 1);

  EXPECT_DOUBLE_EQ(pass(SciStage::Match, 1), 100.0 / 3);
  EXPECT_TRUE(inserted(whole));
  EXPECT_FALSE(inserted(other)) << "another priority";
  EXPECT_FALSE(inserted(missing));
  EXPECT_FALSE(inserted(one_of_two));
  EXPECT_FALSE(inserted(unplaced));
  EXPECT_TRUE(is_edge(cut_02 ? q[0] : q[1], cut_02 ? q[2] : q[3])) << "stage 0 changed the surface";

  EXPECT_DOUBLE_EQ(pass(SciStage::Match), 100.0 / 3) << "the inserted complex and the unplaced one are not tried again";
  EXPECT_TRUE(inserted(other));
  EXPECT_DOUBLE_EQ(pass(SciStage::Match, 3), 0) << "no complex of that priority";
}

// A triangle across a square's diagonal goes in once the walk from one of its corners has swapped that diagonal.
TEST_F(SurfaceComplexes, TheWalkSwapsTheDiagonalThatStandsInTheWay) {
  for (const SciStage stage : {SciStage::WithoutRepair, SciStage::WithRepair}) {
    EmbeddedCube fresh;
    tfe_mesh_t& m = fresh.mesh;
    ASSERT_EQ(tfe_surface_complex_store_alloc(m), kOk);
    tfe_mesh_new_modified_sets(m);
    Owned<tfe_sci_work_t> w = tfe_sci_work_new(m);
    ASSERT_NE(w, nullptr);
    const std::array<int, 4> q = {fresh.vertex(1, 1, 1), fresh.vertex(2, 1, 1), fresh.vertex(2, 2, 1),
                                  fresh.vertex(1, 2, 1)};
    const bool cut_02 = tfe_mesh_find_edge(m, {q[0], q[2]}) != 0;
    const std::array<int, 3> across = cut_02 ? std::array{q[1], q[2], q[3]} : std::array{q[0], q[1], q[2]};
    int s = 0;
    ASSERT_EQ(tfe_surface_complex_add(m, SurfaceComplexKind::Triangle, across, s), kOk);
    double percentage = 0;
    ASSERT_EQ(tfe_sci_insert_pass(m, *w, 0, stage, percentage), kOk);
    EXPECT_EQ(percentage, 100) << static_cast<int>(stage);
    EXPECT_NE(tfe_mesh_find_edge(m, {across[0], across[2]}), 0);
    EXPECT_EQ(tfe_mesh_find_edge(m, cut_02 ? Edge{q[0], q[2]} : Edge{q[1], q[3]}), 0);
    EXPECT_TRUE(test::is_valid(m, before, test::Keep::Volume));
    EXPECT_TRUE(test::holds_its_surface(m));
  }
}

// The side's middle vertex is drawn out of the side, so that its squares fold along their diagonals by a third of a
// degree: the other diagonal of a folded square lies beside the surface, and the walk leaves the surface as it is.
TEST_F(SurfaceComplexes, TheWalkTurnsNoDiagonalAcrossAFold) {
  const std::array<int, 4> q = square(1, 1);
  const bool cut_02 = is_edge(q[0], q[2]);
  const std::array<int, 3> across = cut_02 ? std::array{q[1], q[2], q[3]} : std::array{q[0], q[1], q[2]};
  const Edge diagonal = cut_02 ? Edge{q[0], q[2]} : Edge{q[1], q[3]};
  mesh.vertices.point[at(2, 2)].z -= 0.004 * kSpacing;
  for (const int t : LiveIds(mesh.tetras)) tfe_mesh_tet_reset_caches(mesh, t);
  const Triangle first = cut_02 ? Triangle{q[0], q[1], q[2]} : Triangle{q[1], q[2], q[3]};
  const Triangle second = cut_02 ? Triangle{q[0], q[2], q[3]} : Triangle{q[1], q[3], q[0]};
  const double fold = tfe_geom_dihedral_angle(mesh, first, second);
  ASSERT_GT(fold, 0.1);
  ASSERT_LT(fold, 1.0);
  before = test::snapshot_of(mesh);

  const int s = add(across);
  EXPECT_EQ(pass(SciStage::WithRepair), 0);
  EXPECT_FALSE(inserted(s));
  EXPECT_TRUE(is_edge(diagonal[0], diagonal[1]));
  EXPECT_TRUE(keeps_the_model());
}

// The diagonal that the walk must swap belongs to an inserted complex: the swap is refused, whatever else the walk
// tries, and the complex keeps its triangle.
TEST_F(SurfaceComplexes, TheWalkLeavesTheTrianglesOfAnInsertedComplex) {
  const std::array<int, 4> q = square(1, 1);
  const bool cut_02 = is_edge(q[0], q[2]);
  const std::array<int, 3> kept = cut_02 ? std::array{q[0], q[1], q[2]} : std::array{q[1], q[2], q[3]};
  const std::array<int, 3> across = cut_02 ? std::array{q[1], q[2], q[3]} : std::array{q[0], q[1], q[2]};
  const int first = add(kept);
  ASSERT_EQ(pass(SciStage::Match), 100);
  const int triangle = tfe_surface_complex_first_triangle(mesh, first);
  const int second = add(across);
  EXPECT_EQ(pass(SciStage::WithRepair), 0);
  EXPECT_FALSE(inserted(second));
  EXPECT_EQ(tfe_surface_complex_first_triangle(mesh, first), triangle);
  EXPECT_FALSE(mesh.triangles.is_deleted(triangle));
  EXPECT_TRUE(is_edge(kept[0], kept[2]));
  EXPECT_TRUE(keeps_the_model());
}

// A square turned by 45 degrees round the side's middle vertex: that vertex lies on the complex and is collapsed
// away, then the walks swap the square's sides into the surface. A vertex of the layers is never collapsed.
TEST_F(SurfaceComplexes, AVertexInTheWayIsCollapsedUnlessItBelongsToTheLayers) {
  const std::array<int, 4> diamond = {at(2, 1), at(3, 2), at(2, 3), at(1, 2)};
  const int middle = at(2, 2);
  ASSERT_EQ(tfe_mesh_alloc_vertex_layer_link(mesh), kOk);
  mesh.vertices.layer_root[middle] = middle;
  const int s = add(diamond);
  EXPECT_EQ(pass(SciStage::WithRepair), 0);
  EXPECT_FALSE(inserted(s));
  EXPECT_FALSE(mesh.vertices.is_deleted(middle));
  EXPECT_EQ(work->close_vertices.count(), 0) << "a vertex of the layers is no candidate";

  mesh.vertices.layer_root[middle] = 0;
  EXPECT_EQ(pass(SciStage::Match), 0);
  EXPECT_FALSE(mesh.vertices.is_deleted(middle)) << "stage 0 changed the surface";

  EXPECT_EQ(pass(SciStage::WithRepair), 100);
  EXPECT_TRUE(mesh.vertices.is_deleted(middle));
  EXPECT_TRUE(covered_in_order(s));
  EXPECT_TRUE(keeps_the_model());
}

// At the end of the step only the complexes that went in stay.
TEST_F(SurfaceComplexes, TheUninsertedComplexesAreDropped) {
  const int in = add(square(1, 1));
  ASSERT_EQ(pass(SciStage::Match), 100);
  const int out = add(std::array{at(1, 1), at(3, 1), at(3, 3)});
  const int gone = add(square(2, 2));
  tfe_surface_complex_delete(mesh, gone);
  const int last = add(square(2, 1));
  ASSERT_EQ(tfe_surface_complex_drop_uninserted(mesh), kOk);
  // A deleted group at the end of the store is given back, so that only the inserted one is left.
  ASSERT_EQ(tfe_surface_complex_count(mesh), in);
  EXPECT_LT(in, std::min({out, gone, last}));
  EXPECT_FALSE(tfe_surface_complex_is_deleted(mesh, in));
}

// The work object is made whole or not at all: a failed allocation gives none and leaks nothing, and the pass
// runs on the first one that could be made.
TEST(SurfaceComplexInsertion, AWorkObjectThatCannotBeMadeIsNone) {
  EmbeddedCube cube;
  tfe_mesh_t& mesh = cube.mesh;
  ASSERT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
  tfe_mesh_new_modified_sets(mesh);
  int s = 0;
  const std::array diamond = {cube.vertex(2, 1, 1), cube.vertex(3, 2, 1), cube.vertex(2, 3, 1), cube.vertex(1, 2, 1)};
  ASSERT_EQ(tfe_surface_complex_add(mesh, SurfaceComplexKind::Quadrangle, diamond, s), kOk);
  const auto blocks = test::live_allocations();
  for (int n = 1;; ++n) {
    Owned<tfe_sci_work_t> work;
    bool happened = false;
    {
      const test::FailingAllocation failure(n);
      work = tfe_sci_work_new(mesh);
      happened = failure.happened();
    }
    if (happened) {
      EXPECT_EQ(work, nullptr) << n;
      EXPECT_EQ(test::live_allocations(), blocks) << n;
      continue;
    }
    ASSERT_NE(work, nullptr);
    EXPECT_GT(n, 1) << "the work object does not use the test's allocator";
    double percentage = 0;
    EXPECT_EQ(tfe_sci_insert_pass(mesh, *work, 0, SciStage::WithRepair, percentage), kOk);
    EXPECT_EQ(percentage, 100);
    break;
  }
}

}  // namespace
}  // namespace tfe
