/*
 * Checks the size found for a point inside the mesh. Sizes grow from the corners of the
 * surrounding tetrahedron, and from extra vertices, with the distance times a slope, and are then
 * held within bounds; a host size function can replace the result. Further tests cover slopes and
 * bounds by domain, which come from growth constraints and must be built into a map before a
 * query, and what a vertex keeps from the query that made it. Many tests run for both kinds of
 * metric and reduce a metric to its smallest size to compare.
 */
#include "sizing/point_size.h"

#include <gtest/gtest.h>

#include "kernel/constraints/size_specification.h"
#include "kernel/geometry/metric.h"
#include "kernel/mesh/attributes.h"
#include "kernel/search/voxel_grid.h"
#include "sizing/domain_sizes.h"
#include "sizing/host_sizes.h"
#include "support/host_size_function.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

const double kSlope = std::log(kDefaultGradation);
constexpr Vec3 kCentre{};

void set_size(tfe_mesh_t& mesh, int v, double size) {
  tfe_mesh_set_vertex_size(mesh, v, mesh.params.is_anisotropic() ? tfe_metric_tensor_isotropic(size) : Tensor{size});
}

// A regular tetrahedron whose corners, of size 1, lie at this distance from the origin.
TestMesh make_tetra(double radius, MetricKind metric = MetricKind::Isotropic) {
  // A corner (a, a, a) lies at a * sqrt(3) from the origin, so this puts all four at the radius.
  const double a = radius / std::sqrt(3.0);
  TestMesh mesh = make_mesh({{a, a, a}, {a, -a, -a}, {-a, -a, a}, {-a, a, -a}}, {{1, 2, 3, 4}}, {.metric = metric});
  mesh->input_box = {{-a, -a, -a}, {a, a, a}};
  // Well above the sizes that grow here, so that the maximum plays no part unless a test lowers
  // it.
  mesh->params.max_size = 100;
  return mesh;
}

// In an anisotropic mesh, the smallest size.
double size_at(tfe_mesh_t& mesh, const Vec3& p, std::vector<int> extra = {}, double slope = kSlopeOfDomain) {
  tfe_point_size_t result;
  // Zero says that no tetrahedron is known to start from; the query writes back the one it found.
  int hint = 0;
  EXPECT_EQ(tfe_size_at_point(mesh, p, result, extra, hint, slope), kOk);
  return mesh.params.is_anisotropic() ? tfe_metric_min_size(result.metric) : result.size;
}

class PointSize : public testing::TestWithParam<MetricKind> {
 protected:
  // Rounding can make a metric seem out of reach of its source, which relaxes the slope by a tenth at a time.
  void expect_grown(double size, double start, double growth) const {
    EXPECT_GE(size, start + growth - 1e-9);
    // Ten steps of a tenth allow up to 1.1^10, about 2.59 times the expected growth. Isotropic
    // sizes get no such slack.
    EXPECT_LE(size, start + growth * (mesh->params.is_anisotropic() ? std::pow(1.1, 10) : 1) + 1e-9);
  }

  TestMesh mesh = make_tetra(0.5, GetParam());
};

TEST_P(PointSize, GrowsFromTheCornersWithinTheBounds) {
  expect_grown(size_at(*mesh, kCentre), 1, 0.5 * kSlope);
  // The explicit slope replaces that of the domain: 0.5 * 2 = 1.
  expect_grown(size_at(*mesh, kCentre, {}, 2), 1, 1);

  mesh->params.max_size = 0.9;
  EXPECT_DOUBLE_EQ(size_at(*mesh, kCentre), 0.9);
  mesh->params.min_size = 3;
  // The minimum wins when the bounds contradict each other: 3 is kept although the maximum is 0.9.
  EXPECT_DOUBLE_EQ(size_at(*mesh, kCentre), 3);
  mesh->params.max_size = 4;
  EXPECT_DOUBLE_EQ(size_at(*mesh, kCentre), 3);
}

TEST_P(PointSize, ExtraVerticesCountAsSources) {
  const int extra = add_vertex(*mesh, {0, 0, 0.6});
  set_size(*mesh, extra, 0.5);
  // The extra vertex lies 0.6 away and gives 0.5 + 0.6 * 0.5 = 0.8, below the 1.25 from the
  // corners. Vertex 1 is named as an extra although it is a corner too, which does no harm.
  expect_grown(size_at(*mesh, kCentre, {1, extra}, 0.5), 0.5, 0.3);
}

TEST_P(PointSize, ExteriorPointsGrowFasterAndEscapeTheMaximum) {
  mesh->voxel_grid = tfe_voxgrid_new(mesh->input_box, 2);
  ASSERT_EQ(tfe_voxgrid_flood_exterior(*mesh->voxel_grid), kOk);
  mesh->params.max_size = 0.5;
  // The point is still inside the input box, but the flooded grid marks it as exterior. The slope
  // becomes 0.1, and the result of about 1.05 may exceed the maximum of 0.5.
  expect_grown(size_at(*mesh, kCentre), 1, 0.5 * 0.1);
  // Moving the box away puts the point outside it, where the slope is 0.5.
  mesh->input_box = {{1, 1, 1}, {2, 2, 2}};
  expect_grown(size_at(*mesh, kCentre), 1, 0.5 * 0.5);
}

TEST_P(PointSize, TheHostDecidesUnlessTheGradationIsEnforced) {
  mesh->frame.scale = 4;
  double answer = 5;
  HostSizeFunction host(*mesh, [&](const Vec3&) { return answer; });
  // The host answers in input units: 5 * 4 = 20. The later answer of 50 would be 200 and is cut to
  // the maximum of 100.
  EXPECT_NEAR(size_at(*mesh, kCentre), 20, 1e-9);
  answer = 50;
  EXPECT_NEAR(size_at(*mesh, kCentre), 100, 1e-9);

  mesh->params.gradation_mode = GradationMode::Always;
  // The host still answers 50, but with enforced gradation the smaller size grown from the corners
  // stands.
  expect_grown(size_at(*mesh, kCentre), 1, 0.5 * kSlope);
  answer = 0.01;
  // Below the grown size the two kinds differ: a metric takes the host's 0.01 * 4 = 0.04, while an
  // isotropic mesh keeps the grown size.
  EXPECT_NEAR(size_at(*mesh, kCentre), mesh->params.is_anisotropic() ? 0.04 : 1 + 0.5 * kSlope, 1e-9);

  tfe_point_size_t result;
  int hint = 0;
  host.status = -7;
  EXPECT_EQ(tfe_size_at_point(*mesh, kCentre, result, {}, hint), -7);
}

TEST_P(PointSize, AVertexRemembersThatItsSizeCameFromTheHost) {
  const int v = add_vertex(*mesh, kCentre);
  // The order matters: the second answer, 0, means no opinion and must clear the flag that the
  // first one set on the same vertex.
  for (const double answer : {2.0, 0.0}) {
    const HostSizeFunction host(*mesh, [&](const Vec3&) { return answer; });
    tfe_point_size_t result;
    int hint = 0;
    ASSERT_EQ(tfe_size_at_point(*mesh, kCentre, result, {}, hint), kOk);
    tfe_size_set_vertex_metric(*mesh, v, result);
    EXPECT_EQ(mesh->vertices.has(v, VertexFlag::GivenSize), answer > 0);
    EXPECT_TRUE(std::ranges::equal(mesh->vertices.size_values(v), tfe_size_metric_to_values(*mesh, result)));
  }
}

TEST_P(PointSize, TheVertexFilterSeesInputUnits) {
  const Tensor values = mesh->params.is_anisotropic() ? tfe_metric_tensor_isotropic(8) : Tensor{8};
  // No filter function is set yet, so no candidate is turned down.
  EXPECT_FALSE(tfe_size_candidate_rejected(*mesh, {5, 0, 0}, values));
  mesh->frame = {.offset = {1, 0, 0}, .scale = 4};
  mesh->vertex_filter.function = [](const Vec3& p, std::span<const double> size, void*) {
    // The mesh point x = 5 is (5 - 1) / 4 = 1 in input units, and the size 8 becomes 2. A tensor
    // term is 1 / size², hence 1 / 4 in the anisotropic case.
    return p == Vec3{1, 0, 0} && size[0] == (size.size() == 1 ? 2 : 0.25);
  };
  EXPECT_TRUE(tfe_size_candidate_rejected(*mesh, {5, 0, 0}, values));
  EXPECT_FALSE(tfe_size_candidate_rejected(*mesh, {9, 0, 0}, values));
}

INSTANTIATE_TEST_SUITE_P(BothMetrics, PointSize, testing::Values(MetricKind::Isotropic, MetricKind::Anisotropic));

TEST(IsotropicPointSize, ContradictingSourcesSteepenTheSlope) {
  const TestMesh mesh = make_tetra(0.1);
  mesh->vertices.size[3] = mesh->vertices.size[4] = 10;
  // All corners lie 0.1 away, two with size 1 and two with size 10. At a slope s they agree once 1
  // + 0.1 s = 10 - 0.1 s, so s = 45 and the size is 5.5.
  EXPECT_NEAR(size_at(*mesh, kCentre), 5.5, 1e-12);
}

TEST(AnisotropicPointSize, KeepsTheStretchOfItsSources) {
  const TestMesh mesh = make_tetra(0.5, MetricKind::Anisotropic);
  for (int v = 1; v <= 4; ++v) tfe_mesh_set_vertex_size(*mesh, v, tfe_metric_from_directions(kUnitAxes, {9, 1, 3}));
  tfe_point_size_t result;
  int hint = 0;
  ASSERT_EQ(tfe_size_at_point(*mesh, kCentre, result, {}, hint), kOk);
  EXPECT_EQ(hint, 1);
  // Growth adds the same length on each axis, about 0.05 or less here; a common factor would have
  // moved the 9 much further than the 1.
  EXPECT_NEAR(tfe_metric_size_along(result.metric, {1, 0, 0}), 9.05, 0.03);
  EXPECT_NEAR(tfe_metric_size_along(result.metric, {0, 1, 0}), 1.05, 0.03);
}

// Two tetrahedra, each a domain of its own, on either side of the triangle that stems from input triangle 7.
class DomainSizes : public testing::Test {
 protected:
  static constexpr int kAbove = 1;
  static constexpr int kBelow = 2;

  DomainSizes() {
    // Constraints name input triangles, and this reference is what leads from input triangle 7 to
    // the mesh triangle between the domains.
    mesh->triangles.reference[add_triangle(*mesh, {1, 2, 3})] = 7;
    mesh->domains.emplace();
    EXPECT_EQ(mesh->tetras.domain.assign(mesh->tetras.capacity, 0), kOk);
    for (const int t : {kAbove, kBelow}) {
      // The tags 10 and 20 differ from the domain numbers 1 and 2, so confusing the two would
      // show.
      EXPECT_EQ(mesh->domains->push({.tag = 10 * t, .children = {}}), kOk);
      mesh->tetras.domain[t] = t;
    }
    mesh->frame.scale = 10;
    mesh->params.max_size = 50;
    mesh->params.size_specification = &specification;
  }

  void constrain(int triangle, int side, const GrowthBounds& growth) {
    const ConstraintLocation location{.kind = LocationKind::LegacyDomain, .element = triangle, .side = side};
    EXPECT_EQ(specification.constraints.push({.location = location, .layers = {}, .growth = growth}), kOk);
  }

  SizeSpecification specification;
  // The second tetrahedron lists 3 before 2 because its apex lies below the triangle; this gives
  // both the same orientation.
  TestMesh mesh = make_mesh({{0, 0, 0}, {9, 0, 0}, {0, 9, 0}, {0, 0, 9}, {0, 0, -9}}, {{1, 2, 3, 4}, {1, 3, 2, 5}});
};

TEST_F(DomainSizes, TheTightestConstraintsBoundTheirOwnDomain) {
  constrain(7, -1, {.gradation = 2, .min_size = 0.1, .max_size = 2});
  constrain(7, -1, {.gradation = 3, .min_size = 0.3, .max_size = 1});
  // No mesh triangle stems from input triangle 8, so this must have no effect. Otherwise its
  // minimum of 0.5, which is 5 in mesh units, would raise the size checked above the triangle.
  constrain(8, 1, {.gradation = 3, .min_size = 0.5, .max_size = 0.5});
  ASSERT_EQ(tfe_mesh_build_domain_size_map(*mesh), kOk);
  EXPECT_EQ(tfe_domsize_count(*mesh), 2);

  const SizeBounds below = tfe_size_bounds_in(*mesh, kBelow);
  // The smallest gradation, the largest minimum and the smallest maximum win, each chosen on its
  // own: ln 2, 0.3 * 10 = 3 and 1 * 10 = 10.
  EXPECT_EQ(std::tuple(below.slope, below.min, below.max), std::tuple(std::log(2.0), 3.0, 10.0));
  // Growth from the origin gives 1 + sqrt(3) * ln 2, about 2.2, which the domain's minimum raises
  // to 3.
  EXPECT_DOUBLE_EQ(size_at(*mesh, {1, 1, -1}), 3);
  EXPECT_DOUBLE_EQ(size_at(*mesh, {1, 1, 1}), 1 + std::sqrt(3.0) * kSlope);
}

TEST_F(DomainSizes, AConstraintWithoutMaximumKeepsThatOfTheRun) {
  constrain(7, 1, {.gradation = 0, .min_size = 0, .max_size = 0});
  ASSERT_EQ(tfe_mesh_build_domain_size_map(*mesh), kOk);
  EXPECT_EQ(tfe_size_bounds_in(*mesh, kAbove).max, 50);
  // The slope is the logarithm of the gradation, and for 0 that is minus infinity. The query must
  // turn it into no growth, so the size stays 1 rather than falling.
  EXPECT_EQ(tfe_size_bounds_in(*mesh, kAbove).slope, -kInfinity);
  EXPECT_DOUBLE_EQ(size_at(*mesh, {1, 1, 1}), 1);
}

// Beyond boundary layers a size query also tells the spacing that thin sizes grow back to. A record used again for a
// point that the host sizes keeps none from the point before, and the vertex made there remembers none.
TEST(AnisotropicPointSize, ASpacingComesOnlyFromTheQueryThatGaveIt) {
  const TestMesh mesh = make_tetra(0.5, MetricKind::Anisotropic);
  mesh->thin_sizes.on = true;
  ASSERT_EQ(mesh->thin_sizes.spacing.resize(mesh->vertices.count), kOk);
  for (int v = 1; v <= 4; ++v) mesh->thin_sizes.spacing[v] = 2;
  tfe_point_size_t result;
  int hint = 0;
  ASSERT_EQ(tfe_size_at_point(*mesh, kCentre, result, {}, hint), kOk);
  // The spacing grows from the corners like a size does: 2 plus the distance 0.5 times the slope.
  EXPECT_NEAR(result.spacing, 2 + 0.5 * kSlope, 1e-9);

  const HostSizeFunction host(*mesh, [](const Vec3&) { return 1.0; });
  // The same record goes in again, still holding the spacing of the first query, which has to be
  // reset although the host now supplies the size.
  ASSERT_EQ(tfe_size_at_point(*mesh, kCentre, result, {}, hint), kOk);
  EXPECT_EQ(result.spacing, 0);
  const int v = add_vertex(*mesh, kCentre);
  tfe_size_set_vertex_metric(*mesh, v, result);
  // The array was sized before this vertex was added, so not reaching it counts as having no
  // spacing too.
  EXPECT_FALSE(mesh->thin_sizes.spacing.covers(v) && mesh->thin_sizes.spacing[v] > 0);
}
}  // namespace
}  // namespace tfe::test
