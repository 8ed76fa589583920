/*
 * Runs the whole optimiser over a mesh or one region of it and compares the mesh before and after.
 * Most tests build a lattice, take a snapshot, set parameters, run, and then ask the helpers
 * whether the mesh is still valid against that snapshot. The rough lattices come from a constant
 * random seed, so runs inside a loop start from equal meshes and their results can be compared.
 * The last two tests cut runs short by an interrupt or a failed allocation and still demand a
 * valid mesh.
 */
#include "optimisation/optimiser.h"

#include "kernel/mesh/entities.h"
#include "kernel/mesh/messages.h"
#include "kernel/quality/tetra_measures.h"
#include "optimisation/area_optimisation.h"
#include "optimisation/rough_meshes.h"
#include "support/failing_allocator.h"

namespace tfe::test {
namespace {

using enum OptimisationLevel;

// The levels must stay in ascending order, because each result is compared with that of the level
// before.
TEST(Optimiser, EachLevelLiftsTheWorstShapeFurther) {
  double previous = 0;
  for (const OptimisationLevel level : {None, Minimal, Light, Standard, Strong}) {
    SCOPED_TRACE(static_cast<int>(level));
    const TestMesh mesh = make_rough_lattice(5);
    const Snapshot before = snapshot_of(*mesh);
    const int old_vertices = live_vertices(*mesh);
    mesh->params.optimisation_level = level;

    ASSERT_EQ(tfe_opt_run(*mesh), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    EXPECT_TRUE(holds_its_surface(*mesh));
    EXPECT_EQ(orphans(*mesh), 0);
    EXPECT_EQ(tfe_mesh_count_vertices_of_kind(*mesh, VertexKind::Provisional), 0);
    // None and Minimal may not change the number of vertices; from Light on it is free to change.
    EXPECT_TRUE(level > Minimal || live_vertices(*mesh) == old_vertices);
    // Equal is enough from one level to the next. The strict demand comes after the loop, where
    // Strong must pass 0.3.
    EXPECT_GE(worst_shape(*mesh), previous);
    previous = worst_shape(*mesh);
  }
  EXPECT_GT(previous, 0.3);
}

TEST(Optimiser, AnAnisotropicRunMayEndOnThePlainShape) {
  std::array<double, 2> worst{};
  for (const bool plain : {false, true}) {
    const TestMesh mesh = make_rough_lattice(4, MetricKind::Anisotropic);
    const Snapshot before = snapshot_of(*mesh);
    tfe_mesh_free_vertex_metric_objects(*mesh);
    // Dividing one component of each tensor makes the metric disagree with ordinary shape, so that
    // the two runs have different goals. Both results are then measured by worst_shape, which
    // ignores the metric.
    for (const int v : LiveIds(mesh->vertices)) mesh->vertices.tensor[v][0] /= 9;
    mesh->params.optimisation_ignore_metric_for_element_shape = plain;

    ASSERT_EQ(tfe_opt_run(*mesh), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    // Holds for the plain run too: whatever measure it worked with, the anisotropic one must be in
    // place afterwards.
    EXPECT_EQ(mesh->quality.tetra, &tfe_quality_tetra_aniso);
    worst[plain ? 1 : 0] = worst_shape(*mesh);
  }
  EXPECT_GT(worst[1], worst[0]);
}

// In surface connectivity the edges of its triangles are no mesh edges.
TEST(Optimiser, KeepsAWallInsideTheMesh) {
  const TestMesh mesh = make_lattice({.cells = 4, .jitter = 0.19});
  // Four cells make five vertices along a side, and ids start at 1. The test therefore picks ids
  // 3, 8, 13 and so on, the middle one of each five.
  const auto in_wall = [](int v) { return (v - 1) % 5 == 2; };
  for (const int t : LiveIds(mesh->tetras)) {
    for (int face = 0; face < 4; ++face) {
      const Triangle corners = outward_face(mesh->tetras.vertices[t], face);
      // An inner face is met from both its tetrahedra, and only the one with the lower id adds the
      // triangle. A face without a neighbour has 0 there, so t < 0 fails and nothing is added.
      if (std::ranges::all_of(corners, in_wall) && t < mesh->tetras.neighbours[t][face]) add_triangle(*mesh, corners);
    }
  }
  const Snapshot before = snapshot_of(*mesh);
  mesh->params.optimisation_level = Strong;

  ASSERT_EQ(tfe_opt_run(*mesh), kOk);
  EXPECT_TRUE(is_valid(*mesh, before));
  EXPECT_TRUE(holds_its_surface(*mesh));
}

TEST(Optimiser, AnAdaptationLeavesTheExcludedTetrahedraAlone) {
  const TestMesh mesh = make_rough_lattice(5);
  const Snapshot before = snapshot_of(*mesh);
  const Cells old_cells = cells_of(*mesh);
  const Cells excluded = colour_below(*mesh, 3 * kSpacing);
  for (const int t : LiveIds(mesh->tetras)) mesh->tetras.set(t, TetraFlag::Excluded, mesh->tetras.mark[t] != kRegion);
  // The marks served only to choose the tetrahedra. Once they are released, the Excluded flags
  // alone tell the run what to leave.
  mesh->tetras.mark.release();
  mesh->params.adaptation = true;

  ASSERT_EQ(tfe_opt_run(*mesh), kOk);
  EXPECT_TRUE(is_valid(*mesh, before));
  EXPECT_FALSE(has_cells(*mesh, old_cells));
  // Equality works both ways: no excluded tetrahedron was changed or lost its flag, and no new one
  // gained it.
  EXPECT_TRUE(cells_of(*mesh, [&](int t) { return mesh->tetras.is_excluded(t); }) == excluded);
}

TEST(Optimiser, AnAreaIsOptimisedInFullWhateverTheLevel) {
  const TestMesh mesh = make_rough_lattice(5);
  const Snapshot before = snapshot_of(*mesh);
  const Cells outside = colour_below(*mesh, 3 * kSpacing);
  // Captures the mesh by reference, so each call counts afresh the tetrahedra of the region with a
  // shape below 0.1.
  const auto slivers = [&] {
    return cells_of(*mesh, [&](int t) { return mesh->tetras.mark[t] == kRegion && shape_of(*mesh, t) < 0.1; }).size();
  };
  const std::size_t old_slivers = slivers();
  mesh->params.optimisation_level = None;
  mesh->params.generate_volume_vertices = false;

  ASSERT_EQ(tfe_opt_run_area(*mesh, kRegion), kOk);
  EXPECT_TRUE(is_valid(*mesh, before));
  EXPECT_TRUE(has_cells(*mesh, outside));
  EXPECT_LT(slivers(), old_slivers / 2);
  // Proves that cavities were committed although the level is None and volume vertices are turned
  // off.
  EXPECT_GT(mesh->counters.cavity_commits.successes, 0);
  EXPECT_EQ(tfe_mesh_count_vertices_of_kind(*mesh, VertexKind::Provisional), 0);
}

TEST(Optimiser, TheBuiltInMeasuresAreBackAfterTheHostsCallback) {
  // The unary plus turns both the function and the lambda into plain function pointers, which
  // gives the list a single element type.
  for (const auto run : {+tfe_opt_run, +[](tfe_mesh_t& mesh) { return tfe_opt_run_area(mesh, 0); }}) {
    const TestMesh mesh = make_rough_lattice(3);
    int calls = 0;
    mesh->params.tetra_quality = {
        [](const double*, const double*, const double*, const double*, const double*, double, void* data) {
          ++*static_cast<int*>(data);
          return 1.0;
        },
        &calls};

    ASSERT_EQ(run(*mesh), kOk);
    EXPECT_GT(calls, 0);
    // The callback rates everything 1.0, so a value of its own left in the cache would differ from
    // the fresh built-in measure.
    EXPECT_EQ(tfe_quality_tet_cached(*mesh, 1), shape_of(*mesh, 1));
  }
}

TEST(Optimiser, StopsAtAnyInterruptWithAValidMesh) {
  int status = kInterrupted;
  int polls_allowed = 0;
  // Each round takes a new mesh and allows three more polls, until a run gets to its end
  // uninterrupted.
  for (; status == kInterrupted; polls_allowed += 3) {
    const TestMesh mesh = make_rough_lattice(3);
    const Snapshot before = snapshot_of(*mesh);
    int polls_left = polls_allowed;
    mesh->on_interrupt = {[](int* stop, void* left) {
                            *stop = --*static_cast<int*>(left) < 0 ? 1 : 0;
                            return kOk;
                          },
                          &polls_left};

    status = tfe_opt_run(*mesh);
    ASSERT_EQ(status, polls_left < 0 ? kInterrupted : kOk);
    // The callback goes below zero on the poll that says stop. A value of -2 would mean that the
    // run polled again after being told to stop.
    ASSERT_GE(polls_left, -1);
    ASSERT_TRUE(is_valid(*mesh, before));
  }
  // The increment also follows the last round, so 33 here means that 30 polls sufficed and 27 did
  // not.
  EXPECT_GT(polls_allowed, 30);
}

TEST(Optimiser, AnyAllocationMayFail) {
  // Fails the first allocation, then the second and so on. The loop ends at the first n that the
  // run never reaches.
  for (int n = 1;; ++n) {
    const TestMesh mesh = make_rough_lattice(3);
    const Snapshot before = snapshot_of(*mesh);
    mesh->params.split_overconstrained_edges = true;
    mesh->params.optimisation_level = Light;

    const FailingAllocation failing(n);
    const int status = tfe_opt_run(*mesh);
    // A run may also get over a failed allocation and return kOk, but kNoMemory without a failure
    // is an error.
    ASSERT_TRUE(status == kOk || (status == kNoMemory && failing.happened())) << n;
    ASSERT_TRUE(is_valid(*mesh, before)) << n;
    ASSERT_EQ(orphans(*mesh), 0) << n;
    if (!failing.happened()) break;
  }
}

}  // namespace
}  // namespace tfe::test
