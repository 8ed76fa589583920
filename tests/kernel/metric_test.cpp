/*
 * Checks the metrics that prescribe mesh sizes along three directions, and the eigenvalue solver
 * beneath them. A metric has two forms, axes with sizes and a symmetric tensor whose eigenvalues
 * are one over the size squared; the cases convert between them, intersect two metrics and grow
 * one over a distance. Sizes come out in increasing order, so the matching eigenvalues fall.
 * Several calls use one object as input and output, which the functions have to allow.
 */
#include "kernel/geometry/metric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tfe {
namespace {

using Axes = std::array<Vec3, 3>;
using Values = std::array<double, 3>;

// Each row has length 7 before the division (4 + 9 + 36 = 49), and the rows are perpendicular, so
// these are unit axes that line up with no coordinate axis.
constexpr Axes kTilted{{Vec3{2, 3, 6} / 7, Vec3{3, -6, 2} / 7, Vec3{6, 2, -3} / 7}};

Axes random_axes(std::mt19937& random) {
  std::normal_distribution<double> normal;
  Axes axes;
  // Three random vectors may be too close to dependent to span a frame; then a new set is drawn.
  do {
    for (Vec3& v : axes) v = {normal(random), normal(random), normal(random)};
  } while (!tfe_metric_orthonormalise(axes));
  return axes;
}

tfe_metric_t metric_of(const Axes& directions, const Values& sizes) {
  tfe_metric_t m;
  tfe_metric_set_axes(m, directions, sizes);
  return m;
}

void expect_sizes(tfe_metric_t m, const Values& sizes) {
  const MetricAxes axes = tfe_metric_get_directions_sizes(m);
  // The error is relative, because sizes of very different magnitude are compared.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(axes.sizes[k] / sizes[k], 1, 1e-7) << "axis " << k;
}

TEST(Eigen, SolvesCubicsByTheirKindOfRoots) {
  Values roots{};
  // Coefficients run from the constant term up, with a leading 1 left out: x^3 - 7x^2 + 14x - 8 =
  // (x-1)(x-2)(x-4). Distinct roots are not sorted.
  EXPECT_EQ(tfe_metric_cubic_roots({-8, 14, -7}, roots), CubicRoots::Distinct);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(roots[k], (Values{2, 4, 1})[k], 1e-12);
  EXPECT_EQ(tfe_metric_cubic_roots({-4, 9, -6}, roots), CubicRoots::Double);
  EXPECT_EQ(roots, (Values{1, 1, 4}));
  EXPECT_EQ(tfe_metric_cubic_roots({-1, 3, -3}, roots), CubicRoots::Triple);
  EXPECT_EQ(roots, (Values{1, 1, 1}));
  // x^3 + x + 1 has a single real root, which a symmetric matrix cannot produce, so the solver
  // reports failure.
  EXPECT_EQ(tfe_metric_cubic_roots({1, 1, 0}, roots), CubicRoots::Failed);
}

TEST(Eigen, OrdersTheAxesOfDiagonalTensors) {
  const auto [x, y, z] = kUnitAxes;
  // The diagonal sits at indices 0, 2 and 5, so x has 2, y has 5 and z has 3, and the falling
  // order is y, z, x.
  const EigenSystem system = tfe_metric_eigen_sorted({2, 0, 5, 0, 0, 3});
  EXPECT_EQ(system.values, (Values{5, 3, 2}));
  EXPECT_EQ(system.vectors, (Axes{y, z, x}));
  EXPECT_EQ(tfe_metric_eigen_sorted({1, 0, 1, 0, 0, 1}).vectors, (Axes{y, x, z}));
  EXPECT_EQ(tfe_metric_eigen_sorted({}).values, (Values{0, 0, 0}));
  // A NaN off the diagonal must not spread: the diagonal values are returned.
  EXPECT_EQ(tfe_metric_eigen_sorted({1, std::nan(""), 1, 1, 0, 1}).values, (Values{1, 1, 1}));
}

// The singular rows at the small scale are the covariances of a finely meshed tilted plane.
TEST(Eigen, RecoversRotatedTensorsAtEveryScale) {
  std::mt19937 random(1);
  for (const Values& spectrum : {Values{9, 4, 1}, {4, 4, 1}, {4, 1, 1}, {1e8, 1e3, 1}, {3, 1, 0}, {1, 1, 0}}) {
    for (const double scale : {1e-18, 1e-7, 1.0, 1e12}) {
      for (int trial = 0; trial < 20; ++trial) {
        const Tensor tensor =
            tensor_from_weights(random_axes(random), {spectrum[0] * scale, spectrum[1] * scale, spectrum[2] * scale});
        const EigenSystem system = tfe_metric_eigen_sorted(tensor);
        const Tensor rebuilt = tensor_from_weights(system.vectors, system.values);
        // The tolerance follows the largest eigenvalue, so that one test serves scales from 1e-18
        // to 1e12.
        const double tolerance = 1e-6 * spectrum[0] * scale;
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(system.values[k], spectrum[k] * scale, tolerance);
        // The tensor is rebuilt instead of comparing vectors, since equal eigenvalues leave the
        // directions free and a vector's sign is arbitrary.
        for (int i = 0; i < 6; ++i) ASSERT_NEAR(rebuilt[i], tensor[i], tolerance) << spectrum[1] << ' ' << scale;
      }
    }
  }
}

TEST(Metric, ConvertsBetweenItsTwoForms) {
  tfe_metric_t m;
  EXPECT_TRUE(tfe_metric_is_empty(m));
  m = metric_of(kTilted, {3, 1, 2});
  EXPECT_FALSE(tfe_metric_is_empty(m));
  // Sizes 3, 1, 2 are sorted to 1, 2, 3 and the directions move with them.
  EXPECT_EQ(m.directions, (Axes{kTilted[1], kTilted[2], kTilted[0]}));
  EXPECT_DOUBLE_EQ(tfe_metric_size_along(m, kTilted[0]), 3);

  tfe_metric_t copy;
  tfe_metric_set_tensor(copy, tfe_metric_get_tensor(m));
  EXPECT_NEAR(tfe_metric_size_along(copy, kTilted[0]), 3, 1e-12);
  // The determinant is the product of the inverse squares: 1 / (1 * 4 * 9).
  EXPECT_NEAR(tensor_determinant(copy.tensor), 1.0 / 36, 1e-15);
  expect_sizes(copy, {1, 2, 3});

  tfe_metric_set_tensor(copy, {0, 0, 0.25, 0, 0, -1});
  // An entry of 0.25 means size 2; zero and negative eigenvalues set no limit and give kUnbounded.
  expect_sizes(copy, {2, kUnbounded, kUnbounded});
  EXPECT_EQ(tfe_metric_tensor_isotropic(0)[0], kUnbounded);
}

TEST(Metric, IntersectionKeepsTheDirectionsOfTheSecond) {
  tfe_metric_t a = metric_of(kUnitAxes, {4, 4, 1});
  tfe_metric_t b;
  tfe_metric_set_isotropic(b, 2);
  EXPECT_FALSE(tfe_metric_is_finer(b, a));

  tfe_metric_intersect(a, b, b);
  // Along the axes of b the smaller size wins: 1 from a along z, and 2 from b along x and y.
  EXPECT_EQ(b.sizes, (Values{1, 2, 2}));
  EXPECT_EQ(b.directions[0], kUnitAxes[2]);
  EXPECT_TRUE(tfe_metric_is_finer(b, a));
}

TEST(Metric, SimultaneousReductionTakesTheFinerSizeOnCommonAxes) {
  const std::array<Values, 3> cases[] = {
      {{{1, 5, 3}, {4, 2, 6}, {1, 2, 3}}},
      {{{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}},
      {{{1, kUnbounded, kUnbounded}, {kUnbounded, 2, 3}, {1, 2, 3}}},
  };
  for (const auto& [first, second, expected] : cases) {
    tfe_metric_t a = metric_of(kTilted, first);
    tfe_metric_t b = metric_of(kTilted, second);
    tfe_metric_intersect_simultaneous(a, b, a);
    expect_sizes(a, expected);
  }
}

TEST(Metric, SimultaneousReductionIsAsFineAsBothAndNoFinerThanTheirSum) {
  std::mt19937 random(2);
  for (int trial = 0; trial < 100; ++trial) {
    tfe_metric_t a = metric_of(random_axes(random), {1e5, 3e6, 1e8});
    tfe_metric_t b = metric_of(random_axes(random), {2e5, 4e5, 2e7});
    tfe_metric_t both;
    tfe_metric_intersect_simultaneous(a, b, both);
    for (const Vec3& v : {a.directions[0], a.directions[2], b.directions[0], b.directions[2], kTilted[0]}) {
      const double in_a = squared_metric_length(tfe_metric_get_tensor(a), v);
      const double in_b = squared_metric_length(tfe_metric_get_tensor(b), v);
      const double in_both = squared_metric_length(tfe_metric_get_tensor(both), v);
      // A finer metric measures a vector as longer. The result must reach the longer of the two
      // measures but may not exceed their sum, which bounds needless refinement; the factors leave
      // room for rounding.
      ASSERT_GE(in_both, 0.9999 * std::max(in_a, in_b));
      ASSERT_LE(in_both, 1.0001 * (in_a + in_b));
    }
  }
}

TEST(Metric, GrowsByEachRuleOfPropagation) {
  struct Case {
    decltype(&tfe_metric_grow_sizes) propagate;
    double factor;
    Values sizes;
  };
  const Case cases[] = {
      {tfe_metric_propagate_all_directions, 0.5, {3, 4, 7}},
      {tfe_metric_propagate_in_direction, 0.5, {2, 3, 5}},
      {tfe_metric_grow_sizes, 0.5, {3, 3, 5}},
      {tfe_metric_grow_sizes, -0.75, {0, 0, 2}},
  };
  for (const Case& c : cases) {
    tfe_metric_t m = metric_of(kUnitAxes, {1, 2, 5});
    // Computes the tensor beforehand, so that a tensor kept from before the growth would fail the
    // check at the end.
    tfe_metric_get_tensor(m);
    c.propagate(m, {-4, 0, 0}, 4, c.factor, m);
    EXPECT_EQ(m.sizes, c.sizes);
    EXPECT_DOUBLE_EQ(tfe_metric_get_tensor(m)[5], 1 / square(c.sizes[2]));
  }
}

// A layer's metric, 0.01 across and 1 along, carried 0.1 with the default gradation: the thin size grows by the whole
// distance up to the spacing, and shrinks by as much on the way back; sizes at the spacing, or a spacing of 0, keep the
// plain growth. A metric that an intersection made fine along every axis recovers along every axis.
TEST(Metric, ThinSizesGrowBackToTheSpacingAsFastAsTheDistance) {
  constexpr double kDistance = 0.1;
  const double g = std::log(1.05);
  struct Case {
    const char* name;
    Values from;
    double factor;
    double spacing;
    Values sizes;
  };
  const Case cases[] = {
      {"thin", {0.01, 1, 1}, g, 1, {0.11, 1 + kDistance * g, 1 + kDistance * g}},
      {"capped by the spacing", {0.01, 0.05, 1}, g, 0.08, {0.08, 0.08, 1 + kDistance * g}},
      {"no spacing", {0.01, 1, 1}, g, 0, {0.01 + kDistance * g, 1 + kDistance * g, 1 + kDistance * g}},
      {"fine along every axis", {0.01, 0.01, 0.01}, g, 1, {0.11, 0.11, 0.11}},
      {"way back", {0.2, 1, 1}, -g, 1, {0.1, 1 - kDistance * g, 1 - kDistance * g}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tfe_metric_t source = metric_of(kTilted, c.from);
    tfe_metric_t grown;
    tfe_metric_propagate_all_directions(source, {}, kDistance, c.factor, grown);
    // The order matters: grown must already hold the plain growth, which this call then corrects
    // for the thin sizes by looking at the source.
    tfe_metric_recover_thin_sizes(source, kDistance, c.factor, c.spacing, grown);
    expect_sizes(grown, c.sizes);
    // The thinnest direction must survive the growth; its sign is free, hence the absolute value.
    EXPECT_NEAR(std::abs(dot(tfe_metric_get_directions_sizes(grown).directions[0], kTilted[0])), 1, 1e-9);
  }
}

}  // namespace
}  // namespace tfe
