// The smallest surfaces that once gave a broken mesh as a success. Each must end in a sound mesh or an error.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "api/feature_runs.h"
#include "api/host.h"

namespace tfe::test {
namespace {

HostMesh with_point(HostMesh surface, int v, const Vec3& position) {
  surface.points.resize(std::max(v, surface.vertex_count()));
  surface.points[v - 1] = position;
  return surface;
}

// Two nested spheres as another program wrote them, the inner one open where a triangle is missing and where another
// names a wrong vertex, and with a triangle squeezed to no area: its third vertex lies on the line of the other two,
// within rounding. The rounding of the coordinates and the order of the vertices are those that once gave two flat
// tetrahedra as a success.
HostMesh open_with_flat_triangle() {
  HostMesh surface = nested(2);
  for (Vec3& p : surface.points) {
    for (int axis = 0; axis < 3; ++axis) {
      if (std::abs(p[axis]) == 0.85065080835204) p[axis] = std::copysign(0.8506508083520399, p[axis]);
      if (std::abs(p[axis]) == 0.42532540417602) p[axis] = std::copysign(0.42532540417601994, p[axis]);
    }
  }
  // Vertices 43 and 45 trade places.
  std::swap(surface.points[42], surface.points[44]);
  for (auto& triangle : surface.triangles) {
    for (int& v : triangle.vertices) v = v == 43 ? 45 : v == 45 ? 43 : v;
  }
  for (auto& triangle : surface.triangles) triangle.tag = 0;  // the file had no tags
  // Vertex 70 moves onto the line of 76 and 72, beside 76, which squeezes triangle (76, 72, 70); triangle 88 names
  // vertex 80 in place of 51; triangle 131 goes.
  surface.points[69] = {0.2513016670699976, 0.15336138092232687, 0.40345689857271333};
  surface.triangles[87].vertices[1] = 80;
  surface.triangles.erase(surface.triangles.begin() + 130);
  return surface;
}

TEST(HostileInput, EndsInASoundMeshOrAnError) {
  constexpr double kFar = 1732050807568.8772;
  const HostMesh far_prism = scaled(prism(3, 1, 0), 1, {kFar, kFar, kFar});
  HostMesh pinched = prism(3, 1, 0);
  pinched.points[4] = {1.0000000106506433, 8.2488812643794986e-09, 1.000000015769245};
  pinched.points[5] = {1.0000000053253042, 4.1244377049969021e-09, 1.0000000078846294};
  pinched.edges = {{{2, 6}, 5}};
  HostMesh foils = moved(joined(box(1), tagged(scaled(box(1), 1, {0, 0.25, 1}), 7)), [](const Vec3& p) {
    return Vec3{p.x, 1e-12 * p.y, p.z};
  });
  foils.triangles[9].vertices[1] = 5;
  foils.points[9] = {0.5, 2.5e-13, 1.75};
  const struct {
    const char* name;
    HostMesh surface;
    Settings settings;
  } cases[] = {
      {"a tetrahedron that is positive only within rounding", pinched, {}},
      {"vertices with only the corners of the outer cube to merge into",
       scaled(box(1), 1, {1e15, 1e15, 1e15}),
       {{"resilient_insertion", "yes"}, {"enforce_numerical_resolution", "yes"}, {"numerical_resolution", "1e-9"}}},
      {"renumbered vertices of a small body far away",
       with_point(with_point(far_prism, 1, far_prism.point(4)), 7, {kFar - 0.5, 1732050807569.3101, kFar + 0.75}),
       {{"resilient_insertion", "yes"}, {"resilient_insertion_move_surface_entities", "yes"}}},
      {"renumbered vertices of thin bodies", foils, {{"resilient_insertion", "yes"}, {"numerical_resolution", "1e-4"}}},
      {"an open surface with a triangle without area", open_with_flat_triangle(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, c.settings);
    host.set({{"surface_insertion_effort", "minimal"}});
    if (const int status = host.compute(); status >= 0) {
      EXPECT_TRUE(is_sound(host.result()));
    } else {
      EXPECT_EQ(status, TESSIVA_STATUS_ERROR);
      EXPECT_NE(host.errors(), "");
    }
  }
}

// The vertices and faces of a fixture file: "v x y z", "f" with three or four vertex numbers.
HostMesh fixture(const std::string& name) {
  std::ifstream in(std::string(TFE_API_FIXTURES) + "/" + name);
  HostMesh surface;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "v") {
      Vec3& p = surface.points.emplace_back();
      words >> p.x >> p.y >> p.z;
    } else if (kind == "f") {
      std::vector<int> corners;
      for (int v = 0; words >> v;) corners.push_back(v);
      if (corners.size() == 3) surface.triangles.push_back({{corners[0], corners[1], corners[2]}});
      if (corners.size() == 4) surface.quadrangles.push_back({{corners[0], corners[1], corners[2], corners[3]}});
    }
  }
  EXPECT_FALSE(surface.points.empty()) << name;
  return surface;
}

// A closed surface with one more triangle that names a vertex twice.
HostMesh with_repeated_vertex(HostMesh surface, const std::array<int, 3>& corners) {
  surface.triangles.push_back({corners, surface.triangles.front().tag});
  return surface;
}

HostMesh with_extreme_coordinate(HostMesh surface) {
  surface.points[4].y = 1e-300;
  return surface;
}

Feature with(const std::string& name, const Settings& more = {}) {
  Feature feature = feature_named(name);
  feature.settings.insert(feature.settings.end(), more.begin(), more.end());
  return feature;
}

struct FeatureCase {
  const char* name;
  HostMesh surface;
  Feature feature;
};

void expect_sound_or_refused(const std::vector<FeatureCase>& cases, double seconds = 120) {
  for (const FeatureCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.feature.name);
    const Outcome outcome = run_guarded(c.surface, c.feature, seconds);
    EXPECT_TRUE(outcome.verdict == Verdict::Sound || outcome.verdict == Verdict::Refused)
        << verdict_name(outcome.verdict) << ": " << outcome.detail;
  }
}

// A triangle that repeats a vertex passes the import and stays in the result; every feature must work round it, as
// round a lone quadrangle far from the origin and an open surface with a triangle without area. A vertex moved to
// within 1e-13 of a neighbour leaves two needles at a corner of the part, which the sliver passes must not take away
// by collapsing a whole side of it. On a cube 1e-10 across, the vertices that density puts inside the sides lie on
// the input as on a cube of unit size. A vertex of a box 1e-8 across drawn out five million times as far makes a blade
// whose rim turns back on itself at its point, which no smoothing may slide down the rim. A corner of a box 1e-9 across
// drawn out as far makes a spike thinner than any distance bar, where a collapse or a smoothing step that keeps every
// vertex on the input still moves the surface across a good part of the spike's thickness (a tenth of its volume).
TEST(HostileInput, EveryFeatureEndsInASoundMeshOrAnError) {
  const HostMesh wedge = with_repeated_vertex(prism(3, 1, 0), {1, 2, 1});
  const HostMesh cube = with_repeated_vertex(with_repeated_vertex(box(2), {1, 2, 1}), {5, 5, 9});
  const Settings dense{{"max_size", "0.1r"}};
  const HostMesh snapped_across_prism =
      with_point(prism(5, 1, 0), 9, {-0.80901699437401697, 0.58778525229154288, 9.3039311805685054e-13});
  const HostMesh snapped_sphere =
      with_point(sphere(1), 10, {0.8506508083525659, -5.2590691716768444e-13, -0.52573111211860768});
  const HostMesh blade = with_point(scaled(box(2), 1.1515970690691211e-08), 2,
                                    {-0.01480951372074933, 0.044136427189736212, 0.031340045238908293});
  const HostMesh spike = with_point(scaled(box(1), 1.2180840490761739e-09), 3,
                                    {-0.048426885117030742, 0.0062974249017729569, 0.0093206174025069147});
  expect_sound_or_refused({
      {"three triangles, one repeating a vertex", fixture("three-triangles-one-degenerate.obj"),
       with("surface optimisation")},
      {"eight open triangles", fixture("eight-open-triangles.obj"), with("surface optimisation")},
      {"one triangle that repeats a vertex", fixture("one-degenerate-triangle.obj"),
       with("surface optimisation with density", dense)},
      {"a prism with a triangle on one edge", wedge, with("core")},
      {"a prism with a triangle on one edge", wedge, with("surface optimisation")},
      {"a prism with a triangle on one edge", wedge, with("surface optimisation with density", dense)},
      {"a prism with a triangle on one edge", wedge, with("surface optimisation with a minimal edge length")},
      {"a prism with a triangle on one edge", wedge, with("layers")},
      {"a cube with triangles on an edge and a vertex", cube, with("surface optimisation with density", dense)},
      {"a prism with a vertex snapped onto the one below it", snapped_across_prism,
       with("surface optimisation with a minimal edge length")},
      {"an icosahedron with a vertex snapped onto its neighbour", snapped_sphere, with("surface optimisation")},
      {"a tiny box with a vertex drawn out into a blade", blade, with("surface optimisation")},
      {"a tiny box with a corner drawn out into a spike", spike, with("surface optimisation")},
      {"a cube 1e-10 across", scaled(box(2), 1e-10), with("surface optimisation with density", dense)},
      {"a cube with triangles on an edge and a vertex", cube, with("layers")},
      {"a cube with triangles on an edge and a vertex", cube, with("layers with imprinting")},
      {"a cube with a coordinate of 1e-300", with_extreme_coordinate(box(2)), with("layers with imprinting")},
      {"a plate of twelve triangles, far thinner than the layers", plate(1), with("layers with imprinting")},
      {"a plate of 108 triangles, far thinner than the layers", plate(3), with("layers with imprinting")},
      {"a quadrangle far away", fixture("far-quadrangle.obj"), with("box")},
      {"an open surface with a triangle without area", fixture("open-with-flat-triangle.obj"), with("box")},
  });
}

// A vertex of the icosahedron moved to within 1.5e-13 of its neighbour drags its triangles across the neighbour's: the
// surface cuts itself, 1e-13 of its size deep, which takes 51 levels to resolve and the frame has 32. Such a surface is
// refused, and as soon as the crossing is seen, not once boundary recovery has spent its whole effort on it.
TEST(HostileInput, ASurfaceThatCutsItselfBelowTheFramesResolutionIsRefusedAtOnce) {
  constexpr double kSeconds = 5;
  const HostMesh snapped = with_point(sphere(1), 9, {1.5337712180847828e-13, 0.52573111211898027, 0.85065080835219331});
  for (const char* name : {"core", "sub-domains", "idealisation", "wrap"}) {
    SCOPED_TRACE(name);
    const Outcome outcome = run_guarded(snapped, feature_named(name), kSeconds);
    EXPECT_EQ(outcome.verdict, Verdict::Refused) << verdict_name(outcome.verdict) << ": " << outcome.detail;
  }
}

// A half box whose top corner has a twin 4e-13 outside it: a flap that thin lies on the top, joined to the box by
// needle triangles, and nothing crosses. Its shortest edge needs 51 levels; the resolution raised to what the frame can
// hold stays below what separates the twins, so the box is meshed, as it was before any raise.
TEST(HostileInput, ASurfaceThatOnlyNeedsMoreLevelsThanTheFrameIsStillMeshed) {
  constexpr double kSeconds = 60;
  const Outcome outcome =
      run_guarded(fixture("half-box-with-a-corner-beside-another.obj"), feature_named("symmetry side"), kSeconds);
  EXPECT_EQ(outcome.verdict, Verdict::Sound) << verdict_name(outcome.verdict) << ": " << outcome.detail;
}

// Steps that undo each other go round in circles on a surface of twenty triangles, and each must be seen for what it
// is at once. In the optimiser a collapse and a split leave the quality classes where they were two iterations before,
// each time a few per cent away from those of the iteration between. On the other rod the collapsed vertex leaves a
// flat side, whose other diagonal and an inner edge of the rod cross its missing diagonal within rounding: removing
// either puts the other back, and boundary recovery must not take that for progress. On the two ells, a vertex whose
// neighbours lie on one line spreads across it only by rounding (of the coordinates 1e9 from the origin, of the
// decomposition of the spread near it), which must not make a size a millionth of the ell's, nor a fill that never
// ends.
TEST(HostileInput, EveryFeatureEndsAtOnceOnASmallHostileSurface) {
  expect_sound_or_refused({{"a rod with a moved and a collapsed vertex", fixture("rod-with-a-collapsed-vertex.obj"),
                            with("surface optimisation")},
                           {"a rod with a vertex collapsed onto its neighbour",
                            fixture("rod-with-a-vertex-collapsed-onto-its-neighbour.obj"), with("layers")},
                           {"an ell far away with a collapsed vertex and a repeated face",
                            fixture("ell-far-away-with-a-collapsed-vertex.obj"), with("layers")},
                           {"an ell with a moved and a collapsed vertex",
                            fixture("ell-with-a-moved-and-a-collapsed-vertex.obj"), with("layers")}},
                          5);
}

// The imprint of a layer turns diagonals of the surface to make room for its points; where two triangles are not flat,
// the other diagonal cuts into the body or adds to it. On the twisted prism the mantle carries the layers and its
// quadrangles are warped; on the cube the moved corner bends three sides that carry none. On the plates, 1e-4 and 1e-7
// as thick as they are wide, one corner of the top snapped onto the corner below it warps the top by 0.006 and 6e-6
// degrees, and its other diagonal would add a quarter to either plate.
TEST(HostileInput, ImprintingKeepsTheShapeOfTheSurface) {
  const HostMesh twisted_prism = twisted(6);
  const HostMesh snapped = with_point(twisted_prism, 7, twisted_prism.point(12) + Vec3{1.5e-13, -1.5e-13, 1.5e-13});
  const HostMesh cube = with_point(box(1), 7, {1.021, 0.954, 0.96});
  const HostMesh warped_plate = with_point(scaled(plate(1), 1.0333943912859939e-09), 1,
                                           {7.372121722717515e-22, -7.372121722717515e-22, 7.372121722717515e-22});
  const auto squeezed = [](const Vec3& p) { return Vec3{p.x, p.y, p.z * 1e-7}; };
  const HostMesh thinner = scaled(moved(box(1), squeezed), 1.033394391285994);
  const HostMesh warped_thinner =
      with_point(thinner, 1, {7.3722355874342811e-13, -7.3722355874342811e-13, 7.3722355874342811e-13});
  expect_sound_or_refused({
      {"a twisted prism with a vertex snapped onto its neighbour", snapped, with("layers with imprinting")},
      {"a cube with one corner moved", cube, with("layers with imprinting")},
      {"a tiny plate with a corner snapped onto the one below it", warped_plate, with("layers with imprinting")},
      {"a thinner plate with a corner snapped onto the one below it", warped_thinner, with("layers with imprinting")},
  });
}

// The optimisation of the sides beside the layers moves their vertices, and the surface as the layers leave it holds
// each move to it, as in the optimisation of a whole surface. One corner of the twisted prism's top is lifted: the top
// folds a little there, too little to part it in two, and a vertex moved across the fold in a straight line would leave
// the input. On the cube two corners are moved and its top folds by half a degree, and its vertices stay on the input
// as well. On the pentagonal prism a corner of the bottom is lifted, which folds the bottom by 2.2 and 1.3 degrees,
// within the flatness that the collapses allow: once the density stage has made the bottom coarse again, one of its
// edges runs across a fold, a third of the diagonal long, and the quality stage splits it.
TEST(HostileInput, ImprintingKeepsTheVerticesBesideTheLayersOnTheInput) {
  constexpr double kSeconds = 120;
  Feature reshaped = feature_named("layers with imprinting");
  reshaped.kept = feature_named("surface optimisation").kept;
  const HostMesh lifted = with_point(twisted(6), 9, {-0.827890467238932, 0, 1.0484457137305248});
  const HostMesh warped =
      with_point(with_point(box(1), 3, {0.00767, 1.00085116, 0.04866}), 7, {1.017828, 1.02998841, 1.006386});
  const HostMesh folded_bottom =
      with_point(with_point(prism(5, 1, 0), 3, {-0.77679534187657506, 0.62086368812122006, 0.026165219599520773}), 7,
                 {1e-300, 0.95105651629515353, 1});
  for (const HostMesh& surface : {lifted, warped, folded_bottom}) {
    const Outcome outcome = run_guarded(surface, reshaped, kSeconds);
    EXPECT_EQ(outcome.verdict, Verdict::Sound) << verdict_name(outcome.verdict) << ": " << outcome.detail;
  }
}

}  // namespace
}  // namespace tfe::test
