/*
 * Checks quality ratings of tetrahedra, hybrid elements, triangles and quads against values that
 * can be worked out by hand. Small meshes are built from explicit corners, rated through the same
 * function pointers that the mesh can have installed, and compared within tight tolerances. The
 * sign carries orientation: swapping two corners must negate a rating. Further tests change
 * parameters on a mesh, install a selection again and look at which functions were chosen and
 * whether cached values were dropped. Vertex ids start at 1, so corner i of an array is vertex i +
 * 1.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <random>

#include "kernel/geometry/metric.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/mean_size.h"
#include "kernel/quality/coherency.h"
#include "kernel/quality/hybrid_quality.h"
#include "kernel/quality/selection.h"
#include "kernel/quality/surface_shape.h"
#include "kernel/quality/tetra_measures.h"
#include "kernel/quality/tetra_quality.h"
#include "kernel/quality/tetra_shape.h"
#include "support/mesh_fixtures.h"

namespace tfe {
namespace {

using test::TestMesh;
using Corners = std::array<Vec3, 4>;

constexpr double kSqrt2 = std::numbers::sqrt2;
constexpr double kSqrt3 = std::numbers::sqrt3;
constexpr Tetra kTetra{1, 2, 3, 4};
// The edge vectors from the first corner have determinant 2, so the volume is 1/3 and the
// orientation positive. Scaling by sqrt(2) keeps all coordinates at 0 or 1.
constexpr Corners kRegular{{{0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}}};  // edges of sqrt(2)
constexpr Corners kRightCorner{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// Equals 2 * sqrt(6) times inradius over longest edge, a ratio that is 1 for a regular
// tetrahedron: the inradius is 1 / (3 + sqrt(3)), the longest edge sqrt(2), which gives about
// 0.732.
const double kRightCornerShape = 2 * kSqrt3 / (3 + kSqrt3);

TestMesh single_tetra(const Corners& p, const test::MeshOptions& options = {}) {
  return test::make_mesh({p.begin(), p.end()}, {kTetra}, options);
}

// The signed volume is computed from the same corner order that is rated, so a permuted tetra
// brings its own sign along.
double rate(QualityFunctions::OfTetra quality, const tfe_mesh_t& mesh, const Tetra& tetra = kTetra) {
  return quality(mesh, tetra, tfe_geom_orient3d(mesh, tetra));
}

double mixed(const Corners& p, const QualityWeights& weights) {
  return tfe_quality_mixed_kernel(p[0], p[1], p[2], p[3], {}, tfe_geom_orient3d(p[0], p[1], p[2], p[3]), weights);
}

TEST(TetraQuality, EveryMeasureRatesRegularRightInvertedAndCollapsedTetrahedra) {
  // Agrees with 72 * sqrt(3) * V / (sum of squared edges)^1.5. Here V is 1/6 and the sum is 3 * 1
  // + 3 * 2 = 9, whose power 1.5 is 27. The regular tetrahedron gives 1 by the same formula.
  const double volume_term = 12 * kSqrt3 / 27;
  // A tenth of the mean and nine tenths of the minimum of four values, three of 0.75 and one of 1:
  // 0.08125 + 0.675 = 0.75625.
  const double angle_term = 0.1 * (3 * 0.75 + 1) / 4 + 0.9 * 0.75;
  // The 0.75 matches the mean squared edge length measured in the size sqrt(2): (3 * 0.5 + 3 * 1)
  // / 6.
  const double by_size = std::pow(volume_term, 0.7) * std::pow(0.75, 0.3);
  struct Case {
    const char* name;
    QualityFunctions::OfTetra quality;
    MetricKind metric;
    double of_right_corner;
  };
  const Case cases[] = {
      {"plain", tfe_quality_tetra_plain, MetricKind::Isotropic, kRightCornerShape},
      {"shape", tfe_quality_tetra_shape, MetricKind::Isotropic, volume_term * angle_term},
      {"iso_metric", tfe_quality_tetra_iso_metric, MetricKind::Isotropic, by_size},
      {"iso_sized", tfe_quality_tetra_iso_sized, MetricKind::Isotropic, kRightCornerShape * 1.01 / kSqrt2},
      {"aniso", tfe_quality_tetra_aniso, MetricKind::Anisotropic, by_size},
      {"aniso_bl", tfe_quality_tetra_aniso_bl, MetricKind::Anisotropic, volume_term},
      {"user_aniso without a callback", tfe_quality_tetra_user_aniso, MetricKind::Anisotropic, kRightCornerShape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With size sqrt(2) the edges of the regular tetrahedron are exactly as long as asked for, so
    // measures that look at size must also give 1.
    const test::MeshOptions options{.size = kSqrt2, .metric = c.metric};
    EXPECT_NEAR(rate(c.quality, *single_tetra(kRegular, options)), 1, 1e-12);
    const TestMesh corner = single_tetra(kRightCorner, options);
    EXPECT_NEAR(rate(c.quality, *corner), c.of_right_corner, 1e-12);
    EXPECT_NEAR(rate(c.quality, *corner, {2, 1, 3, 4}), -c.of_right_corner, 1e-12);
    // Collapsed and NaN input must give exactly 0, hence no tolerance. The NaN goes in last
    // because it spoils the mesh for further ratings.
    EXPECT_EQ(rate(c.quality, *corner, {1, 1, 1, 1}), 0);
    corner->vertices.point[2].x = std::nan("");
    EXPECT_EQ(rate(c.quality, *corner), 0);
  }
}

TEST(TetraQuality, AStretchedTetrahedronIsRegularInItsMetric) {
  // The axes are orthonormal, since 4 + 9 + 36 = 49, and right-handed, so the stretched corners
  // keep their positive orientation. Being tilted, they also fill the off-diagonal entries of the
  // tensor.
  const std::array<Vec3, 3> axes{Vec3{2, 3, 6} / 7, Vec3{6, 2, -3} / 7, Vec3{-3, 6, -2} / 7};
  Corners p;
  for (int i = 0; i < 4; ++i)
    p[i] = kRegular[i].x * axes[0] + 10 * kRegular[i].y * axes[1] + 50 * kRegular[i].z * axes[2];
  const TestMesh mesh = single_tetra(p, {.metric = MetricKind::Anisotropic});
  // The size along each axis grows by the same factor as the tetrahedron (1, 10 and 50), so each
  // edge measures 1 in the metric.
  mesh->vertices.tensor.fill(4, tfe_metric_from_directions(axes, {kSqrt2, 10 * kSqrt2, 50 * kSqrt2}));
  EXPECT_NEAR(rate(tfe_quality_tetra_aniso, *mesh), 1, 1e-9);
  EXPECT_NEAR(rate(tfe_quality_tetra_user_aniso, *mesh), 1, 1e-9);
}

TEST(TetraQuality, SizesAreAveragedHarmonicallyUnlessOneIsMissing) {
  // The sizes are given in edge lengths. For 1, 1, 4, 4 the harmonic mean is 4 / 2.5 = 1.6. With a
  // 0 among them the plain mean is used: (0 + 2 + 2 + 4) / 4 = 2. Without any size the shape alone
  // counts. Too large and too small sizes both lower the rating, and the factor 1.01 does not lift
  // a fitting size above 1.
  const std::pair<std::array<double, 4>, double> cases[] = {
      {{1, 1, 4, 4}, 1.01 / 1.6}, {{0, 2, 2, 4}, 1.01 / 2}, {{0.25, 0.25, 0.25, 0.25}, 1.01 / 4}, {{0, 0, 0, 0}, 1}};
  const TestMesh mesh = single_tetra(kRegular);
  for (const auto& [edges, quality] : cases) {
    for (int v = 1; v <= 4; ++v) mesh->vertices.size[v] = edges[v - 1] * kSqrt2;
    EXPECT_NEAR(rate(tfe_quality_tetra_iso_sized, *mesh), quality, 1e-12);
  }
}

TEST(TetraQuality, DihedralTermFallsFrom150Degrees) {
  // The expected term is (180 - degrees) / 30 above 150 degrees: 15 / 30 = 0.5 and 3 / 30 = 0.1.
  for (const auto& [degrees, term] : {std::pair{140.0, 1.0}, {165.0, 0.5}, {177.0, 0.1}}) {
    const double angle = degrees / kDegreesPerRadian;
    // The faces through the short edge on the x axis open by the given angle, as their far corners
    // lie on a unit circle about that axis.
    const Corners wedge{{{-0.1, 0, 0}, {0.1, 0, 0}, {0, 1, 0}, {0, std::cos(angle), std::sin(angle)}}};
    EXPECT_NEAR(mixed(wedge, {.dihedral = 1}), term, 1e-6);
    EXPECT_NEAR(mixed({wedge[1], wedge[0], wedge[2], wedge[3]}, {.dihedral = 1}), -term, 1e-6);
  }

  // The normals of a flat tetrahedron in a tilted plane can have a dot product above 1.
  std::mt19937 random(1);
  // The seed is fixed, so the trials repeat. Since u and v have x and y parts with determinant at
  // least 1, they are never parallel and the faces keep an area. An arc cosine of a value above 1
  // would be NaN, which fails the comparison.
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 100; ++trial) {
    const Vec3 u{1, unit(random), unit(random)};
    const Vec3 v{-unit(random), 1, unit(random)};
    ASSERT_NEAR(tetra_dihedral_term({}, u, v, u + v), 0, 1e-6);
  }
}

TEST(TetraQuality, CheckedVolumeFlattensWhatTheResolutionCannotHold) {
  // With a resolution of 1, the last three each fail differently. The sliver has long edges and
  // heights of about 1.8, yet its two opposite edges of length 100 pass each other at only 0.9, so
  // neither edge lengths nor heights would reveal it.
  const std::tuple<const char*, Corners, bool> cases[] = {
      {"thick", {{{0, 0, 0}, {9, 0, 0}, {0, 9, 0}, {0, 0, 9}}}, true},
      {"thin but resolved", {{{0, 0, 0}, {90, 0, 0}, {0, 90, 0}, {30, 30, 1.1}}}, true},
      {"short edge", {{{0, 0, 0}, {9, 0, 0}, {0, 9, 0}, {0, 0, 0.9}}}, false},
      {"low apex", {{{0, 0, 0}, {90, 0, 0}, {0, 90, 0}, {30, 30, 0.9}}}, false},
      {"sliver", {{{-50, 0, 0}, {50, 0, 0}, {0, 50, 0.9}, {0, -50, 0.9}}}, false},
  };
  for (const auto& [name, corners, resolved] : cases) {
    SCOPED_TRACE(name);
    const TestMesh mesh = single_tetra(corners);
    const double volume = tfe_geom_orient3d(*mesh, kTetra);
    mesh->params.scaled_resolution = 1;
    tfe_mesh_install_quality_insertion(*mesh);
    EXPECT_FALSE(tfe_mesh_uses_checked_volume(*mesh));
    EXPECT_EQ(tfe_mesh_volume(*mesh, kTetra), volume);

    // The flag takes effect without installing the functions again.
    mesh->params.enforce_numerical_resolution = true;
    EXPECT_TRUE(tfe_mesh_uses_checked_volume(*mesh));
    EXPECT_EQ(tfe_mesh_volume(*mesh, kTetra), resolved ? volume : 0);
    // Only positive volumes are flattened: an inverted tetrahedron keeps its full negative volume
    // even when it is too thin.
    EXPECT_EQ(tfe_mesh_volume(*mesh, {2, 1, 3, 4}), -volume);
  }
}

TEST(TetraQuality, AnAnswerOfTheHostThatIsNoQualityIsReportedAndReplaced) {
  // The lambda captures nothing, as it must convert to a plain function pointer. The answer comes
  // in through the user pointer, which refers to the loop variable and so stays valid during the
  // rating.
  const auto callback = [](const double*, const double* p2, const double*, const double*, const double* metric,
                           double volume, void* answer) {
    EXPECT_EQ(to_vec3(p2), kRightCorner[1]);
    EXPECT_EQ(metric, nullptr);
    EXPECT_DOUBLE_EQ(volume, 1.0 / 6);
    return *static_cast<double*>(answer);
  };
  for (double answer : {-1.0, 1.0, 1.5, std::nan("")}) {
    const TestMesh mesh = single_tetra(kRightCorner);
    mesh->params.tetra_quality = {callback, &answer};
    tfe_mesh_install_quality_user(*mesh);

    // Both bounds are accepted. NaN compares false and is therefore refused along with 1.5; the
    // plain shape then takes its place and one message is left.
    const bool accepted = std::abs(answer) <= 1;
    EXPECT_NEAR(tfe_quality_tet_cached(*mesh, 1), accepted ? answer : kRightCornerShape, 1e-12);
    ASSERT_EQ(mesh.messages().size(), accepted ? 0 : 1);
    if (accepted) continue;
    EXPECT_EQ(mesh.messages()[0].number, -1);
    EXPECT_TRUE(mesh.said("The quality callback provided for a tetrahedron did not return a correct quality ("));
  }
}

TEST(QualitySelection, OnlyAChangeForgetsTheCaches) {
  const TestMesh mesh = single_tetra(kRightCorner);
  tfe_quality_tet_cached(*mesh, 1);
  // Installing the selection already in force must keep the cached rating.
  tfe_mesh_install_quality_default(*mesh);
  EXPECT_NE(mesh->tetras.quality[1], kUnsetQuality);

  for (const auto install : {tfe_mesh_install_quality_insertion, tfe_mesh_install_quality_plain_generic}) {
    // Rates anew before each change, or the second round would find the caches empty anyway.
    tfe_quality_tet_cached(*mesh, 1);
    install(*mesh);
    EXPECT_EQ(mesh->tetras.volume[1], kUnsetVolume);
    EXPECT_EQ(mesh->tetras.quality[1], kUnsetQuality);
  }
}

TEST(QualitySelection, TheDefaultFollowsTheParameters) {
  const TestMesh mesh;
  // Parameters pile up from step to step, so the last selection is made with layers, an
  // anisotropic metric and Cartesian generation all set.
  mesh->params.min_number_of_layers = 2;
  tfe_mesh_install_quality_default(*mesh);
  EXPECT_EQ(mesh->quality.tetra, &tfe_quality_tetra_iso_sized);
  EXPECT_EQ(mesh->quality.prism, &tfe_quality_prism_plain);

  mesh->params.metric = MetricKind::Anisotropic;
  tfe_mesh_install_quality_default(*mesh);
  EXPECT_EQ(mesh->quality.prism, &tfe_quality_prism_sized);

  mesh->params.element_generation = ElementGeneration::Cartesian;
  mesh->params.metric_intersection = MetricIntersection::SimultaneousReduction;
  tfe_mesh_install_quality_default(*mesh);
  EXPECT_EQ(mesh->quality.prism, &tfe_quality_prism_bl);
  EXPECT_EQ(mesh->metric.intersect, &tfe_metric_intersect_simultaneous);
}

TEST(MeanSize, AveragesVertexMetrics) {
  const TestMesh mesh = single_tetra(kRegular, {.size = 0.5, .metric = MetricKind::Anisotropic});
  // The metric object holds over the stored tensor, which is left behind here.
  tfe_metric_set_tensor(mesh->vertices.metric[1], {8, 2, 4, 0, 0, 4});
  // Size 0.5 gives the other vertices 1 / 0.25 = 4 on the diagonal. Averaging with vertex 1 gives
  // (8 + 4) / 2 = 6 and (2 + 0) / 2 = 1, written to vertex 3.
  ASSERT_EQ(tfe_mesh_vertex_metric_average(*mesh, 3, std::array{1, 2}), kOk);
  EXPECT_EQ(mesh->vertices.tensor[3], (Tensor{6, 1, 4, 0, 0, 4}));

  // An infinite entry adds nothing, but its vertex still counts: the last entry becomes (4 + 4 +
  // 4) / 4 = 3, while the first is (8 + 4 + 6 + 4) / 4 = 5.5.
  mesh->vertices.tensor[4][5] = kInfinity;
  EXPECT_EQ(tfe_metric_average_element(*mesh, kTetra), (Tensor{5.5, 0.75, 4, 0, 0, 3}));
}

TEST(Coherency, CountsTheBadVolumes) {
  const TestMesh mesh = single_tetra(kRegular);
  test::add_tetra(*mesh, {2, 1, 3, 4});
  test::add_tetra(*mesh, {1, 2, 3, 3});
  testing::internal::CaptureStdout();
  tfe_mesh_check_coherency(*mesh);
  // The -2 is the determinant of the regular tetrahedron with two corners swapped, six times its
  // volume of 1/3.
  EXPECT_TRUE(testing::internal::GetCapturedStdout().ends_with("= (-2.000000e+00, 0.000000e+00, 0 1 1) (3)\n"));
}

// The hybrid elements with unit edges, scaled along their height.
std::vector<Vec3> pyramid(double h) { return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, h / kSqrt2}}; }
std::vector<Vec3> prism(double h) {
  return {{0, 0, 0}, {1, 0, 0}, {0.5, kSqrt3 / 2, 0}, {0, 0, h}, {1, 0, h}, {0.5, kSqrt3 / 2, h}};
}
std::vector<Vec3> hexa(double h) {
  return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, h}, {1, 0, h}, {1, 1, h}, {0, 1, h}};
}

TEST(HybridQuality, GivesValuesWorkedOutByHand) {
  // Unit edges give 8 as the sum of squares, and 1 / (6 * sqrt(2)) is the volume of half the
  // pyramid, cut along a base diagonal. The result is about 0.976, so even this pyramid stays
  // below 1.
  const double pyramid_shape = 187.35294757360376 / (6 * kSqrt2) / std::pow(8, 1.5);
  struct Case {
    const char* name;
    QualityFunctions::OfHybrid quality;
    std::vector<Vec3> points;
    double size;
    double expected;
  };
  // Tall prism: twice the volume and a mean squared edge of (6 * 1 + 3 * 4) / 9 = 2 give 2 /
  // 2^1.5. Thin layer prism: (6 * 1 + 3 * 0.25) / 9 = 0.75. A negative height turns the element
  // inside out.
  const Case cases[] = {
      {"pyramid", tfe_quality_pyramid_plain, pyramid(1), 1, pyramid_shape},
      {"prism", tfe_quality_prism_plain, prism(1), 1, 1},
      {"cube", tfe_quality_hexa_plain, hexa(1), 1, 1},
      {"tall prism", tfe_quality_prism_plain, prism(2), 1, 2 * std::pow(0.5, 1.5)},
      {"tall hexahedron", tfe_quality_hexa_plain, hexa(2), 1, 0.5},
      {"inverted tall hexahedron", tfe_quality_hexa_plain, hexa(-4), 1, -std::pow(2.0 / 3, 1.5)},
      {"pyramid of twice its size", tfe_quality_pyramid_sized, pyramid(1), 0.5, pyramid_shape / 4},
      {"cube of half its size", tfe_quality_hexa_sized, hexa(1), 2, 0.25},
      {"layer pyramid", tfe_quality_pyramid_bl, pyramid(1), 9, 1},
      {"inverted layer pyramid", tfe_quality_pyramid_bl, pyramid(-1), 9, -1},
      {"thin layer prism", tfe_quality_prism_bl, prism(0.5), 1, 0.75},
      {"thin layer hexahedron", tfe_quality_hexa_bl, hexa(0.5), 1, 0.75},
      {"tall hexahedron of the host", tfe_quality_hexa_user_iso, hexa(2), 1, std::pow(0.5, 0.2)},
      {"large prism of the host", tfe_quality_prism_user_aniso, prism(1), 0.5, std::pow(0.25, 0.2)},
  };
  for (const Case& c : cases) {
    const TestMesh mesh(MetricKind::Anisotropic);
    std::vector<int> vertices;
    for (const Vec3& p : c.points) vertices.push_back(test::add_vertex(*mesh, p, VertexKind::Volume, c.size));
    EXPECT_NEAR(c.quality(*mesh, vertices), c.expected, 1e-12) << c.name;
  }
}

TEST(HybridQuality, DihedralTermSeesAFlatEdgeBetweenSides) {
  // Both sides at the first corner lean 7.5 degrees from the x axis, which leaves 180 - 15 = 165
  // degrees and a term of 0.5.
  const double sag = std::tan(7.5 / kDegreesPerRadian);  // 165 degrees at the first corner
  const Vec3 a{0, -sag, 0};
  const Vec3 b{1, 0, 0};
  const Vec3 c{0, 1, 0};
  const Vec3 d{-1, 0, 0};
  const Vec3 up{0, 0, 1};
  EXPECT_NEAR(tfe_quality_prism_kernel({a, b, d, a + up, b + up, d + up}, {}, {.dihedral = 1}), 0.5, 1e-6);
  EXPECT_NEAR(tfe_quality_hexa_kernel({a, b, c, d, a + up, b + up, c + up, d + up}, {}, {.dihedral = 1}), 0.5, 1e-6);
  // The apex stands above the first corner, not the centre, so the edge between the two sides is
  // vertical and shows the full 165 degrees.
  EXPECT_NEAR(tfe_quality_pyramid_kernel({a, b, c, d, a + up}, {}, {.dihedral = 1}), 0.5, 1e-6);
}

TEST(SurfaceQuality, GivesValuesWorkedOutByHand) {
  EXPECT_NEAR(tfe_quality_triangle_shape(kRegular[0], kRegular[1], kRegular[2]), 1, 1e-12);
  EXPECT_NEAR(tfe_quality_triangle_shape({}, {1, 0, 0}, {0, 1, 0}), kSqrt3 / (1 + kSqrt2), 1e-12);
  EXPECT_EQ(tfe_quality_triangle_shape({}, {}, {}), 0);

  // Rhombus: its sharp corner has 60 of 90 degrees. Lifted corner: the angle there is 87.8
  // degrees, or 0.97551 of 90, and the normals either side of the diagonal have cosine 1 / 1.04,
  // where (1 + cosine) / 2 = 0.98077. Folded: that cosine is -1/3, giving 1/3, times 60 / 90, with
  // a negative sign.
  const std::tuple<const char*, Corners, double> cases[] = {
      {"rectangle", {{{0, 0, 0}, {0, 2, 0}, {1, 2, 0}, {1, 0, 0}}}, 1},
      {"rhombus", {{{0, 0, 0}, {2, 0, 0}, {3, kSqrt3, 0}, {1, kSqrt3, 0}}}, 2.0 / 3},
      {"lifted corner", {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0.2}, {0, 1, 0}}}, 0.98077 * 0.97551},
      {"reflex corner", {{{0, 0, 0}, {2, 0, 0}, {0.5, 0.5, 0}, {0, 2, 0}}}, 0},
      {"folded", {{{0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}}}, -(1.0 / 3) * (2.0 / 3)},
  };
  for (const auto& [name, p, quality] : cases) {
    EXPECT_NEAR(tfe_quality_quad_shape(p[0], p[1], p[2], p[3], {.corner_angle = 1, .planarity = 1}), quality, 1e-5)
        << name;
  }
}

}  // namespace
}  // namespace tfe
