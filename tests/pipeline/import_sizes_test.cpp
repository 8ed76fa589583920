/*
 * Imports small surfaces and volumes and checks the size or metric that each point is given, from
 * its edges, the host's callbacks, the bounds and the gap to a facing sheet. Settings and
 * callbacks have to be in place before Root::import runs. For a surface the results are read from
 * pending() in input units; for a volume they are in the mesh's vertices and have to be divided by
 * the frame's scale.
 */
#include <cmath>
#include <numbers>

#include "input_fixtures.h"
#include "kernel/geometry/tensor.h"

namespace tfe::test {
namespace {

using std::numbers::sqrt2;
using std::numbers::sqrt3;

constexpr double kTolerance = 1e-9;

// The factor is a squared size: a term of 1/4 along a unit axis gives 4, and so a size of 2.
double size_along(const Tensor& metric, const Vec3& axis) { return std::sqrt(tfe_metric_length_factor(axis, metric)); }

// The corner surface, with a fifth point that no element uses.
Input corner_and_loose_point() {
  Input input = corner_surface();
  input.points.push_back({0.1, 0.1, 0.1});
  return input;
}

// The corner, cut into four tetrahedra round a fifth vertex.
Input corner_volume() {
  Input input = corner_surface();
  input.points.push_back({0.25, 0.25, 0.25});
  // Joins the new point, number 5, to each triangle of the surface.
  for (const Input::Element& f : input.triangles) {
    input.tetrahedra.push_back({{5, f.vertices[0], f.vertices[1], f.vertices[2]}, 1});
  }
  return input;
}

// Two sheets of 2 x 2 squares with sides of 2. The lower one lies in z = 0, and has its middle at point 5. The upper
// one passes over that at a height of 1.
Input two_sheets(double slope = 0) {
  Input input;
  for (const int sheet : {0, 1}) {
    for (const double y : {-2, 0, 2}) {
      // Points run along x first, 1 to 9 below and 10 to 18 above. The slope tilts the upper sheet
      // but keeps its height of 1 over point 5.
      for (const double x : {-2, 0, 2}) input.points.push_back({x, y, sheet * (1 + slope * x)});
    }
    for (const int corner : {1, 2, 4, 5}) {
      // The lower left corner of a square. For corner 5 of the upper sheet v is 14, and the
      // triangles are 14, 15, 18 and 14, 18, 17.
      const int v = 9 * sheet + corner;
      input.triangles.push_back({{v, v + 1, v + 4}});
      input.triangles.push_back({{v, v + 4, v + 3}});
    }
  }
  return input;
}

TEST(ImportSizes, LengthsBecomeAbsoluteAndBoundTheSizes) {
  struct Case {
    Settings settings;
    double min_size;
    double max_size;
  };
  const double diagonal = 100 * sqrt3;
  // The suffix r multiplies by the diagonal of the box. Edge lengths bound the sizes with one
  // percent to spare, 2 * 1.01 = 2.02 and 10 * 0.99 = 9.9, and the tighter bound wins: 5 is below
  // 9.9 and 3 is above 2.02.
  const Case cases[] = {
      {{}, 0, diagonal},
      {{{"min_size", "0.01r"}, {"max_size", "0.1r"}}, 0.01 * diagonal, 0.1 * diagonal},
      {{{"max_size", "20"}, {"max_edge_length", "10"}, {"min_edge_length", "2"}}, 2.02, 9.9},
      {{{"max_size", "5"}, {"max_edge_length", "10"}, {"min_size", "3"}, {"min_edge_length", "2"}}, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Root root(corner_surface(100), c.settings);
    root.host.set({{"wrap_gap_size", "4"}, {"max_surface_edge_length", "0.5r"}});
    ASSERT_EQ(root.import(), kOk);
    const MeshParameters& params = root.mesh().params;
    const double scale = root.mesh().frame.scale;
    EXPECT_DOUBLE_EQ(params.min_size / scale, c.min_size);
    EXPECT_DOUBLE_EQ(params.max_size / scale, c.max_size);
    // This limit is kept as a square, so the scale enters it squared too.
    EXPECT_DOUBLE_EQ(params.max_surface_edge_length.squared, square(0.5 * diagonal * scale));
    EXPECT_EQ(params.wrap.gap_size, 4 * scale);
  }
}

TEST(ImportSizes, APointTakesTheMeanLengthOfItsEdgesOrTheHostsSize) {
  // Only the answers for the ids 2 and 5 are worth anything.
  const auto host = [](int id, double* size, void*) {
    *size = std::array{-1.0, 7.0, std::nan(""), 7.0, 0.25}[id - 1];
    return id == 4 ? -1 : 0;
  };
  // A point at the end of an axis has one edge of 1 and two of sqrt2, about 1.276 on average.
  const double w = (1 + 2 * sqrt2) / 3;
  struct Case {
    Settings settings;
    bool with_host;
    std::array<double, 5> sizes;
  };
  // The loose point has no edges and starts at 0. Where the bounds cross, the minimum wins. With
  // "without_size" a valid host size replaces the mean, but with "always" point 2 keeps the
  // smaller of 7 and w.
  const Case cases[] = {
      {{}, false, {1, w, w, w, 0}},
      {{{"min_size", "1.1"}, {"max_size", "1.2"}}, false, {1.1, 1.2, 1.2, 1.2, 1.1}},
      {{{"min_size", "3"}, {"max_size", "2"}}, false, {3, 3, 3, 3, 3}},
      {{{"gradation_mode", "without_size"}}, true, {1, 7, w, w, 0.25}},
      {{{"gradation_mode", "always"}}, true, {1, w, w, w, 0.25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Root root(corner_and_loose_point(), c.settings);
    if (c.with_host) root.session.size_functions.size_at_vertex = {host};
    ASSERT_EQ(root.import(), kOk);
    for (int point = 1; point <= 5; ++point) EXPECT_DOUBLE_EQ(root.pending().sizes[point], c.sizes[point - 1]) << point;
    // The weight stays the mean edge length, whatever the host or the bounds make of the size.
    EXPECT_DOUBLE_EQ(root.pending().points[2].weight, w);
  }
}

TEST(ImportSizes, AMetricFollowsTheStretchOfTheSurface) {
  // A flat diamond round point 1. Each neighbour counts twice, so the variances are 4 x 16 / 7 and 4 x 1 / 7.
  const Input diamond{.points = {{0, 0, 0}, {4, 0, 0}, {0, 1, 0}, {-4, 0, 0}, {0, -1, 0}, {0, 0, 9}},
                      .triangles = {{{1, 2, 3}}, {{1, 3, 4}}, {{1, 4, 5}}, {{1, 5, 2}}}};
  const double along = std::sqrt(2.01 * 64 / 7);
  struct Case {
    const char* thickness;
    const char* max_size;
    Vec3 sizes;
  };
  // The spread along y is a quarter of that along x. In the last row the thickness applies to the
  // bounded size, 0.1 * 2 = 0.2, and not to the size before the bound.
  const Case cases[] = {
      {"1", "0", {along, along / 4, along * std::sqrt(1.01)}},
      {"0.1", "0", {along, along / 4, along / 10}},
      {"0.1", "2", {2, along / 4, 0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Root root(
        diamond,
        {{"metric", "anisotropic"}, {"metric_relative_thickness_on_surface", c.thickness}, {"max_size", c.max_size}});
    ASSERT_EQ(root.import(), kOk);
    const Tensor& metric = root.pending().metrics[1];
    EXPECT_NEAR(size_along(metric, {1, 0, 0}), c.sizes.x, kTolerance);
    EXPECT_NEAR(size_along(metric, {0, 1, 0}), c.sizes.y, kTolerance);
    EXPECT_NEAR(size_along(metric, {0, 0, 1}), c.sizes.z, kTolerance);
    // No triangle uses point 6, so it has no neighbours to measure and its metric stays zero.
    EXPECT_EQ(root.pending().metrics[6], Tensor{});
  }
}

TEST(ImportSizes, AVolumeIsSizedByItsSurfaceThenByItsTetrahedra) {
  Root root(corner_volume());
  ASSERT_EQ(root.import(), kOk);
  const tfe_mesh_t& mesh = root.mesh();
  // Only the surface edges count here; the shorter edge to vertex 5 would pull the mean below 1.
  EXPECT_NEAR(mesh.vertices.size[1] / mesh.frame.scale, 1, kTolerance);
  // Vertex 5 lies sqrt3 / 4 from vertex 1 and sqrt(11) / 4 from the other three, and this is the
  // mean of the four.
  EXPECT_NEAR(mesh.vertices.size[5] / mesh.frame.scale, (sqrt3 + 3 * std::sqrt(11.0)) / 16, kTolerance);
  EXPECT_EQ(mesh.vertices.scalar_size[5], mesh.vertices.size[5]);

  // The two sizes, 1 and about 0.73, fall outside these bounds on opposite sides.
  Root bounded(corner_volume(), {{"min_size", "0.8"}, {"max_size", "0.9"}});
  ASSERT_EQ(bounded.import(), kOk);
  EXPECT_EQ(bounded.mesh().vertices.size[1], bounded.mesh().params.max_size);
  EXPECT_EQ(bounded.mesh().vertices.size[5], bounded.mesh().params.min_size);
}

TEST(ImportSizes, AHostSizeFreesTheInputTetrahedraAtItsVertex) {
  for (const char* metric : {"isotropic", "anisotropic"}) {
    SCOPED_TRACE(metric);
    Root root(corner_volume(), {{"metric", metric}});
    root.session.size_functions.size_at_vertex = {[](int id, double* size, void*) {
      *size = id == 1 ? 0.5 : 0;
      return 0;
    }};
    root.session.size_functions.metric_at_vertex = {[](int id, double* terms, void*) {
      if (id == 1) std::ranges::copy(tfe_metric_tensor_isotropic(0.5), terms);
      return 0;
    }};
    ASSERT_EQ(root.import(), kOk);
    const tfe_mesh_t& mesh = root.mesh();
    const double size =
        mesh.params.is_anisotropic() ? size_along(mesh.vertices.tensor[1], {0, 1, 0}) : mesh.vertices.size[1];
    EXPECT_NEAR(size / mesh.frame.scale, 0.5, kTolerance);
    // Three of the tetrahedra hold vertex 1 and lose the flag; the one on the slanted face keeps
    // it.
    for (int t = 1; t <= 4; ++t) EXPECT_EQ(mesh.tetras.has(t, TetraFlag::Input), !holds(mesh.tetras.vertices[t], 1));
  }
}

TEST(ProximitySizing, SizesShrinkOnlyAcrossAGapThatTheyFaceAndCannotFill) {
  struct Case {
    const char* layers;
    const char* max_size;
    double slope;
    double size;
  };
  // The size is the gap over layers times gradation, 1 / (2 * 1.05) = 1 / 2.1. A tilt of 0.45
  // shortens the gap to 1 / hypot(1, 0.45), measured square to the upper sheet. At 1.5 the normals
  // are 56.3 degrees apart, more than twice 25.8.
  const Case cases[] = {
      {"0", "2", 0, 2},
      {"2", "2", 0, 1 / 2.1},
      {"2", "0.4", 0, 0.4},  // within reach, but fine enough
      {"2", "0.3", 0, 0.3},  // out of reach
      {"2", "2", 0.45, 1 / std::hypot(1, 0.45) / 2.1},
      {"2", "2", 1.5, 2},  // no direction is within 25.8 degrees of both normals
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Root root(two_sheets(c.slope),
              {{"volume_proximity_layers", c.layers}, {"max_size", c.max_size}, {"gradation", "1.05"}});
    ASSERT_EQ(root.import(), kOk);
    EXPECT_NEAR(root.pending().sizes[5], c.size, kTolerance);
    // Over a tilted sheet the gap differs from point to point, so only the middle is checked.
    if (c.slope != 0) continue;
    for (const double size : root.pending().sizes) EXPECT_NEAR(size, c.size, kTolerance);
  }
}

TEST(ProximitySizing, AMetricShrinksAlongTheGapAlone) {
  Root root(two_sheets(), {{"metric", "anisotropic"}, {"volume_proximity_layers", "4"}, {"gradation", "1"}});
  root.session.size_functions.metric_at_vertex = {[](int, double* terms, void*) {
    // Sizes of 1, 2 and 3 along the axes. Four layers in a gap of 1 then cut the 3 along z to 0.25
    // and leave the others.
    std::ranges::copy(Tensor{1, 0, 1 / 4.0, 0, 0, 1 / 9.0}, terms);
    return 0;
  }};
  ASSERT_EQ(root.import(), kOk);
  const Tensor& metric = root.pending().metrics[5];
  EXPECT_NEAR(size_along(metric, {1, 0, 0}), 1, kTolerance);
  EXPECT_NEAR(size_along(metric, {0, 1, 0}), 2, kTolerance);
  EXPECT_NEAR(size_along(metric, {0, 0, 1}), 0.25, kTolerance);
}

TEST(ProximitySizing, TheSurfaceOfAVolumeInputShrinksToo) {
  Input input = two_sheets();
  // One tetrahedron is enough to make this a volume input; it joins the lower sheet to point 10 of
  // the upper.
  input.tetrahedra = {{{1, 2, 5, 10}, 1}};
  Root root(input, {{"volume_proximity_layers", "2"}, {"gradation", "1"}});
  ASSERT_EQ(root.import(), kOk);
  EXPECT_NEAR(root.mesh().vertices.size[5] / root.mesh().frame.scale, 0.5, kTolerance);
}

}  // namespace
}  // namespace tfe::test
