// The wrap through the C interface: imperfect surfaces closed into domains.
#include <gmock/gmock.h>

#include "api/host.h"

namespace tfe::test {
namespace {

constexpr int kGapTag = 77;

Settings wrapped(Settings settings = {}) {
  settings.emplace_back("resilient_insertion", "yes");
  settings.emplace_back("wrap_outside_component", "yes");
  return settings;
}

// The unit cube without the triangles of its top face that lie near its centre.
HostMesh holed_box() {
  HostMesh surface = box(4);
  std::erase_if(surface.triangles, [&](const Element<3>& triangle) {
    Vec3 centre;
    for (const int v : triangle.vertices) centre += surface.point(v) / 3;
    return std::abs(centre.z - 1) < 1e-9 && std::abs(centre.x - 0.5) < 0.26 && std::abs(centre.y - 0.5) < 0.26;
  });
  return surface;
}

double area_with_tag(const HostMesh& mesh, int tag) {
  double area = 0;
  for (const Element<3>& triangle : mesh.triangles) {
    if (triangle.tag != tag) continue;
    const auto [a, b, c] = triangle.vertices;
    area += norm(cross(mesh.point(b) - mesh.point(a), mesh.point(c) - mesh.point(a))) / 2;
  }
  return area;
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

TEST(Wrap, RunsRepeatExactly) {
  const auto run = [] {
    Host host(holed_box(), wrapped({{"wrap_hole_size", "1.2"}}));
    EXPECT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    return std::make_pair(result.points, result.tetrahedra.size());
  };
  EXPECT_EQ(run(), run());
}

TEST(Wrap, ADomainToWrapWithoutTrianglesIsAnError) {
  Host host(box(1), {{"resilient_insertion", "yes"}});
  const std::unique_ptr<tessiva_tfe_domain_specification_t, decltype(&tessiva_tfe_domain_specification_delete)> domains(
      tessiva_tfe_domain_specification_new(host.context), tessiva_tfe_domain_specification_delete);
  const int tags[] = {42};
  const int sides[] = {1};
  ASSERT_GE(tessiva_tfe_domain_specification_add_explicit_constraint(domains.get(), tags, sides, 1, 0, 1), 0);
  tessiva_tfe_session_set_domain_specification(host.session, domains.get());
  EXPECT_EQ(host.compute(), TESSIVA_STATUS_ERROR);
  EXPECT_TRUE(host.inbox.said(" Missing or non suitable input for internal wrap!\n"));
  EXPECT_THAT(host.inbox.numbers(), testing::Contains(-9'000'001));
}

}  // namespace
}  // namespace tfe::test
