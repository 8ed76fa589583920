// The surface optimiser as a host sees it: a sound mesh of the same body, the same bytes twice, the sizes it is asked
// for, and updates of a kept run.
#include <set>

#include "api/host.h"

namespace tfe::test {
namespace {

const Settings kOptimised{{"surface_optimisation", "yes"}, {"number_of_subdomains", "1"}};

TEST(SurfaceOptimisation, KeepsTheBodyAndRepeatsItself) {
  for (const HostMesh& surface : {box(3), sphere(3), nested(2)}) {
    Host plain(surface, {{"number_of_subdomains", "1"}});
    ASSERT_EQ(plain.compute(), TESSIVA_STATUS_OK) << plain.errors();
    Host first(surface, kOptimised);
    ASSERT_EQ(first.compute(), TESSIVA_STATUS_OK) << first.errors();
    const HostMesh result = first.result();
    EXPECT_TRUE(is_sound(result));
    EXPECT_NEAR(volume_of(result), volume_of(plain.result()), 0.01 * volume_of(plain.result()));

    Host second(surface, kOptimised);
    ASSERT_EQ(second.compute(), TESSIVA_STATUS_OK);
    EXPECT_EQ(second.result().points, result.points);
  }
}

TEST(SurfaceOptimisation, RefinesACoarseCubeTowardsASmallSize) {
  Settings settings = kOptimised;
  settings.push_back({"surface_optimisation_density", "yes"});
  settings.push_back({"max_size", "0.25"});
  Host host(box(1), settings);
  ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
  const HostMesh result = host.result();
  EXPECT_TRUE(is_sound(result));
  EXPECT_GT(result.triangles.size(), box(1).triangles.size());
  std::set<int> tags;
  for (const auto& triangle : result.triangles) tags.insert(triangle.tag);
  EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

TEST(SurfaceOptimisation, UpdatesOnlyAKeptRun) {
  Host refused(box(2), kOptimised);
  EXPECT_LT(tessiva_tfe_session_update_mesh(refused.session), 0);
  ASSERT_EQ(refused.compute(), TESSIVA_STATUS_OK);
  EXPECT_LT(tessiva_tfe_session_update_mesh(refused.session), 0);

  Settings kept = kOptimised;
  kept.push_back({"adaptation", "yes"});
  Host host(box(2), kept);
  ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
  ASSERT_GE(tessiva_tfe_session_update_mesh(host.session), 0) << host.errors();
  EXPECT_TRUE(is_sound(host.result()));
}

}  // namespace
}  // namespace tfe::test
