/*
 * Checks the length of an edge measured in the size field, where an edge as long as the local size
 * has length 1. Without a host size function the length follows from the sizes at both ends; with
 * one, points between the ends are sampled and their sizes clamped to the bounds. The sampled
 * tests run for both kinds of metric and use a shifted and scaled frame, so a mix-up of input and
 * mesh units changes the result. The clamping of metrics and the reading of host answers are also
 * tested on their own.
 */
#include "sizing/edge_length.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/geometry/metric.h"
#include "sizing/size_bounds.h"
#include "support/host_size_function.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

constexpr Vec3 kOrigin{};
constexpr Vec3 kUnitX{1, 0, 0};

double length_of(const tfe_mesh_t& mesh, const Vec3& p1, double h1, const Vec3& p2, double h2) {
  // No length is negative, so -1 shows that the call left the result unset.
  double length = -1;
  const int status =
      mesh.params.is_anisotropic()
          ? tfe_size_edge_length(mesh, p1, tfe_metric_tensor_isotropic(h1), p2, tfe_metric_tensor_isotropic(h2), length)
          : tfe_size_edge_length(mesh, p1, std::array{h1}, p2, std::array{h2}, length);
  EXPECT_EQ(status, kOk);
  return length;
}

TEST(EdgeLength, ClosedFormIsLogarithmicOnlyWhereTheSizeGrows) {
  const TestMesh mesh;
  // An edge of length 1 with size 0.25 at both ends holds 1 / 0.25 = 4 sizes.
  EXPECT_DOUBLE_EQ(length_of(*mesh, kOrigin, 0.25, kUnitX, 0.25), 4);
  // With h growing linearly from 1 to 2, the integral of 1 / h along the edge is ln 2. The reverse
  // direction below gives 0.5, which is the distance over the first size.
  EXPECT_DOUBLE_EQ(length_of(*mesh, kOrigin, 1, kUnitX, 2), std::numbers::ln2);
  EXPECT_DOUBLE_EQ(length_of(*mesh, kOrigin, 2, kUnitX, 1), 0.5);
  // Neither sizes of zero nor ends that coincide may lead to a division by zero; both give 0.
  EXPECT_EQ(length_of(*mesh, kOrigin, 0, kUnitX, 0), 0);
  EXPECT_EQ(length_of(*mesh, kOrigin, 1, kOrigin, 2), 0);
}

TEST(EdgeLength, MetricsAverageLengthsOrTensors) {
  const TestMesh mesh(MetricKind::Anisotropic);
  // The edge has length 1 in the first metric and 1 / 0.25 = 4 in the second, and the mean is 2.5.
  EXPECT_DOUBLE_EQ(length_of(*mesh, kOrigin, 1, kUnitX, 0.25), 2.5);
  // The six terms are stored as xx, xy, yy, xz, yz, zz, with the mixed ones counting twice: 1 + 2
  // + 8 + 1.5 + 1.5 + 27 = 41.
  EXPECT_DOUBLE_EQ(tfe_metric_vector_length({1, 2, 3}, {1, 0.5, 2, 0.25, 0.125, 3}), std::sqrt(41.0));
  // An infinite term counts as 0, so the mean of the squared lengths is (0 + 8) / 2 = 4.
  EXPECT_DOUBLE_EQ(tfe_metric_mean_length2(kOrigin, kUnitX, {kInfinity, 0, 1, 0, 0, 1}, {8, 0, 1, 0, 0, 1}), 4);
}

TEST(MetricClamp, AppliesTheUpperBoundsOnlyOnRequest) {
  const TestMesh mesh(MetricKind::Anisotropic);
  mesh->params.max_size = 8;
  mesh->params.anisotropic_ratio = 3;
  for (const bool upper : {true, false}) {
    tfe_metric_t metric;
    tfe_metric_set_axes(metric, kUnitAxes, {1, 4, 10});
    tfe_metric_clamp(*mesh, metric, 2, 9, upper);
    // The lower bound raises 1 to 2 in both rounds. With upper bounds, 10 falls to 6, the ratio 3
    // times that raised smallest size, which is tighter than both 9 and 8.
    EXPECT_EQ(metric.sizes, (std::array<double, 3>{2, 4, upper ? 6.0 : 10.0}));
  }
}

TEST(MetricClamp, ARatioBelowOneNeverShrinksTheSmallestSize) {
  const TestMesh mesh(MetricKind::Anisotropic);
  mesh->params.anisotropic_ratio = 0.5;
  tfe_metric_t metric;
  tfe_metric_set_axes(metric, kUnitAxes, {1, 4, 10});
  tfe_metric_clamp(*mesh, metric, 0, 0, /*apply_upper=*/true);
  // Half the smallest size would be 0.5, but the cap stops at the smallest size itself, so the
  // larger axes come down to 1 and no further.
  EXPECT_EQ(metric.sizes, (std::array<double, 3>{1, 1, 1}));
}

TEST(HostMetric, WithTermsThatAreNoNumbersIsNoOpinion) {
  const TestMesh mesh(MetricKind::Anisotropic);
  const auto answer_with = [](const double*, double* values, void* tensor) {
    std::ranges::copy(*static_cast<const Tensor*>(tensor), values);
    return 0;
  };
  for (Tensor answer : {Tensor{1, -kInfinity, 1, 0, 0, 1}, Tensor{1, 0, 1, 0, kInfinity, 1},
                        Tensor{1, 0, 1, std::nan(""), 0, 1}, Tensor{1, 0, std::nan(""), 0, 0, 1}}) {
    mesh->params.size_function = {answer_with, &answer};
    tfe_metric_t metric;
    // A useless tensor is not an error: the call succeeds and leaves an empty metric, just as when
    // the host has nothing to say.
    EXPECT_EQ(tfe_size_ask_host(*mesh, kOrigin, metric), kOk);
    EXPECT_TRUE(tfe_metric_is_empty(metric));
  }
}

class SampledLength : public testing::TestWithParam<MetricKind> {
 protected:
  SampledLength() { mesh->frame = {.offset = {100, 0, 0}, .scale = 10}; }

  // From x = 0 to x = 1 in input units, with a size of 1 in those units at the first end.
  double measure(double end_size) {
    // Sizes are scaled like coordinates. The ends lie at x = 100 and x = 110 in the mesh, and the
    // sizes 10 and 10 * end_size keep the length what it is in input units.
    return length_of(*mesh, mesh->frame.from_input(kOrigin), 10, mesh->frame.from_input(kUnitX), 10 * end_size);
  }

  TestMesh mesh{GetParam()};
};

TEST_P(SampledLength, FollowsTheHostBetweenTheEnds) {
  HostSizeFunction host(*mesh, [](const Vec3& p) { return 1 + p.x; });
  // The host's size is 1 + x, and the integral of 1 / (1 + x) from 0 to 1 is ln 2.
  EXPECT_NEAR(measure(2), std::numbers::ln2, 1e-3);
  EXPECT_EQ(host.calls, 15);

  mesh->params.metric_subsegment_level = -1;
  // A negative level turns sampling off, so the host gets no further calls and the ends alone
  // decide. Isotropic sizes average the lengths, (1 + 0.5) / 2 = 0.75; metrics average the
  // squares, (1 + 0.25) / 2 = 0.625, and take the root.
  EXPECT_DOUBLE_EQ(measure(2), mesh->params.is_anisotropic() ? std::sqrt(0.625) : 0.75);
  EXPECT_EQ(host.calls, 15);
}

// Pieces are split until they are shorter, in the size field, than the subsegment length: a shorter one asks the
// host more often and comes closer to the exact length.
TEST_P(SampledLength, AShorterSubsegmentMeasuresCloser) {
  HostSizeFunction host(*mesh, [](const Vec3& p) { return 1 + p.x; });
  const double coarse = std::abs(measure(2) - std::numbers::ln2);
  const int coarse_calls = host.calls;
  mesh->params.metric_subsegment_length = 0.01;
  const double fine = std::abs(measure(2) - std::numbers::ln2);
  // The counter runs on from the first measurement, so that part has to be subtracted.
  EXPECT_GT(host.calls - coarse_calls, 4 * coarse_calls);
  EXPECT_LT(fine, coarse / 4);
}

TEST_P(SampledLength, ClampsSamplesToTheSizeBounds) {
  const HostSizeFunction host(*mesh, [](const Vec3&) { return 1e-3; });
  mesh->params.min_size = 10;
  // The host's 0.001 is 0.01 in mesh units and is raised to the minimum of 10, the size at both
  // ends; unclamped samples would make the edge far longer than 1.
  EXPECT_NEAR(measure(1), 1, 1e-12);
}

TEST_P(SampledLength, LooksElsewhereWhenTheHostHasNoOpinion) {
  std::vector<double> asked;
  const HostSizeFunction host(*mesh, [&](const Vec3& p) {
    asked.push_back(p.x);
    return 0.0;
  });
  EXPECT_DOUBLE_EQ(measure(1), 1);
  // After the midpoint the search moves to points ever nearer the ends, second half first, and
  // then gives up and uses the end sizes. The host is asked in input units, hence 0.5 and not 105.
  EXPECT_EQ(asked, (std::vector{0.5, 0.75, 0.25, 0.875, 0.125}));
}

TEST_P(SampledLength, PassesOnTheFailureOfTheHost) {
  HostSizeFunction host(*mesh, [](const Vec3&) { return 1.0; });
  host.status = -42;
  const Tensor size = tfe_metric_tensor_isotropic(1);
  // The first term of the tensor for size 1 is 1 as well, so one array serves both as a single
  // size and as a full metric.
  const std::span<const double> values(size.data(), mesh->params.metric_width());
  double length = -1;
  EXPECT_EQ(tfe_size_edge_length(*mesh, kOrigin, values, kUnitX, values, length), -42);
  EXPECT_EQ(length, -1);
}

INSTANTIATE_TEST_SUITE_P(BothMetrics, SampledLength, testing::Values(MetricKind::Isotropic, MetricKind::Anisotropic));

}  // namespace
}  // namespace tfe::test
