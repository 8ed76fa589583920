/*
 * Checks how many subdomains a surface is given: the ideal count comes from the session's
 * parameters, the vertices and the volume ratio, and is then rounded.
 */
#include "parallel/subdomain_count.h"

#include "support/session_fixture.h"

namespace tfe {
namespace {

TEST(SubdomainCount, FollowsTheSurfaceTheVolumeAndTheStrategy) {
  const struct {
    // The first two rows pin the threshold under default settings: 74'999 vertices stay whole and
    // 75'000 are split.
    int vertices;
    double volume_ratio;
    test::Settings settings;
    int count;
  } cases[] = {
      {74'999, 1, {}, 1},
      {75'000, 1, {}, 2},
      {100'000, 1, {}, 4},
      {260'000, 0.25, {}, 2},
      {1'000'000, 0.0625, {}, 2},
      {1'400'000, 0.0625, {}, 7},
      {1'400'000, 0.0625, {{"max_number_of_threads", "1"}}, 4},
      {10'000'000, 1, {}, 16},
      {10'000'000, 1, {{"parallel_strategy", "aggressive"}}, 16},
      {10'000'000, 1, {{"max_number_of_threads", "0"}}, 1},
      {10'000'000, 1, {{"max_number_of_threads", "2000000000"}}, 200},
      {10'000'000, 1, {{"parallel_strategy", "reproducible"}}, 200},
      {10'000'000, 1, {{"parallel_strategy", "reproducible"}, {"optimisation_level", "strong"}}, 240},
      {10'000'000, 1, {{"internal_points", "no"}}, 1},
  };
  for (const auto& c : cases) {
    // A new host for each row keeps its settings from reaching the next.
    const test::TestHost host(c.settings);
    const double ideal = tfe_subdomain_ideal_count(host.session->params, c.vertices, c.volume_ratio);
    EXPECT_EQ(tfe_subdomain_round_count(ideal), c.count) << "case " << &c - cases;
  }
}

}  // namespace
}  // namespace tfe
