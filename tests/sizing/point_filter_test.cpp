/*
 * Checks the filter that turns down a new point lying too close to an existing vertex and answers
 * with that vertex, or 0 if the point may stay. Closeness is judged by the squared length in the
 * size field, with 0.5 as the limit, and also by a minimum edge length. The search structures are
 * set up once per mesh; vertices added later must be registered by hand. The last test compares
 * the answers with a plain loop over the vertices.
 */
#include "sizing/point_filter.h"

#include <gtest/gtest.h>

#include <random>

#include "kernel/geometry/metric.h"
#include "kernel/mesh/attributes.h"
#include "sizing/edge_length.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

TestMesh make_filtered(const Lattice& lattice) {
  TestMesh mesh = make_lattice(lattice);
  mesh->input_box = {{}, Vec3{1, 1, 1} * (lattice.cells * lattice.spacing)};
  EXPECT_EQ(tfe_volins_structures_init(*mesh), kOk);
  return mesh;
}

class PointFilter : public testing::TestWithParam<MetricKind> {
 protected:
  int too_close(const Vec3& offset, double size = 1000) {
    // Size and metric are both filled, so the same record serves either kind of mesh.
    tfe_point_size_t record{.size = size};
    tfe_metric_set_isotropic(record.metric, size);
    return tfe_volins_point_too_close(*mesh, mesh->point(centre) + offset, record);
  }

  // The vertices are 10 sizes apart, which leaves the centre as the only one that a point near it
  // can conflict with.
  const Lattice lattice{.cells = 2, .spacing = 10000, .metric = GetParam()};
  const int centre = lattice.vertex(1, 1, 1);
  TestMesh mesh = make_filtered(lattice);

  void SetUp() override {
    if (mesh->params.is_anisotropic()) tfe_mesh_set_vertex_size(*mesh, centre, tfe_metric_tensor_isotropic(1000));
  }
};

TEST_P(PointFilter, RejectsWithinTheSizeOrTheMinimumEdgeLength) {
  // (700 / 1000)² = 0.49 lies below the limit of 0.5, whereas two offsets of 501 give 0.502 and
  // pass. Their distance of about 709 is still less than the minimum of 800 set afterwards.
  EXPECT_EQ(too_close({700, 0, 0}), centre);
  EXPECT_EQ(too_close({501, 501, 0}), 0);
  mesh->params.min_edge_length = {.length = 800, .squared = square(800)};
  EXPECT_EQ(too_close({501, 501, 0}), centre);
}

TEST_P(PointFilter, AnswersTheClosestLiveVertex) {
  const int nearer = add_vertex(*mesh, mesh->point(centre) + Vec3{300, 0, 0}, VertexKind::Volume, 1000);
  // The new vertex is nearer, at 100 against 200, but it is not in the octree yet and so goes
  // unseen.
  EXPECT_EQ(too_close({200, 0, 0}), centre);
  ASSERT_EQ(tfe_volins_octree_add_vertex(*mesh, nearer), kOk);
  EXPECT_EQ(too_close({200, 0, 0}), nearer);
  EXPECT_EQ(too_close({100, 0, 0}), centre);
  // The flag alone is enough; the vertex need not be taken out of the octree.
  mesh->vertices.set(nearer, VertexFlag::Deleted);
  EXPECT_EQ(too_close({200, 0, 0}), centre);
}

TEST_P(PointFilter, InnerArmorNeverBlocks) {
  mesh->vertices.set_kind(centre, VertexKind::InnerArmor);
  ASSERT_EQ(tfe_volins_structures_init(*mesh), kOk);
  // The point lies exactly on the vertex, the closest it can be, and is still let through.
  EXPECT_EQ(too_close({}), 0);
}

INSTANTIATE_TEST_SUITE_P(BothMetrics, PointFilter, testing::Values(MetricKind::Isotropic, MetricKind::Anisotropic));

TEST(AnisotropicPointFilter, AgreesWithBruteForceUnderAStretchedMetric) {
  const TestMesh mesh = make_filtered({.cells = 5, .jitter = 0.15, .metric = MetricKind::Anisotropic});
  tfe_metric_t metric;
  tfe_metric_set_axes(metric, kUnitAxes, {200, 3000, 700});
  const Tensor tensor = tfe_metric_get_tensor(metric);
  // The vertices and the tested points share one tensor, so the plain loop need not decide whose
  // metric measures the distance.
  for (int v = 1; v <= mesh->vertices.count; ++v) tfe_mesh_set_vertex_size(*mesh, v, tensor);

  std::mt19937 random(1);
  std::uniform_real_distribution<double> coordinate(0, 5000);
  int rejected = 0;
  for (int i = 0; i < 200; ++i) {
    const Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
    int expected = 0;
    // Starting at the limit makes the loop look for the closest vertex and apply the threshold at
    // once: expected stays 0 unless some vertex falls below 0.5.
    double least = 0.5;
    for (int v = 1; v <= mesh->vertices.count; ++v) {
      const double squared = squared_metric_length(tensor, p - mesh->point(v));
      if (squared < least) std::tie(least, expected) = std::pair{squared, v};
    }
    EXPECT_EQ(tfe_volins_point_too_close(*mesh, p, metric), expected);
    rejected += expected != 0 ? 1 : 0;
  }
  // If nearly all points were accepted, or nearly all rejected, the comparison above would prove
  // little.
  EXPECT_GT(rejected, 20);
  EXPECT_LT(rejected, 180);
}

}  // namespace
}  // namespace tfe::test
