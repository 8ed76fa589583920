// The optimiser on a cube embedded in a lattice: its passes over the layer of tetrahedra next to the surface, and the
// interrupt in its stages.
#include <gtest/gtest.h>

#include <numeric>

#include "support/mesh_validity.h"
#include "surface_optimisation/embedded_cube.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

using test::EmbeddedCube;

// Every side of a bad triangle is looked at, but only a side that faces a far vertex tries an armor point: a side whose
// tetrahedra reach no further than three times the triangle's longest edge is neither a success nor a failure.
TEST(VolumeLayer, TheArmorPassCountsOnlyTheSidesThatTryAPoint) {
  EmbeddedCube cube;
  tfe_mesh_t& mesh = cube.mesh;
  Owned<tfe_so_t> so = test::optimiser_on_every_triangle(mesh);
  ASSERT_NE(so, nullptr);
  // The cube's right isosceles triangles, of quality 0.72, count as bad under this bound.
  so->surface_stats.bounds[kIntermediate] = 0.8;
  mesh.params.verbose = 5;

  const int vertices = mesh.vertices.count;
  int inserted = -1;
  ASSERT_EQ(tfe_so_optimise_volume_armor(mesh, *so, inserted), kOk);
  EXPECT_EQ(inserted, 0);
  EXPECT_EQ(mesh.vertices.count, vertices);
  EXPECT_TRUE(cube.owner.said("optimise_volume_armor : 0 (0) in"));
}

// A loop ends when every class of triangles and of tetrahedra is what it was two iteration starts back, so both are
// counted whatever the run prints: a quiet run stops where a verbose one does.
TEST(SurfaceVolumeOptimiser, CountsTheTetrahedronClassesAtEveryVerbosity) {
  for (const int verbose : {0, 3, 5}) {
    SCOPED_TRACE(verbose);
    EmbeddedCube cube;
    tfe_mesh_t& mesh = cube.mesh;
    mesh.params.verbose = verbose;
    Owned<tfe_so_t> so = test::optimiser_on_every_triangle(mesh);
    ASSERT_NE(so, nullptr);
    int tetras = 0;
    for ([[maybe_unused]] const int t : LiveIds(mesh.tetras)) ++tetras;
    ASSERT_EQ(tfe_so_begin_iteration(mesh, *so), kOk);
    const std::array<int, kQualityClasses>& counts = so->volume_stats.counts;
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), tetras);
  }
}

// The stage loops have no bound of their own: every iteration start asks the host, and the first stop ends the run,
// which leaves a valid mesh.
TEST(SurfaceVolumeOptimiser, StopsAtAnyInterruptWithAValidMesh) {
  int status = kInterrupted;
  int polls_allowed = 0;
  for (; status == kInterrupted; ++polls_allowed) {
    EmbeddedCube cube;
    tfe_mesh_t& mesh = cube.mesh;
    const test::Snapshot before = test::snapshot_of(mesh);
    int polls_left = polls_allowed;
    mesh.on_interrupt = {[](int* stop, void* left) {
                           *stop = --*static_cast<int*>(left) < 0 ? 1 : 0;
                           return kOk;
                         },
                         &polls_left};

    status = tfe_so_surface_volume_optimization(mesh);
    ASSERT_EQ(status, polls_left < 0 ? kInterrupted : kOk);
    ASSERT_GE(polls_left, -1);
    ASSERT_TRUE(test::is_valid(mesh, before));
  }
  // One iteration start for each loop iteration of the stages, at the least.
  EXPECT_GT(polls_allowed, 20);
}

}  // namespace
}  // namespace tfe
