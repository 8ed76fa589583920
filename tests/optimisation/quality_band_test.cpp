/*
 * Checks how a quality band chooses its tetrahedra, narrows itself to a target number and then
 * improves what it chose. The choice is observed by running a band with no operations and reading
 * its figures back from the messages, which leaves the mesh as it was for the next query. Further
 * tests let the band work with its real schedule, and call the edge insertion that removes a
 * single tetrahedron.
 */
#include "optimisation/quality_band.h"

#include <cstdio>

#include "kernel/mesh/entities.h"
#include "optimisation/rough_meshes.h"
#include "optimisation/tetra_removal.h"

namespace tfe::test {
namespace {

// An all-zero schedule has no operation bits, so a band run with it only selects and reports.
constexpr tfe_opt_schedule_t kNoOperations{};

struct Selected {
  double upper = 0;
  int tetras = 0;
  int first_tetras = 0;
  int narrowings = 0;
};

// What a band reports that it is about to treat.
Selected select(const TestMesh& mesh, const QualityBand& band) {
  mesh->params.verbose = kVerboseDetails;
  // Old messages must go first, or they would be counted as narrowings of this band.
  mesh.messages().clear();
  RegionEditor editor(*mesh, 0);
  EXPECT_EQ(tfe_optim_band(editor, band, kNoOperations), kOk);

  // The message appears once for the band as given and once more for each narrowing, hence the
  // minus one.
  Selected selected{.narrowings = times_said(mesh, "number of elements between") - 1};
  EXPECT_EQ(
      std::sscanf(mesh.messages().back().text.c_str(), "optimization for elements between %*e and %le: %d tetra (%d)",
                  &selected.upper, &selected.tetras, &selected.first_tetras),
      3);
  // The scan skips the lower bound with %*e, which does not count as a conversion, so three
  // results are a full match.
  return selected;
}

int count_between(const tfe_mesh_t& mesh, double lower, double upper) {
  return static_cast<int>(
      cells_of(mesh, [&](int t) { return shape_of(mesh, t) >= lower && shape_of(mesh, t) <= upper; }).size());
}

// Five cells a side with six tetrahedra each make 750. A factor of 0.1 gives 31.7, cut down to 31;
// a factor of 0.001 gives 0.3, but the target does not fall below 3.
TEST(QualityBand, IsNarrowedToItsTargetAsFarAsItMay) {
  const TestMesh mesh = make_rough_lattice(5);

  // 750^0.87 is 317.2.
  for (const auto& [factor, target] : {std::pair{0.1, 31}, {0.001, 3}}) {
    const Selected selected = select(mesh, {.upper = 0.5, .target_factor = factor});
    EXPECT_EQ(selected.first_tetras, count_between(*mesh, 0, 0.5));
    EXPECT_EQ(selected.tetras, target);
    EXPECT_EQ(count_between(*mesh, 0, selected.upper), target);
  }

  // A reduction of at most 0.2 stops the upper bound at 0.5 * (1 - 0.2) = 0.4, even though the
  // target is not reached.
  EXPECT_NEAR(select(mesh, {.upper = 0.5, .target_factor = 0.001, .max_reduction = 0.2}).upper, 0.4, 1e-6);
  EXPECT_EQ(select(mesh, {.upper = 0.5, .target_factor = 0.001, .max_reduction = 0}).upper, 0.5);
  // With a lower bound above zero the band is not narrowed, and everything between 0.2 and 0.5
  // stays selected.
  EXPECT_EQ(select(mesh, {.lower = 0.2, .upper = 0.5, .target_factor = 0.001}).tetras, count_between(*mesh, 0.2, 0.5));

  mesh->params.gradation = 3;
  EXPECT_EQ(select(mesh, {.upper = 0.5, .max_reduction = 0}).upper, 0.25);

  // Input tetrahedra are never selected. This comes last because the flags stay on the shared
  // mesh.
  for (const int t : LiveIds(mesh->tetras)) mesh->tetras.set(t, TetraFlag::Input);
  EXPECT_EQ(select(mesh, {}).tetras, 0);
}

TEST(QualityBand, StopsNarrowingWhenOnlyInvertedTetrahedraAreLeft) {
  const Lattice lattice{.cells = 3, .jitter = 0.1};
  const TestMesh mesh = make_lattice(lattice);
  // Pushes an inner vertex one and a half cells along each axis, past its diagonal neighbour,
  // which turns some of its tetrahedra inside out.
  mesh->vertices.point[lattice.vertex(1, 1, 1)] += {1.5 * kSpacing, 1.5 * kSpacing, 1.5 * kSpacing};
  const int inverted = count_between(*mesh, -kInfinity, 0);
  // There must be more than the smallest target of 3, so that narrowing cannot reach it and has to
  // give up.
  ASSERT_GT(inverted, 3);

  const Selected selected = select(mesh, {.upper = 0.7, .target_factor = 0.001});
  EXPECT_EQ(selected.tetras, inverted);
  EXPECT_LE(selected.narrowings, 3);
}

TEST(QualityBand, LiftsTheWorstTetrahedraWithinItsRegion) {
  for (const int region : {0, kRegion}) {
    const TestMesh mesh = make_rough_lattice(5);
    const Snapshot before = snapshot_of(*mesh);
    const Cells outside = region != 0 ? colour_below(*mesh, 3 * kSpacing) : Cells{};
    const int old_slivers = count_between(*mesh, 0, 0.1);
    const double old_worst = worst_shape(*mesh);

    RegionEditor editor(*mesh, region);
    ASSERT_EQ(tfe_optim_band(editor, {.upper = 0.1, .target_factor = 1, .probability_factor = 11}, TFE_SCHED_BAND),
              kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    EXPECT_TRUE(has_cells(*mesh, outside));
    EXPECT_EQ(orphans(*mesh), 0);
    EXPECT_GE(worst_shape(*mesh), old_worst);
    // The old count covers the whole mesh, so a run on the region need only lower it, as slivers
    // outside remain. For the whole mesh, 47 slivers would have to drop below 4.
    EXPECT_LT(count_between(*mesh, 0, 0.1), region != 0 ? old_slivers : old_slivers / 10);
  }
}

TEST(TetraRemoval, InsertsAProvisionalVertexUnlessThreeCornersAreProvisional) {
  tfe_opt_schedule_t schedule = TFE_SCHED_BAND;
  schedule.operations = TFE_OPT_INSERT;
  schedule.insert_opts.quality_factor = 0;
  for (const int provisional : {2, 3}) {
    const TestMesh mesh = make_lattice({.cells = 2, .jitter = 0.1, .boundary = false});
    const Snapshot before = snapshot_of(*mesh);
    const Cells target = cells_of(*mesh, [](int t) { return t == 1; });
    // The kinds are set on the corners of tetrahedron 1, the one to be removed.
    for (int i = 0; i < provisional; ++i) mesh->vertices.set_kind(mesh->tetras.vertices[1][i], VertexKind::Provisional);

    RegionEditor editor(*mesh, 0);
    bool removed = false;
    ASSERT_EQ(editor.prepare(), kOk);
    ASSERT_EQ(tfe_optim_insert_on_edges(editor, 1, schedule, 20, removed), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    EXPECT_EQ(removed, provisional == 2);
    EXPECT_EQ(has_cells(*mesh, target), !removed);
    // Both cases end at three: two plus the inserted vertex, or three with the insertion refused.
    EXPECT_EQ(tfe_mesh_count_vertices_of_kind(*mesh, VertexKind::Provisional), 3);
    EXPECT_DOUBLE_EQ(mesh->vertices.size[mesh->vertices.count], kSpacing);
  }
}

}  // namespace
}  // namespace tfe::test
