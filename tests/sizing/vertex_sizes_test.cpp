/*
 * Checks how vertices without a size get one and how sizes are smoothed to the gradation. Missing
 * sizes spread from vertices that have one, in a lattice whose boundary is sized and whose inside
 * is empty or preset; a host size function may supply them instead. Zone completion does the same
 * for metrics, starting from a single vertex. Smoothing works on a field that is already complete,
 * so its tests preset the sizes inside. Some tests read the mesh's messages to see how much work
 * was done.
 */
#include "sizing/vertex_sizes.h"

#include <gtest/gtest.h>

#include "kernel/geometry/metric.h"
#include "kernel/mesh/attributes.h"
#include "sizing/size_smoothing.h"
#include "support/host_size_function.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

const double kSlope = std::log(kDefaultGradation);
constexpr double kSpacing = 1000;
constexpr double kMaxSize = 5000;

// A lattice of size kSpacing on its boundary, and of the given size inside, where 0 is none.
struct SizedLattice {
  SizedLattice(int cells, double inner_size, MetricKind metric = MetricKind::Isotropic)
      : lattice{.cells = cells, .metric = metric}, mesh(make_lattice(lattice)) {
    mesh->input_box = {{}, Vec3{1, 1, 1} * (cells * kSpacing)};
    mesh->params.max_size = kMaxSize;
    mesh->params.verbose = 10;
    for (int v = 1; v <= mesh->vertices.count; ++v) {
      // Surface vertices keep the size that the lattice gave them, which is the source the others
      // grow from.
      if (!mesh->vertices.is_surface(v)) set_size(v, inner_size);
    }
  }

  void set_size(int v, double size) const {
    // The tensor of a size holds 1 / size², which has no value for 0. A missing size is therefore
    // written as zeros in either kind of mesh.
    const bool as_metric = mesh->params.is_anisotropic() && size > 0;
    tfe_mesh_set_vertex_size(*mesh, v, as_metric ? tfe_metric_tensor_isotropic(size) : Tensor{size});
  }

  double size(int v) const {
    return mesh->params.is_anisotropic() ? tfe_metric_min_size(mesh->vertices.metric[v]) : mesh->vertices.size[v];
  }

  int centre() const { return lattice.vertex(lattice.cells / 2, lattice.cells / 2, lattice.cells / 2); }

  Lattice lattice;
  TestMesh mesh;
};

class VertexSizes : public testing::TestWithParam<MetricKind> {};

TEST_P(VertexSizes, GrowInwardsFromTheBoundary) {
  const SizedLattice box(4, 0, GetParam());
  ASSERT_EQ(tfe_size_compute_vertices(*box.mesh), kOk);
  // Four cells make five vertices along an edge, of which three lie inside: 3 * 3 * 3 = 27.
  EXPECT_TRUE(box.mesh.said("Vertices without size : 27\n"));
  EXPECT_NEAR(box.size(1), kSpacing, 1e-9);
  for (const auto& [v, depth] : {std::pair{box.lattice.vertex(1, 1, 1), 1}, std::pair{box.centre(), 2}}) {
    EXPECT_GE(box.size(v), kSpacing * (1 + depth * kSlope) - 1e-9);
    // Relaxing the slope ten times by a tenth gives 1.1^10, about 2.59, so 2.6 bounds the growth
    // for both kinds of metric.
    EXPECT_LE(box.size(v), kSpacing * (1 + depth * kSlope * 2.6));
  }
}

TEST_P(VertexSizes, FallBackOnTheMaximumSize) {
  const SizedLattice box(2, 0, GetParam());
  // Clearing the boundary too leaves nothing to grow from, and the maximum is all that remains.
  for (int v = 1; v <= box.mesh->vertices.count; ++v) box.set_size(v, 0);
  ASSERT_EQ(tfe_size_compute_vertices(*box.mesh), kOk);
  for (int v = 1; v <= box.mesh->vertices.count; ++v) EXPECT_NEAR(box.size(v), kMaxSize, 1e-6);
}

TEST_P(VertexSizes, TheHostIsFinalUnlessTheGradationIsEnforced) {
  const SizedLattice box(2, 0, GetParam());
  HostSizeFunction host(*box.mesh, [](const Vec3&) { return 2 * kMaxSize; });
  ASSERT_EQ(tfe_size_compute_vertices(*box.mesh), kOk);
  // The answer is cut to the maximum but not graded: the centre gets 5000 although the boundary,
  // one spacing away, has 1000.
  EXPECT_NEAR(box.size(box.centre()), kMaxSize, 1e-6);

  // The centre has a size from the run before, so it is emptied to give the next run something to
  // compute.
  box.set_size(box.centre(), 0);
  box.mesh->params.gradation_mode = GradationMode::Always;
  ASSERT_EQ(tfe_size_compute_vertices(*box.mesh), kOk);
  EXPECT_LT(box.size(box.centre()), kSpacing * (1 + 2.6 * kSlope));

  box.set_size(box.centre(), 0);
  host.status = -9;
  EXPECT_EQ(tfe_size_compute_vertices(*box.mesh), -9);
}

INSTANTIATE_TEST_SUITE_P(BothMetrics, VertexSizes, testing::Values(MetricKind::Isotropic, MetricKind::Anisotropic));

TEST(IsotropicVertexSizes, ContradictingNeighboursRelaxTheSlope) {
  const TestMesh mesh = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 2, 3, 4}}, {.size = 0});
  mesh->vertices.size[2] = 1;
  mesh->vertices.size[3] = 10;
  ASSERT_EQ(tfe_size_compute_iso(*mesh), kOk);
  // Vertex 1 lies at distance 1 from the sizes 1 and 10, which agree only once the slope s
  // satisfies 1 + s >= 10 - s, so at least 4.5. The slope rises by a tenth at a time, 48 times, to
  // get there.
  EXPECT_NEAR(mesh->vertices.size[1], 1 + kSlope * std::pow(1.1, 48), 1e-9);
}

TEST(ZoneCompletion, SpreadsMetricsFromTheCentreOutwards) {
  const SizedLattice box(4, 0, MetricKind::Anisotropic);
  tfe_mesh_t& mesh = *box.mesh;
  for (int v = 1; v <= mesh.vertices.count; ++v) box.set_size(v, 0);
  // The only source left, with a thin axis that shows whether its stretch survives the spreading.
  tfe_mesh_set_vertex_size(mesh, box.centre(), tfe_metric_from_directions(kUnitAxes, {10, 1000, 1000}));

  ASSERT_EQ(tfe_size_complete_aniso_by_zone(mesh), kOk);
  // Zones in which nothing was completed report 0; the first message that does not end that way is
  // the one of interest.
  const auto first_progress = std::ranges::find_if(
      box.mesh.messages(), [](const HostMessage& message) { return !message.text.ends_with(" : 0\n"); });
  ASSERT_NE(first_progress, box.mesh.messages().end());
  EXPECT_TRUE(first_progress->text.starts_with("Missing aniso sizes completed at zone 10 with 3 missing nodes"));
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    ASSERT_FALSE(tfe_metric_is_empty(mesh.vertices.metric[v]));
    const double way = distance(mesh.point(v), mesh.point(box.centre()));
    // Sizes travel from vertex to vertex, and such a path is never shorter than the straight line,
    // so the straight line gives the lower bound.
    EXPECT_GE(box.size(v), 10 + way * kSlope - 1e-6);
    // The axes grow by equal amounts, so the difference of 1000 - 10 = 990 is the same at all
    // distances.
    EXPECT_NEAR(tfe_metric_max_size(mesh.vertices.metric[v]) - box.size(v), 990, 1e-6);
  }
}

TEST(SizeSmoothing, LeavesAGradedFieldAlone) {
  const SizedLattice box(4, 1.1 * kSpacing);
  ASSERT_EQ(tfe_size_smooth_gradation(*box.mesh, 0), kOk);
  // A step from 1000 to 1100 over one spacing does not count as too steep.
  EXPECT_TRUE(box.mesh.said("Modified 0 sizes in 1 iterations"));
}

TEST(SizeSmoothing, LowersAPeakToTheGradation) {
  const SizedLattice box(4, kSpacing);
  box.set_size(box.centre(), 3 * kSpacing);
  ASSERT_EQ(tfe_size_smooth_gradation(*box.mesh, 0), kOk);
  for (int v = 1; v <= box.mesh->vertices.count; ++v) {
    // The peak of 3000 drops to what its neighbours of 1000 allow over one spacing, and the
    // neighbours themselves are not raised.
    EXPECT_DOUBLE_EQ(box.size(v), kSpacing * (v == box.centre() ? 1 + kSlope : 1));
  }
}

TEST(SizeSmoothing, WhichSizesMayChange) {
  struct Case {
    const char* name;
    double size;
    void (*arrange)(tfe_mesh_t& mesh, int centre);
    // Whether the centre ends at the size its neighbours allow, which lies above a preset 100 and
    // below a preset 3000; otherwise it must keep the preset size.
    bool changes;
  };
  const Case cases[] = {
      {"a low size", 100, [](tfe_mesh_t&, int) {}, false},
      {"a low size beside a given one", 100, [](tfe_mesh_t& m, int) { m.vertices.set(1, VertexFlag::GivenSize); },
       true},
      {"a given size", 3000, [](tfe_mesh_t& m, int v) { m.vertices.set(v, VertexFlag::GivenSize); }, false},
      {"a given size under enforced gradation", 3000,
       [](tfe_mesh_t& m, int v) {
         m.vertices.set(v, VertexFlag::GivenSize);
         m.params.gradation_mode = GradationMode::Always;
       },
       true},
      {"a surface vertex", 3000, [](tfe_mesh_t& m, int v) { m.vertices.set_kind(v, VertexKind::Surface); }, false},
      {"an input vertex among input tetrahedra", 3000,
       [](tfe_mesh_t& m, int v) {
         m.vertices.set(v, VertexFlag::Input);
         for (int t = 1; t <= m.tetras.count; ++t) m.tetras.set(t, TetraFlag::Input);
       },
       false},
  };
  for (const Case& c : cases) {
    // Two cells leave a single vertex inside, so the centre is the only one with the preset size.
    const SizedLattice box(2, c.size);
    c.arrange(*box.mesh, box.centre());
    ASSERT_EQ(tfe_size_smooth_gradation(*box.mesh, 0), kOk);
    // A low size is left as it is, and does not pull the surface down either, unless a neighbour's
    // size was given; then 100 is raised to the graded size.
    EXPECT_DOUBLE_EQ(box.size(box.centre()), c.changes ? kSpacing * (1 + kSlope) : c.size) << c.name;
  }
}

}  // namespace
}  // namespace tfe::test
