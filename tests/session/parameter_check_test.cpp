/*
 * Checks how parameter validation reacts to settings and inputs that force one subdomain, and how
 * it brings numbers into range. The subdomain cases go through one helper that asks for 8, runs
 * the check and reads the count back, so a result of 8 means that nothing objected. The check
 * writes its corrections into the session's own parameters, so the request has to be made anew
 * before each check.
 */
#include "session/parameter_check.h"

#include <gmock/gmock.h>

#include "support/session_fixture.h"

namespace tfe {
namespace {

using test::Settings;
using test::TestHost;

// The message must appear exactly when the count is 1: a silent change fails, and so does a
// message without a change.
int subdomains_after_check(TestHost& host) {
  host.set({{"number_of_subdomains", "8"}, {"verbose", "0"}});
  // A session may be checked several times, and a forcing message left from an earlier check would
  // be taken for one of this check.
  host.inbox.messages.clear();
  EXPECT_EQ(tfe_session_check_parameters(*host.session), kOk);
  const int count = host.session->params.number_of_subdomains;
  EXPECT_EQ(host.inbox.said("          Forcing the number of parallel subdomains to 1.\n"), count == 1);
  return count;
}

TEST(ParameterCheck, FeaturesOfTheWholeDomainForceOneSubdomain) {
  const std::vector<std::pair<Settings, int>> cases{
      {{{"resilient_insertion", "yes"}}, 1},
      {{{"idealisation", "yes"}}, 1},
      {{{"morph", "yes"}}, 1},
      {{{"adaptation", "yes"}}, 1},
      {{{"extract_vyrimshmesh", "yes"}}, 1},
      {{{"extract_polybody", "yes"}}, 1},
      {{{"surface_optimisation", "yes"}}, 1},
      {{{"insert_surface", "no"}}, 1},
      {{{"disable_surface_insertion", "yes"}}, 1},
      {{{"discard_unrelevant_domains", "yes"}}, 1},
      {{{"create_cfd_box", "2"}, {"create_cfd_box_symmetry", "y_min"}}, 1},
      {{{"create_cfd_box", "2"}}, 8},
      {{{"create_cfd_box_symmetry", "y_min"}}, 8},
  };
  for (const auto& [settings, subdomains] : cases) {
    TestHost host(settings);
    EXPECT_EQ(subdomains_after_check(host), subdomains) << settings.front().first;
  }
}

TEST(ParameterCheck, SoDoTetrahedraGrowthConstraintsAndQuadranglesWithoutLayers) {
  SizeSpecification sizes;
  TestHost host(Settings{{"metric", "aniso"}});
  tessiva_mesh_t* input = tessiva_mesh_new_in_memory(host.context);
  host.session->input_mesh = input;
  host.session->size_specification = &sizes;
  EXPECT_EQ(subdomains_after_check(host), 8);

  // One quadrangle is enough to force 1 while the size specification is still empty; the Uniform
  // law appended next lifts that again.
  tessiva_mesh_set_quadrangle_count(input, 1);
  EXPECT_EQ(subdomains_after_check(host), 1);
  ASSERT_EQ(tfe_size_specification_append(sizes, {.law = SizeLaw::Uniform}), kOk);
  EXPECT_EQ(subdomains_after_check(host), 8);

  tessiva_mesh_set_tetrahedron_count(input, 1);
  EXPECT_EQ(subdomains_after_check(host), 1);
  // Taken back so that the last forcing can come from the growth constraint alone.
  tessiva_mesh_set_tetrahedron_count(input, 0);

  ASSERT_EQ(tfe_size_specification_append(sizes, {SizeLaw::Growth, {.kind = LocationKind::LegacyDomain, .side = 1}}),
            kOk);
  EXPECT_EQ(subdomains_after_check(host), 1);
}

TEST(ParameterCheck, BringsValuesIntoRangeEvenWhenItRefusesIsotropicLayers) {
  SizeSpecification sizes;
  ASSERT_EQ(tfe_size_specification_append(sizes, {.law = SizeLaw::Geometric}), kOk);
  TestHost host({{"number_of_subdomains", "-3"},
                 {"gradation", "0"},
                 {"min_size", "-5"},
                 {"max_size", "0.1r"},
                 {"volume_proximity_layers", "-1"},
                 {"worst_acceptable_quality", "1.7"},
                 {"worst_acceptable_user_quality", "-0.2"}});
  host.session->size_specification = &sizes;

  // The Geometric law causes the failure, yet the corrections below must have been made all the
  // same.
  EXPECT_EQ(tfe_session_check_parameters(*host.session), kFailure);
  EXPECT_THAT(host.inbox.numbers(), testing::ElementsAre(-9'002'010));
  const SessionParameters& params = host.session->params;
  EXPECT_EQ(params.number_of_subdomains, 0);
  EXPECT_EQ(params.gradation, 1.05);
  // A size is a pair of absolute and relative value. The absolute parts, -5 here and the -1 that
  // stands beside 0.1r, both become 0, while the relative parts stay as they were.
  EXPECT_THAT(params.min_size, testing::FieldsAre(0, -1));
  EXPECT_THAT(params.max_size, testing::FieldsAre(0, 0.1));
  EXPECT_EQ(params.min_number_of_layers, 0);
  EXPECT_EQ(params.worst_acceptable_quality, 1);
  EXPECT_EQ(params.worst_acceptable_user_quality, 0);
}

}  // namespace
}  // namespace tfe
