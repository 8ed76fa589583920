// The wrap through the C interface: imperfect surfaces closed into domains.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "api/host.h"

namespace tfe::test {
namespace {

constexpr int kGapTag = 77;

Settings wrapped(Settings settings = {}) {
  settings.emplace_back("resilient_insertion", "yes");
  settings.emplace_back("wrap_outside_component", "yes");
  return settings;
}

// A surface over the unit square without the triangles of its top face, at height `top`, that lie near its centre: on a
// box of four cells a side, a square hole of a quarter of the top.
HostMesh holed(HostMesh surface, double top) {
  std::erase_if(surface.triangles, [&](const Element<3>& triangle) {
    Vec3 centre;
    for (const int v : triangle.vertices) centre += surface.point(v) / 3;
    return std::abs(centre.z - top) < 1e-4 * top && std::abs(centre.x - 0.5) < 0.26 && std::abs(centre.y - 0.5) < 0.26;
  });
  return surface;
}

HostMesh holed_box() { return holed(box(4), 1); }

double area_with_tag(const HostMesh& mesh, int tag) {
  double area = 0;
  for (const Element<3>& triangle : mesh.triangles) {
    if (triangle.tag != tag) continue;
    const auto [a, b, c] = triangle.vertices;
    area += norm(cross(mesh.point(b) - mesh.point(a), mesh.point(c) - mesh.point(a))) / 2;
  }
  return area;
}

using DomainSpecification =
    std::unique_ptr<tessiva_tfe_domain_specification_t, decltype(&tessiva_tfe_domain_specification_delete)>;

// A specification of one explicit constraint, set on the host's session; it must outlive the compute.
DomainSpecification declare(const Host& host, const std::vector<std::pair<int, int>>& tagged_sides, bool keep,
                            bool wrap) {
  DomainSpecification domains(tessiva_tfe_domain_specification_new(host.context),
                              tessiva_tfe_domain_specification_delete);
  std::vector<int> tags;
  std::vector<int> sides;
  for (const auto& [tag, side] : tagged_sides) {
    tags.push_back(tag);
    sides.push_back(side);
  }
  EXPECT_GE(tessiva_tfe_domain_specification_add_explicit_constraint(
                domains.get(), tags.data(), sides.data(), static_cast<int>(tags.size()), keep ? 1 : 0, wrap ? 1 : 0),
            0);
  tessiva_tfe_session_set_domain_specification(host.session, domains.get());
  return domains;
}

TEST(Wrap, ClosesWhatItWrapsAndKeepsWhatIsClosed) {
  const struct {
    const char* name;
    HostMesh surface;
    Settings settings;
    double volume;
    double gap_area;  // of the created triangles
  } cases[] = {
      {"closed sphere", sphere(2), wrapped({{"verbose", "3"}}), 0, 0},
      {"box with a hole", holed_box(), wrapped({{"wrap_hole_size", "1.2"}, {"wrap_gap_filling_tag", "77"}}), 1, 0.25},
      // Thin: dropped, the plate under the hole would expose about as much of the input as the hole is wide.
      {"plate with a hole", holed(plate(4), 1e-4), wrapped({{"wrap_gap_filling_tag", "77"}}), 1e-4, 0.25},
      {"plate with a hole, turned", turned(holed(plate(4), 1e-4), 2.5), wrapped({{"wrap_gap_filling_tag", "77"}}), 1e-4,
       0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, c.settings);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result));
    if (c.gap_area == 0) {
      EXPECT_TRUE(host.inbox.said(" Surface wrapper created 0 triangles\n"));
      Host plain(c.surface);
      ASSERT_EQ(plain.compute(), 0) << plain.errors();
      EXPECT_NEAR(volume_of(result), volume_of(plain.result()), 1e-12);
    } else {
      EXPECT_NEAR(volume_of(result), c.volume, 1e-9);
      EXPECT_NEAR(area_with_tag(result, kGapTag), c.gap_area, 1e-9);
    }
  }
}

// Two unit cubes 0.1 apart along x, as one surface.
HostMesh close_boxes() {
  HostMesh surface = box(2);
  const HostMesh second = box(2);
  const int offset = surface.vertex_count();
  for (const Vec3& p : second.points) surface.points.push_back(p + Vec3{1.1, 0, 0});
  for (Element<3> triangle : second.triangles) {
    for (int& v : triangle.vertices) v += offset;
    surface.triangles.push_back(triangle);
  }
  return surface;
}

// The walls that face each other across the gap: the faces x = 1 and x = 1.1.
int wall_triangles(const HostMesh& mesh) {
  return static_cast<int>(std::ranges::count_if(mesh.triangles, [&](const Element<3>& triangle) {
    return std::ranges::all_of(triangle.vertices, [&](int v) {
      const double x = mesh.point(v).x;
      return std::abs(x - 1) < 1e-12 || std::abs(x - 1.1) < 1e-12;
    });
  }));
}

TEST(Wrap, AGapNarrowerThanTheGapSizeBecomesADomain) {
  const struct {
    const char* name;
    const char* remove_internal_surface;
    std::size_t domains;
  } cases[] = {
      {"walls kept", "no", 3},
      {"walls removed", "yes", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(close_boxes(),
              wrapped({{"wrap_gap_size", "0.3"}, {"wrap_remove_internal_surface", c.remove_internal_surface}}));
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result));
    // The wrapped surface closes the gap along the mesh's faces near its rim, so the gap holds about its slab.
    EXPECT_NEAR(volume_of(result), 2.1, 1e-3);
    const std::map<int, double> volumes = volume_by_tag(result);
    ASSERT_EQ(volumes.size(), c.domains);
    if (c.domains > 1) {
      EXPECT_NEAR(std::ranges::min(volumes | std::views::values), 0.1, 1e-3);
    }
    EXPECT_EQ(wall_triangles(result) == 0, c.domains == 1);
  }
}

// A box with a square sheet through its middle that reaches beyond its sides.
HostMesh box_with_sheet() {
  HostMesh sheet;
  sheet.points = {{-0.5, -0.5, 0.5}, {1.5, -0.5, 0.5}, {1.5, 1.5, 0.5}, {-0.5, 1.5, 0.5}};
  sheet.triangles = {{{1, 2, 3}, 1}, {{1, 3, 4}, 1}};
  return joined(box(4), sheet);
}

// Surfaces that cross themselves or stick out of their solid: the wrap closes them into one sound solid that keeps
// all that they enclose.
TEST(Wrap, ClosesCrossingSurfacesIntoOneSolid) {
  Host single(sphere(2));
  ASSERT_EQ(single.compute(), 0) << single.errors();
  const double sphere_volume = volume_of(single.result());
  const struct {
    const char* name;
    HostMesh surface;
    double least_volume;
  } cases[] = {
      {"two overlapping spheres", joined(sphere(2), scaled(sphere(2), 1, {1, 0, 0})), 1.5 * sphere_volume},
      {"a sheet through a box", box_with_sheet(), 1 - 1e-9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, wrapped({{"wrap_hole_size", "0.05"}}));
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result));
    EXPECT_GE(volume_of(result), c.least_volume);
  }
}

TEST(Wrap, RunsRepeatExactly) {
  const auto run = [] {
    Host host(holed_box(), wrapped({{"wrap_hole_size", "1.2"}}));
    EXPECT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    return std::make_pair(result.points, result.tetrahedra.size());
  };
  EXPECT_EQ(run(), run());
}

// Two thin plates that overlap in nearly the same plane, turned so that their faces meet only within rounding:
// recovery may leave a triangle out with warning 8480. A declared explicit domain is then closed by the corrective
// wrap; an implicit one is left to its own wrap, and an undeclared surface to the outer wrap. Whether recovery leaves
// one out hangs on its random path, so the plates are tried at a few turns: every run must be sound and keep the
// union, and some run of each kind must have been left open and been wrapped.
TEST(Wrap, WhatRecoveryLeftOpenIsClosedByAWrap) {
  constexpr double kUnionVolume = (1 + 1 - 0.7 * 0.8) * 1e-4;
  const int tags[] = {1, 2};
  const int behind[] = {-1, -1};
  using Declare = decltype(&tessiva_tfe_domain_specification_add_explicit_constraint);
  const Settings resilient{{"resilient_insertion", "yes"}, {"verbose", "4"}};
  const struct {
    const char* name;
    Declare declare;
    int wrap;  // the constraint's second option
    Settings settings;
    const char* summary;
  } cases[] = {
      {"explicit", tessiva_tfe_domain_specification_add_explicit_constraint, 0, resilient,
       " Performed 1 wraps and created "},
      {"implicit", tessiva_tfe_domain_specification_add_implicit_constraint, 1, resilient,
       " Performed 0 wraps and created "},
      {"undeclared", nullptr, 0, wrapped({{"verbose", "4"}}), " Performed 0 wraps and created "},
  };
  for (const auto& c : cases) {
    int left_open = 0;
    for (const double turn : {0.7, 0.9, 2.2, 2.5}) {
      SCOPED_TRACE(std::string(c.name) + " at a turn of " + std::to_string(turn));
      const HostMesh plates = turned(joined(tagged(plate(1), 1), tagged(scaled(plate(2), 1, {0.3, 0.2, 0}), 2)), turn);
      Host host(plates, c.settings);
      const DomainSpecification domains(tessiva_tfe_domain_specification_new(host.context),
                                        tessiva_tfe_domain_specification_delete);
      if (c.declare != nullptr) {
        ASSERT_EQ(c.declare(domains.get(), tags, behind, 2, /*keep=*/1, c.wrap), 0);
        tessiva_tfe_session_set_domain_specification(host.session, domains.get());
      }
      ASSERT_EQ(host.compute(), 0) << host.errors();
      if (std::ranges::count(host.inbox.numbers(), 9'008'480) > 0) {
        ++left_open;
        EXPECT_TRUE(host.inbox.said(c.summary));
      }
      const HostMesh result = host.result();
      ASSERT_TRUE(is_sound(result));
      EXPECT_NEAR(volume_of(result), kUnionVolume, 0.02 * kUnionVolume);
    }
    EXPECT_GT(left_open, 0) << c.name << ": recovery left nothing open, so no wrap was tried";
  }
}

// A declared domain whose constraint asks for a wrap is wrapped from its inside, kept or not: closed, it stays as it
// is; open, the wrap closes it with triangles of the gap-filling tag. The outer wrap closes an open domain that asks
// for no wrap of its own.
TEST(Wrap, AWrapClosesADeclaredDomain) {
  const Settings internal{{"resilient_insertion", "yes"}, {"wrap_gap_filling_tag", "77"}};
  const Settings outer = wrapped({{"wrap_hole_size", "1.2"}, {"wrap_gap_filling_tag", "77"}});
  const struct {
    const char* name;
    HostMesh surface;
    bool keep;
    bool wrap;  // the constraint's second option
    Settings settings;
    double gap_area;
  } cases[] = {
      {"closed, kept", tagged(box(2), 42), true, true, internal, 0},
      {"closed", tagged(box(2), 42), false, true, internal, 0},
      {"with a hole, kept", tagged(holed_box(), 42), true, true, internal, 0.25},
      {"with a hole", tagged(holed_box(), 42), false, true, internal, 0.25},
      {"with a hole, outer wrap", tagged(holed_box(), 42), false, false, outer, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, c.settings);
    const DomainSpecification domains = declare(host, {{42, -1}}, c.keep, c.wrap);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result));
    EXPECT_NEAR(volume_of(result), 1, 1e-9);
    EXPECT_NEAR(area_with_tag(result, kGapTag), c.gap_area, 1e-9);
  }
}

// Closed surfaces of one domain that cut through each other: the wall of each inside the other's solid has the
// domain on one side only, and what lies beyond it is the domain still: the wrap keeps the union as one domain. Two
// bars that reach into a box from opposite sides face each other inside it, each seeing the other's wall from outside;
// shifted by a third, the rays from one bar's end meet the other's end on the edge between its two triangles.
TEST(Wrap, SurfacesOfADomainThatCutEachOtherGiveOneDomain) {
  const struct {
    const char* name;
    HostMesh surface;
    double volume;
  } cases[] = {
      {"two cubes", joined(tagged(box(1), 1), tagged(scaled(box(1), 1, {0.5, 0.4, 0.25}), 2)), 2 - 0.5 * 0.6 * 0.75},
      {"two thin plates", joined(tagged(plate(1), 1), tagged(scaled(plate(2), 1, {0.3, 0.2, 0}), 2)),
       (2 - 0.7 * 0.8) * 1e-4},
      {"two bars facing each other in a box",
       joined(tagged(scaled(box(1), 2), 1),
              joined(tagged(scaled(box(1), 1, {-0.5, 0.5, 0.5}), 2), tagged(scaled(box(1), 1, {1.5, 0.5, 0.5}), 2))),
       9},
      {"two bars in a box, the rays of one through an edge of the other",
       joined(tagged(scaled(box(2), 2), 1), joined(tagged(scaled(box(1), 1, {-0.5, 0.5, 0.5}), 2),
                                                   tagged(scaled(box(1), 1, {1.5, 2.0 / 3, 2.0 / 3}), 2))),
       9},
  };
  const int tags[] = {1, 2};
  const int behind[] = {-1, -1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, {{"resilient_insertion", "yes"}});
    const DomainSpecification domains(tessiva_tfe_domain_specification_new(host.context),
                                      tessiva_tfe_domain_specification_delete);
    ASSERT_EQ(tessiva_tfe_domain_specification_add_implicit_constraint(domains.get(), tags, behind, 2, /*keep=*/1,
                                                                       /*wrap=*/1),
              0);
    tessiva_tfe_session_set_domain_specification(host.session, domains.get());
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result));
    EXPECT_EQ(volume_by_tag(result).size(), 1U);
    EXPECT_NEAR(volume_of(result), c.volume, 1e-6 * c.volume);
  }
}

TEST(Wrap, ADomainToWrapWithoutTrianglesIsAnError) {
  Host host(box(1), {{"resilient_insertion", "yes"}});
  const DomainSpecification domains = declare(host, {{42, 1}}, false, true);
  EXPECT_EQ(host.compute(), TESSIVA_STATUS_ERROR);
  EXPECT_TRUE(host.inbox.said(" Missing or non suitable input for internal wrap!\n"));
  EXPECT_THAT(host.inbox.numbers(), testing::Contains(-9'000'001));
}

}  // namespace
}  // namespace tfe::test
