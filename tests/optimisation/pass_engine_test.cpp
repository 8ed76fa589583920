/*
 * Drives the pass engine directly with chosen operations, then the special passes and the quality
 * report. A schedule starts as the standard one with its operation bits replaced, and a region
 * editor carries it to the mesh. Results are compared as sets of cells identified by their points,
 * since compaction may renumber the entities. Where a test looks at ids instead, it turns
 * compaction off or makes the keeping of ids part of what it checks. Some tests also read the
 * engine's messages to learn how many passes took place.
 */
#include "optimisation/pass_engine.h"

#include "kernel/mesh/stamps.h"
#include "optimisation/quality_report.h"
#include "optimisation/rough_meshes.h"
#include "optimisation/special_passes.h"

namespace tfe::test {
namespace {

tfe_opt_schedule_t schedule_with(std::uint32_t operations) {
  tfe_opt_schedule_t schedule = TFE_SCHED_STANDARD;
  schedule.operations = operations;
  return schedule;
}

// Region 0 stands for the whole mesh, while another value restricts the editor to the tetrahedra
// that carry it as their mark.
int run_passes(tfe_mesh_t& mesh, const tfe_opt_schedule_t& schedule, int passes, int region = 0) {
  RegionEditor editor(mesh, region);
  return tfe_opt_run_passes(editor, schedule, passes);
}

constexpr std::uint32_t kEverything =
    TFE_OPT_RESTAR | TFE_OPT_SWAP | TFE_OPT_FLIP | TFE_OPT_MOVE | TFE_OPT_COLLAPSE | TFE_OPT_INSERT;

TEST(Passes, EachOperationChangesTheMeshAndLeavesItValidAndNoWorse) {
  // Each case gives the expected comparison of the new vertex count with the old one. Only
  // collapse may lower it and only insertion may raise it.
  const struct {
    std::uint32_t operations;
    std::strong_ordering vertices;
  } cases[] = {
      {TFE_OPT_RESTAR, std::strong_ordering::equal},   {TFE_OPT_SWAP, std::strong_ordering::equal},
      {TFE_OPT_FLIP, std::strong_ordering::equal},     {TFE_OPT_SWAP | TFE_OPT_FLIP, std::strong_ordering::equal},
      {TFE_OPT_MOVE, std::strong_ordering::equal},     {TFE_OPT_COLLAPSE, std::strong_ordering::less},
      {TFE_OPT_INSERT, std::strong_ordering::greater},
  };
  for (const auto& [operations, vertices] : cases) {
    // The flag is simply or-ed into the operation bits, so each operation runs once with
    // compaction and once without.
    for (const std::uint32_t compaction : {0U, TFE_OPT_NO_COMPACTION}) {
      SCOPED_TRACE(operations | compaction);
      const TestMesh mesh = make_rough_lattice(5);
      const Snapshot before = snapshot_of(*mesh);
      const Cells old_cells = cells_of(*mesh);
      const double old_worst = worst_shape(*mesh);
      const int old_vertices = live_vertices(*mesh);

      ASSERT_EQ(run_passes(*mesh, schedule_with(operations | compaction), 3), kOk);
      EXPECT_TRUE(is_valid(*mesh, before));
      // At least one old cell must be gone; otherwise an operation that does nothing would pass
      // the other checks.
      EXPECT_FALSE(has_cells(*mesh, old_cells));
      EXPECT_GE(worst_shape(*mesh), old_worst);
      EXPECT_TRUE((live_vertices(*mesh) <=> old_vertices) == vertices);
      EXPECT_EQ(orphans(*mesh), 0);
      // With compaction on, no freed slot may remain among vertices or tetrahedra. Without it,
      // freed slots are allowed.
      EXPECT_TRUE(compaction != 0 || mesh->vertices.deleted + mesh->tetras.deleted == 0);
    }
  }
}

TEST(Passes, StayInTheirRegionAndKeepItWhole) {
  const TestMesh mesh = make_rough_lattice(5);
  const Snapshot before = snapshot_of(*mesh);
  const Cells old_cells = cells_of(*mesh);
  const Cells outside = colour_below(*mesh, 3 * kSpacing);

  ASSERT_EQ(run_passes(*mesh, schedule_with(kEverything), 5, kRegion), kOk);
  EXPECT_TRUE(is_valid(*mesh, before));
  EXPECT_FALSE(has_cells(*mesh, old_cells));
  // Besides leaving the outside alone, this demands that tetrahedra created inside carry the mark
  // of the region. One with another mark would turn up as an extra cell here.
  EXPECT_TRUE(cells_of(*mesh, [&](int t) { return mesh->tetras.mark[t] != kRegion; }) == outside);
}

// The three cases empty the selection in different ways: by a flag on the tetrahedra, by the
// thresholds and by the kind of the vertices. In the second, a worst shape of 0.01 gives a
// gradation of 101.
TEST(Passes, DoNothingWhereNoTetrahedronIsSelected) {
  const struct {
    const char* name;
    void (*prepare)(tfe_mesh_t&, tfe_opt_schedule_t&);
  } cases[] = {
      {"input tetrahedra",
       [](tfe_mesh_t& mesh, tfe_opt_schedule_t&) {
         for (const int t : LiveIds(mesh.tetras)) mesh.tetras.set(t, TetraFlag::Input);
       }},
      {"a gradation that takes the thresholds below the worst",
       [](tfe_mesh_t& mesh, tfe_opt_schedule_t&) { mesh.params.gradation = 1 + 1 / worst_shape(mesh); }},
      {"edges between surface vertices, of which there are none",
       [](tfe_mesh_t& mesh, tfe_opt_schedule_t& schedule) {
         // With every vertex of kind Volume, a swap restricted to surface edges finds no
         // candidate.
         for (const int v : LiveIds(mesh.vertices)) mesh.vertices.set_kind(v, VertexKind::Volume);
         schedule.operations = TFE_OPT_SWAP_SURFACE;
       }},
  };
  for (const auto& [name, prepare] : cases) {
    const TestMesh mesh = make_rough_lattice(4);
    tfe_opt_schedule_t schedule = TFE_SCHED_STANDARD;
    prepare(*mesh, schedule);
    // Taken after prepare, so that only what the passes do is compared.
    const Cells old_cells = cells_of(*mesh);
    mesh->params.verbose = kVerboseDetails;

    ASSERT_EQ(run_passes(*mesh, schedule, 5), kOk);
    EXPECT_TRUE(has_cells(*mesh, old_cells)) << name;
    // Five passes are allowed, but one in which nothing happens must be the last.
    EXPECT_EQ(times_said(mesh, "pass "), 1) << name;
    EXPECT_TRUE(mesh.said("pass 1 : restar 0 - 0  | swap 0 - 0 | move 0 - 0 | collapse 0 - 0 | insert 0 - 0\n"))
        << name;
  }
}

TEST(Passes, GiveTheSameMeshWhereverTheMarkCounterStands) {
  constexpr int kPasses = 4;
  Cells expected;
  // The second and third values start the counter six and one below the highest mark, so that it
  // runs out of room at different points of the run. Marks left from before must not be taken for
  // current ones when that happens.
  for (const int counter : {0, kHighestMark - kPasses - 2, kHighestMark - 1}) {
    const TestMesh mesh = make_rough_lattice(4);
    // The array has to exist before the run, as its counter is set by hand here.
    ASSERT_EQ(tfe_mesh_alloc_tetra_mark2(*mesh), kOk);
    mesh->tetras.mark2.counter = static_cast<std::uint8_t>(counter);
    mesh->params.verbose = kVerboseDetails;

    ASSERT_EQ(run_passes(*mesh, TFE_SCHED_STANDARD, kPasses), kOk);
    // All four passes must take place, since a run that stopped early would reach the counter's
    // limit at another point or not at all.
    EXPECT_EQ(times_said(mesh, "pass "), kPasses);
    // The run from 0 comes first and supplies the reference for the other two.
    if (counter == 0) expected = cells_of(*mesh);
    EXPECT_TRUE(cells_of(*mesh) == expected) << counter;
  }
}

TEST(Passes, KeepRequiredVerticesAndTheTetrahedraOfHybridElements) {
  const Lattice lattice{.cells = 4};
  const TestMesh mesh = make_rough_lattice(lattice.cells);
  // With four cells the indices go from 0 to 4, so (3, 3, 3) is an inner vertex that the passes
  // could otherwise move or remove.
  const int required = lattice.vertex(3, 3, 3);
  const Vec3 required_point = mesh->point(required);
  mesh->vertices.set(required, VertexFlag::Required);

  // The first cell of the lattice.
  const std::array tetras{1, 2, 3, 4, 5, 6};
  const auto at = [&](int i, int j, int k) { return lattice.vertex(i, j, k); };
  const std::array corners{at(0, 0, 0), at(1, 0, 0), at(1, 1, 0), at(0, 1, 0),
                           at(0, 0, 1), at(1, 0, 1), at(1, 1, 1), at(0, 1, 1)};
  int hexahedron = 0;
  ASSERT_EQ(tfe_complex_store_create(*mesh), kOk);
  ASSERT_EQ(tfe_complex_add(*mesh, ComplexType::Hexahedron, corners, hexahedron), kOk);
  // Ties the six tetrahedra to the element by id, which is why the run below goes without
  // compaction: ids must still mean the same afterwards.
  ASSERT_EQ(tfe_complex_set_tetras(*mesh, hexahedron, tetras), kOk);
  const double old_quality = tfe_complex_quality(*mesh, hexahedron);
  const Snapshot before = snapshot_of(*mesh);

  ASSERT_EQ(run_passes(*mesh, schedule_with(kEverything | TFE_OPT_NO_COMPACTION), 5), kOk);
  EXPECT_TRUE(is_valid(*mesh, before));
  EXPECT_EQ(mesh->point(required), required_point);
  EXPECT_FALSE(mesh->vertices.is_deleted(required));
  EXPECT_GE(tfe_complex_quality(*mesh, hexahedron), old_quality);
  for (const int t : tetras) {
    EXPECT_EQ(tfe_complex_of_tetra(*mesh, t), hexahedron);
    // The cells themselves need not be the same six, but their corners must all belong to the
    // hexahedron, so none may reach beyond it.
    for (const int v : mesh->tetras.vertices[t]) EXPECT_TRUE(tfe_complex_has_vertex(*mesh, hexahedron, v));
  }
}

TEST(SpecialPasses, TheSwapPassRemovesOnlyWhatIsNearlyFlat) {
  // The edge from 1 to 2 is 1600 long and passes the side from 3 to 4, 1000 long, at the distance
  // gap. Six times the volume between them is 1600 * 1000 * gap: 160000 for 0.1, which is nearly
  // flat, and 80 million for 50. Swapping the edge away turns three tetrahedra into two.
  for (const auto& [gap, tetras] : {std::pair{0.1, 2}, {50.0, 3}}) {
    // Three tetrahedra around an edge that passes this close to a side of its ring.
    const TestMesh mesh = make_mesh({{0, gap, -800}, {0, gap, 800}, {-500, 0, 0}, {500, 0, 0}, {0, 900, 0}},
                                    {{1, 2, 3, 4}, {1, 2, 4, 5}, {1, 2, 5, 3}});
    const Snapshot before = snapshot_of(*mesh);
    ASSERT_EQ(tfe_opt_run_swap_pass(*mesh), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    EXPECT_EQ(mesh->tetras.count, tetras);
  }
}

TEST(SpecialPasses, OnlyTheMorphingPassTouchesVerticesAndItKeepsTheirIds) {
  const struct {
    int (*run)(tfe_mesh_t&, int region);
    bool keeps_vertices;
  } cases[] = {{tfe_opt_run_extended_passes, true}, {tfe_opt_run_morphing_pass, false}};
  for (const auto& [run, keeps_vertices] : cases) {
    const TestMesh mesh = make_rough_lattice(6);
    const Snapshot before = snapshot_of(*mesh);
    const Cells old_cells = cells_of(*mesh);
    colour_below(*mesh, 4 * kSpacing);
    // Starts with a dummy entry, because vertex ids start at 1 and index the list directly.
    std::vector<Vec3> points{{}};
    for (const int v : LiveIds(mesh->vertices)) points.push_back(mesh->point(v));

    ASSERT_EQ(run(*mesh, kRegion), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    EXPECT_FALSE(has_cells(*mesh, old_cells));
    int moved = 0;
    for (int v = 1; v < std::ssize(points); ++v) {
      // Compares by id, so a renumbering would show up as movement. In the extended passes, where
      // nothing may move, that fails the test.
      moved += mesh->point(v) != points[v] ? 1 : 0;
      EXPECT_TRUE(mesh->point(v) == points[v] || !mesh->vertices.is_surface(v));
    }
    // Works both ways: the extended passes must move nothing, and the morphing pass must move
    // something.
    EXPECT_EQ(moved == 0, keeps_vertices);
  }
}

TEST(QualityReport, SummarisesItsRegion) {
  // A regular tetrahedron, and one that is flat.
  const TestMesh mesh =
      make_mesh({{1, 1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, 1, -1}, {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}},
                {{1, 2, 3, 4}, {5, 6, 7, 8}}, {.boundary = false});
  // The centroids lie at x = 0 and x = 5.5, so only the regular tetrahedron gets kRegion.
  colour_below(*mesh, 2);
  mesh->params.verbose = kVerboseQualityReport;

  tfe_optim_quality_report(*mesh, 0);
  // Region 0 takes in both tetrahedra, with qualities 1 and 0, hence the average of 0.5.
  EXPECT_TRUE(mesh.said("q min/avg/max : 0.000000e+00 / 5.000000e-01 / 1.000000e+00 \n"));
  EXPECT_TRUE(mesh.said("   h 2,3,4,5,10,100,1e3,1e4,0,-  :  1 0 0 0 | 0 | 0 | 0 | 0 | 1 || 0 \n"));
  tfe_optim_quality_report(*mesh, kRegion + 1);
  // No tetrahedron has this mark. The minimum and maximum then show as 2 and -2, outside the range
  // of real qualities, and the average is 0 rather than a division by zero.
  EXPECT_TRUE(mesh.said("q min/avg/max : 2.000000e+00 / 0.000000e+00 / -2.000000e+00 \n"));
  // The flat tetrahedron lies in the other region, so its quality of 0 must not count here.
  EXPECT_NEAR(tfe_optim_worst_quality(*mesh, kRegion), 1, 1e-6);
}

}  // namespace
}  // namespace tfe::test
