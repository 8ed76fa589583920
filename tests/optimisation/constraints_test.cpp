// The fitting of edge lengths and the splitting of over-constrained entities.

#include "kernel/mesh/entity_hashes.h"
#include "operators/overconstrained.h"
#include "optimisation/edge_length_fitting.h"
#include "optimisation/overconstrained_splitting.h"
#include "optimisation/rough_meshes.h"

namespace tfe::test {
namespace {

LengthBound bound(double length) { return {length, square(length)}; }

// Among the edges that are not on the surface.
int count_edges_outside(const tfe_mesh_t& mesh, double shortest, double longest) {
  // Neighbouring tetrahedra share edges; the set of pairs makes each one count once. Lengths equal
  // to either limit are within bounds.
  tfe_pairset_t edges;
  for (const int t : LiveIds(mesh.tetras)) {
    for (int k = 0; k < 6; ++k) {
      const Edge edge = tetra_edge(mesh.tetras.vertices[t], k);
      const double length = distance(mesh.point(edge[0]), mesh.point(edge[1]));
      if ((length >= shortest && length <= longest) || tfe_mesh_find_edge(mesh, edge) != 0) continue;
      EXPECT_EQ(edges.insert(edge), kOk);
    }
  }
  return edges.count();
}

Outcomes fit(tfe_mesh_t& mesh, std::uint32_t withheld = 0, int region = 0) {
  tfe_opt_schedule_t schedule = TFE_SCHED_CONSTRAINED;
  tfe_optim_schedule_set_constraint_bits(schedule, true);
  // Works on a copy of the schedule, so withholding an operation in one call doesn't affect the
  // next. A test withholds the operation it is about to show that nothing else does its work.
  schedule.operations &= ~withheld;
  RegionEditor editor(mesh, region);
  Outcomes outcomes;
  EXPECT_EQ(tfe_optim_fit_edges_to_sizes(editor, schedule, outcomes), kOk);
  return outcomes;
}

TEST(EdgeLengthFitting, SplitsLongEdgesAndSparesTheSurface) {
  constexpr double kLongest = 1.3 * kSpacing;
  const TestMesh mesh = make_lattice({.cells = 4, .jitter = 0.1});
  const Snapshot before = snapshot_of(*mesh);
  const int old_vertices = live_vertices(*mesh);
  EXPECT_EQ(fit(*mesh).done, 0);

  mesh->params.max_edge_length = bound(kLongest);
  // Counted before the fitting, as the yardstick for the tenth that may remain.
  const int too_long = count_edges_outside(*mesh, 0, kLongest);
  EXPECT_EQ(fit(*mesh, TFE_OPT_INSERT).done, 0);

  const Outcomes outcomes = fit(*mesh);
  EXPECT_TRUE(is_valid(*mesh, before));
  // Each split adds exactly one vertex, so the reported number must explain the growth in full.
  EXPECT_EQ(live_vertices(*mesh), old_vertices + outcomes.done);
  EXPECT_LT(count_edges_outside(*mesh, 0, kLongest), too_long / 10);
  // The last slot belongs to a vertex made by a split, which has to receive a size along with its
  // position.
  EXPECT_DOUBLE_EQ(mesh->vertices.size[mesh->vertices.count], kSpacing);
}

// Also where the sizes ask for shorter edges than the bound allows: the bound holds.
TEST(EdgeLengthFitting, CollapsesShortEdgesAndDeletesTheirVertices) {
  for (const double size : {kSpacing, 0.1 * kSpacing}) {
    SCOPED_TRACE(size);
    const Lattice lattice{.cells = 4};
    const TestMesh mesh = make_lattice(lattice);
    for (const int v : LiveIds(mesh->vertices)) mesh->vertices.size[v] = size;
    // Moves an inner vertex to within 0.1 spacings of its neighbour at (2, 2, 2). That is the one
    // edge below the bound of 0.5, so exactly one collapse is due.
    mesh->vertices.point[lattice.vertex(1, 2, 2)].x += 0.9 * kSpacing;
    mesh->params.min_edge_length = bound(0.5 * kSpacing);
    const Snapshot before = snapshot_of(*mesh);
    const int old_vertices = live_vertices(*mesh);
    EXPECT_EQ(fit(*mesh, TFE_OPT_COLLAPSE).done, 0);

    EXPECT_EQ(fit(*mesh).done, 1);
    EXPECT_TRUE(is_valid(*mesh, before));
    // With infinity as the upper limit, only edges that are too short are counted.
    EXPECT_EQ(count_edges_outside(*mesh, 0.5 * kSpacing, kInfinity), 0);
    EXPECT_EQ(live_vertices(*mesh), old_vertices - 1);
    EXPECT_EQ(orphans(*mesh), 0);
  }
}

// Rounding gives the flat tetrahedra between such an edge and its middle a volume far above the floor.
TEST(EdgeLengthFitting, LeavesAnEdgeOnTheBorderOfItsRegionAlone) {
  const TestMesh mesh = make_lattice({.cells = 5, .jitter = 0.15});
  const Snapshot before = snapshot_of(*mesh);
  const Cells outside = colour_below(*mesh, 3 * kSpacing);
  mesh->params.max_edge_length = bound(1.3 * kSpacing);
  RegionEditor editor(*mesh, kRegion);
  Outcomes outcomes;

  ASSERT_EQ(tfe_optim_fit_edges_to_sizes(editor, TFE_SCHED_CONSTRAINED, outcomes), kOk);
  EXPECT_GT(outcomes.done, 0);
  // Success alone would not show that the border was put to the test; some splits must also have
  // been refused.
  EXPECT_GT(outcomes.failed, 0);
  EXPECT_TRUE(is_valid(*mesh, before));
  EXPECT_TRUE(has_cells(*mesh, outside));
  // Checks shape and not volume, because the flat tetrahedra in question would pass a volume
  // floor.
  EXPECT_GT(worst_shape(*mesh), 1e-6);
}

TestMesh one_tetra() { return make_mesh({{0, 0, 0}, {900, 0, 0}, {0, 900, 0}, {0, 0, 900}}, {{1, 2, 3, 4}}); }
TestMesh one_cube() { return make_lattice({.cells = 1}); }  // six tetrahedra with two triangles each, around one edge
TestMesh eight_cubes() { return make_lattice({.cells = 2, .jitter = 0.1}); }

int count_overconstrained(const tfe_mesh_t& mesh, Overconstrained kinds) {
  int count = 0;
  for (const int t : LiveIds(mesh.tetras)) {
    count += tfe_mesh_count_edge_faces(mesh, mesh.tetras.vertices[t], kinds.edges, kinds.tetrahedra);
  }
  return count;
}

TEST(OverconstrainedSplitting, LeavesNoneOfTheKindsAskedFor) {
  constexpr Overconstrained kEdges{.edges = true};
  constexpr Overconstrained kTetrahedra{.tetrahedra = true};
  constexpr Overconstrained kBoth{.edges = true, .tetrahedra = true};
  // Stands for at least one split where the table fixes no exact number.
  constexpr int kSome = -1;
  const struct {
    TestMesh (*make)();
    Overconstrained kinds;
    // In the single cube one split is enough for either kind, as the six tetrahedra share the edge
    // that gets split.
    int splits;
  } cases[] = {{one_tetra, kEdges, 0},       {one_tetra, kTetrahedra, 1},       {one_tetra, kBoth, 1},
               {one_cube, kEdges, 1},        {one_cube, kTetrahedra, 1},        {one_cube, {}, 0},
               {eight_cubes, kEdges, kSome}, {eight_cubes, kTetrahedra, kSome}, {eight_cubes, kBoth, kSome}};
  for (const auto& row : cases) {
    // The distance from the start of the array gives the row's index for the failure message.
    SCOPED_TRACE(&row - cases);
    const TestMesh mesh = row.make();
    const Snapshot before = snapshot_of(*mesh);
    const int old_vertices = live_vertices(*mesh);
    RegionEditor editor(*mesh, 0);
    Outcomes outcomes;

    ASSERT_EQ(tfe_opt_split_constrained_tets(editor, TFE_SCHED_CONSTRAINED, row.kinds, outcomes), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    EXPECT_EQ(count_overconstrained(*mesh, row.kinds), 0);
    EXPECT_TRUE(row.splits == kSome ? outcomes.done > 0 : outcomes.done == row.splits) << outcomes.done;
    EXPECT_EQ(outcomes.failed, 0);
    EXPECT_EQ(live_vertices(*mesh), old_vertices + outcomes.done);
  }
}

TEST(OverconstrainedSplitting, CountsTheTetrahedraThatResistAndLeavesNoTrace) {
  const TestMesh mesh = one_cube();
  // The locked tetrahedron is one of the six around the shared edge, so that edge can't be split
  // and the failure counts for all six.
  mesh->tetras.set(1, TetraFlag::Required);
  mesh->params.verbose = kVerboseStages;
  RegionEditor editor(*mesh, 0);
  Outcomes outcomes;

  ASSERT_EQ(tfe_opt_split_constrained_tets(editor, TFE_SCHED_CONSTRAINED, {.edges = true}, outcomes), kOk);
  EXPECT_EQ(outcomes.failed, 6);
  // The count must still be that of the cube's eight corners, so the attempt may not leave behind
  // the slot of a vertex it tried.
  EXPECT_EQ(mesh->vertices.count, 8);
  EXPECT_EQ(times_said(mesh, "Splitted 0 constrained tetra (total : 0, failed for 6 tetra) \n"), 1);
}

}  // namespace
}  // namespace tfe::test
