// Runs with resilient_insertion on surfaces that cut through themselves.
#include <gmock/gmock.h>

#include "api/host.h"
#include "support/failing_allocator.h"

namespace tfe::test {
namespace {

using testing::Contains;
using testing::IsEmpty;

// A warning carries this number as it stands and an error carries it negated, so one constant
// serves the tests for both outcomes.
constexpr int kSurfaceIncomplete = 9'008'480;

// The surface may move by the numerical resolution, a hundredth of its shortest edge.
constexpr double kTolerance = 1e-2;

// Takes the settings by value and appends to them, so the caller's own entries stay in front and a
// test only lists what is special to it.
Settings resilient(Settings settings = {}) {
  settings.emplace_back("resilient_insertion", "yes");
  return settings;
}

// Unit cubes with the tags 1 and 2.
HostMesh two_cubes(const Vec3& shift, int cells = 1) {
  return joined(tagged(box(cells), 1), tagged(scaled(box(cells), 1, shift), 2));
}

// Both volumes less the overlap, which is a box with the sides 1 - shift. For the shift (0.5, 0.4,
// 0.25) that is 2 - 0.5 * 0.6 * 0.75 = 1.775. The formula holds while each component lies between
// 0 and 1, since beyond that the cubes no longer overlap.
double union_volume(const Vec3& shift) { return 2 - (1 - shift.x) * (1 - shift.y) * (1 - shift.z); }

// Half the length of the cross product of two sides is a triangle's area. A tag seen for the first
// time starts at zero, and the map is ordered by tag, so callers can compare it with a fixed
// sequence.
std::map<int, double> area_by_tag(const HostMesh& mesh) {
  std::map<int, double> areas;
  for (const Element<3>& triangle : mesh.triangles) {
    const auto [a, b, c] = triangle.vertices;
    areas[triangle.tag] += norm(cross(mesh.point(b) - mesh.point(a), mesh.point(c) - mesh.point(a))) / 2;
  }
  return areas;
}

// The warnings and errors.
std::vector<int> complaints(const Host& host) {
  // Progress reports and messages numbered 0 come with runs that succeed too, so they are taken
  // out before a test asks for an empty list.
  constexpr int kProgress = 9'009'001;
  std::vector<int> numbers = host.inbox.numbers();
  std::erase_if(numbers, [](int number) { return number == 0 || number == kProgress; });
  return numbers;
}

// Three different components, none of them 0 or 1, so no side of one cube lies in the plane of a
// side of the other.
constexpr Vec3 kShift{0.5, 0.4, 0.25};

TEST(Resilient, OverlappingCubesGiveAMeshOfTheirUnion) {
  const struct {
    const char* name;
    Vec3 shift;
    int cells;
    Settings settings;
  } cases[] = {
      {"edges through triangles", kShift, 1, {}},
      {"edges through edges and vertices", {0.5, 0.5, 0.5}, 2, {}},
      {"sides in common planes", {0.5, 0.25, 0}, 2, {}},
      {"vertices in common", {0.5, 0, 0}, 2, {}},
      {"at the numerical resolution", kShift, 3, {{"enforce_numerical_resolution", "yes"}}},
      {"after a pass that moves vertices", kShift, 1, {{"resilient_insertion_move_surface_entities", "yes"}}},
  };
  for (const auto& [name, shift, cells, settings] : cases) {
    SCOPED_TRACE(name);
    Host host(two_cubes(shift, cells), resilient(settings));
    ASSERT_EQ(host.compute(), 0) << host.errors();
    EXPECT_THAT(complaints(host), IsEmpty());
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result));
    EXPECT_NEAR(volume_of(result), union_volume(shift), kTolerance);
    // The two surfaces divide the union into three regions: the overlap and what is left of each
    // cube outside it.
    EXPECT_EQ(volume_by_tag(result).size(), 3U);
  }
}

TEST(Resilient, PiecesOfTrianglesAndEdgesKeepTheirTagsAndNoneIsLost) {
  HostMesh surface = two_cubes(kShift);
  // The cubes have 16 vertices, so these two become 17 and 18. The segment starts inside the first
  // cube, enters the second at x = 0.5, leaves the first at x = 1 and ends inside the second.
  surface.points.insert(surface.points.end(), {{0.1, 0.7, 0.6}, {1.4, 0.7, 0.6}});
  surface.edges = {{{17, 18}, 7}};
  Host host(surface, resilient());
  ASSERT_EQ(host.compute(), 0) << host.errors();
  const HostMesh result = host.result();
  ASSERT_TRUE(is_sound(result));

  EXPECT_GT(result.triangles.size(), surface.triangles.size());
  // Each unit cube has a surface of 6. The parts that lie inside the other cube count as well, so
  // a lost piece or one with the wrong tag changes a sum.
  EXPECT_THAT(area_by_tag(result), testing::ElementsAre(testing::Pair(1, testing::DoubleNear(6, kTolerance)),
                                                        testing::Pair(2, testing::DoubleNear(6, kTolerance))));
  // The crossings at x = 0.5 and x = 1 cut the segment into at least three pieces, of the lengths
  // 0.4, 0.5 and 0.4. Their sum of 1.3 is checked below, as a count alone would not show a gap.
  EXPECT_GE(result.edges.size(), 3U);
  double length = 0;
  for (const Element<2>& edge : result.edges) {
    EXPECT_EQ(edge.tag, 7);
    length += distance(result.point(edge.vertices[0]), result.point(edge.vertices[1]));
  }
  EXPECT_NEAR(length, 1.3, kTolerance);
}

TEST(Resilient, OneDeclaredDomainHasNoTrianglesInside) {
  Host host(two_cubes(kShift), resilient());
  // Declared after the host, so it is deleted before the context it was made with, also when an
  // assertion leaves the test early. It stays alive throughout the computation.
  const std::unique_ptr<tessiva_tfe_domain_specification_t, decltype(&tessiva_tfe_domain_specification_delete)> domains(
      tessiva_tfe_domain_specification_new(host.context), tessiva_tfe_domain_specification_delete);
  const int tags[] = {1, 2};
  const int behind[] = {-1, -1};
  ASSERT_GE(tessiva_tfe_domain_specification_add_explicit_constraint(domains.get(), tags, behind, 2, 1, 0), 0);
  tessiva_tfe_session_set_domain_specification(host.session, domains.get());
  ASSERT_EQ(host.compute(), 0) << host.errors();

  const HostMesh result = host.result();
  ASSERT_TRUE(is_sound(result));
  EXPECT_EQ(volume_by_tag(result).size(), 1U);
  EXPECT_NEAR(volume_of(result), union_volume(kShift), kTolerance);
  // Both figures come from the same result, so a surface moved by the numerical resolution changes
  // them alike and the bound can be far tighter than kTolerance.
  EXPECT_NEAR(enclosed_volume(result), volume_of(result), 1e-12);
}

TEST(Resilient, NoTetrahedronOwesItsOrientationToRounding) {
  const HostMesh plates = joined(plate(1), scaled(plate(2), 1, {0.3, 0.2, 0}));
  // The second plate is shifted within x and y only. After a turn the coordinates are rounded, so
  // points that shared a plane may lie slightly off it, and flat tetrahedra could get a sign from
  // that error alone.
  for (int turn = 1; turn <= 8; ++turn) {
    SCOPED_TRACE(turn);
    Host host(turned(plates, 0.5 * turn), resilient());
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result));
    for (const Element<4>& tetra : result.tetrahedra) {
      const auto arm = [&](int i) {
        return distance(result.point(tetra.vertices[0]), result.point(tetra.vertices[i]));
      };
      // A volume grows with the cube of the lengths, so the bound is scaled by three edges from
      // the first vertex. With edges of 0.1 it is 1e-19; a fixed bound would be too strict for
      // small elements or too lax for large ones.
      ASSERT_GT(volume_of(result, tetra.vertices), 1e-16 * arm(1) * arm(2) * arm(3));
    }
  }
}

// The partial setting changes only the sign of the reported number. In both cases the run ends
// with an error and gives no mesh.
TEST(Resilient, WithoutSplittingACrossingFailsAfterAWarningOrAnError) {
  for (const bool partial : {true, false}) {
    Host host(two_cubes(kShift), resilient({{"resilient_insertion_intersect_surface_entities", "no"},
                                            {"resilient_insertion_allow_partial_nru", partial ? "yes" : "no"}}));
    EXPECT_EQ(host.compute(), TESSIVA_STATUS_ERROR);
    EXPECT_THAT(complaints(host), Contains(partial ? kSurfaceIncomplete : -kSurfaceIncomplete));
    EXPECT_EQ(host.mesh(), nullptr);
  }
}

TEST(Resilient, WhatStaysMissingIsDroppedAfterAWarning) {
  // A loose triangle that sticks out of the cube.
  const HostMesh sheet{.points = {{0.3, 0.3, 0.4}, {0.4, 0.7, 0.4}, {1.6, 0.6, 0.3}}, .triangles = {{{1, 2, 3}, 7}}};
  Host host(joined(box(1), sheet), resilient({{"resilient_insertion_intersect_surface_entities", "no"},
                                              {"surface_insertion_recover_intersecting_entities", "yes"},
                                              {"surface_insertion_effort", "minimal"}}));
  ASSERT_EQ(host.compute(), 0) << host.errors();
  EXPECT_THAT(complaints(host), testing::ElementsAre(kSurfaceIncomplete));
  const HostMesh result = host.result();
  ASSERT_TRUE(is_sound(result));
  // The tight bound shows that dropping the sheet leaves the cube as it was.
  EXPECT_NEAR(volume_of(result), 1, 1e-12);
  EXPECT_FALSE(area_by_tag(result).contains(7));
}

TEST(Resilient, AnyAllocationMayFail) {
  const HostMesh surface = two_cubes(kShift);
  const Settings settings = resilient({{"surface_insertion_effort", "minimal"}, {"optimisation", "no"}});
  bool reached = true;
  // Repeats the whole run with allocation 1, 8, 15 and so on failing, until n is beyond the last
  // allocation of a run and nothing fails any more.
  for (std::int64_t n = 1; reached; n += 7) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    Host host(surface, settings);
    const auto live = live_allocations();
    // The failing allocation lives only inside this lambda, so reading the result afterwards is
    // not disturbed. Whether it happened has to be asked before it goes out of scope.
    const int status = [&] {
      const FailingAllocation failing(n);
      const int computed = host.compute();
      reached = failing.happened();
      return computed;
    }();
    // A run may get over a failed allocation, and then its mesh must be as sound as usual.
    // Otherwise only the memory status is accepted, and nothing allocated during the run may
    // remain.
    if (status >= 0) {
      ASSERT_TRUE(is_sound(host.result()));
    } else {
      ASSERT_EQ(status, TESSIVA_STATUS_NO_MEMORY);
      ASSERT_EQ(live_allocations(), live);
    }
  }
}

}  // namespace
}  // namespace tfe::test
