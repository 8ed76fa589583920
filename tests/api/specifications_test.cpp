/*
 * Checks what the size, domain and morphing specifications record when they are filled through the
 * C interface. The tests call the setters and then compare the stored lists and fields directly,
 * mostly without a session. Refused calls are followed by a look at the state, since a refusal
 * must leave earlier entries and values in place. Size constraints are read from index 0, while
 * domain constraints are read from index 1, where 0 means not found. The last tests deal with who
 * deletes a morphing specification: the caller, unless a session has taken it.
 */
#include <gmock/gmock.h>
#include <tessiva_tfe.h>

#include <cmath>

#include "session/session.h"
#include "support/failing_allocator.h"
#include "support/session_fixture.h"

namespace tfe {
namespace {

using test::TestHost;
using testing::FieldsAre;

TEST(SizeSpecification, RecordsLawsAndLocations) {
  TestHost host;
  SizeSpecification* sizes = tessiva_tfe_size_specification_new(host.context);
  EXPECT_EQ(tessiva_tfe_size_specification_add_growth_constraint_on_subdomain(sizes, 1.2, 0.1, 2, 99, 7, -1), 0);
  // Accepted but not recorded: four calls succeed and three constraints are stored, so the
  // geometric law below ends up at index 1.
  EXPECT_EQ(tessiva_tfe_size_specification_add_boundary_layer_null_constraint_on_face(sizes, 2000, 1, 1), 0);
  EXPECT_TRUE(tfe_size_specification_has_subdomain_growth(sizes));
  // Neither the growth law nor the null constraint counts as a layer constraint.
  EXPECT_FALSE(tfe_size_specification_has_layer_constraints(sizes));
  EXPECT_EQ(tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_on_face(sizes, 0.1, 1.2, 1.3, 4, 9,
                                                                                           1, 3000, 7, -1),
            0);
  EXPECT_EQ(tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_domain(sizes, 0.5, 3, 0, 2), 0);
  EXPECT_TRUE(tfe_size_specification_has_layer_constraints(sizes));

  const List<SizeConstraint>& all = sizes->constraints;
  ASSERT_EQ(all.count(), 3);
  // FieldsAre compares all members in the order of their declaration and needs one matcher for
  // each, so a member added to the struct has to be added here as well.
  EXPECT_THAT(all[0].growth, FieldsAre(1.2, 0.1, 2));
  // The 99 passed before the tag 7 and the orientation -1 is not found in the recorded location.
  EXPECT_THAT(all[0].location, FieldsAre(LocationKind::LegacyDomain, 0, 0, 0, 7, -1));
  EXPECT_THAT(all[1].layers, FieldsAre(0.1, 1.2, 1.3, 4, 9, true));
  EXPECT_THAT(all[1].location, FieldsAre(LocationKind::TypedFace, 0, 0, 3000, 7, -1));
  // A uniform law has no growth, so the fields between the size and the layer count stay zero, and
  // the 3 lands in the fifth field.
  EXPECT_THAT(all[2].layers, FieldsAre(0.5, 0, 0, 0, 3, false));
  EXPECT_EQ(all[2].location.domain_constraint, 2);
  tessiva_tfe_size_specification_delete(sizes);
}

// The laws that grow, at the boundary of a domain constraint: the arguments in the order given.
TEST(SizeSpecification, GrowingLawsAtADomainKeepTheirArguments) {
  SizeSpecification sizes;
  EXPECT_EQ(tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_domain(&sizes, 0.1, 0.02, 0.03,
                                                                                              2, 6, 1, 3),
            0);
  EXPECT_EQ(tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_domain(&sizes, 0.2, 1.1, 1.4, 4,
                                                                                             8, 0, 5),
            0);
  ASSERT_EQ(sizes.constraints.count(), 2);
  EXPECT_EQ(sizes.constraints[0].law, SizeLaw::Arithmetic);
  // The numbers all differ, so two swapped arguments could not go unnoticed.
  EXPECT_THAT(sizes.constraints[0].layers, FieldsAre(0.1, 0.02, 0.03, 2, 6, true));
  EXPECT_THAT(sizes.constraints[0].location, FieldsAre(LocationKind::Domain, 0, 3, 0, 0, 0));
  EXPECT_EQ(sizes.constraints[1].law, SizeLaw::Geometric);
  EXPECT_THAT(sizes.constraints[1].layers, FieldsAre(0.2, 1.1, 1.4, 4, 8, false));
  EXPECT_EQ(sizes.constraints[1].location.domain_constraint, 5);
  EXPECT_EQ(tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_domain(nullptr, 0.1, 0.02, 0.03,
                                                                                              2, 6, 1, 3),
            -1);
}

TEST(SizeSpecification, ABadLocationAddsNothing) {
  SizeSpecification sizes;
  // A short name for the function, as the calls below differ in a single argument each.
  const auto on_face = &tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_on_face;
  // One bad value for each call: a face type of 2500, a tag of 0, an orientation of 0, an
  // orientation of 2, and an orientation of 0 for a sub-domain.
  const std::array statuses{
      on_face(&sizes, 0.1, 3, 0, 2500, 1, 1),
      on_face(&sizes, 0.1, 3, 0, 2000, 0, 1),
      on_face(&sizes, 0.1, 3, 0, 2000, 1, 0),
      tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(&sizes, 0.1, 3, 0, 5, 2),
      tessiva_tfe_size_specification_add_growth_constraint_on_subdomain(&sizes, 1.2, 0.1, 2, 0, 7, 0),
  };
  EXPECT_THAT(statuses, testing::Each(-5));
  EXPECT_TRUE(sizes.constraints.empty());
  // A null specification has its own status, -1, even with a valid location.
  EXPECT_EQ(on_face(nullptr, 0.1, 3, 0, 2000, 1, 1), -1);
}

// Tags and orientations in parallel lists, as the C interface takes them. Both must have the same
// length, because the count comes from the tags alone.
struct Pairs {
  std::vector<int> tags;
  std::vector<int> orientations;

  int count() const { return static_cast<int>(tags.size()); }
  int add_to(DomainSpecification& domains) const {
    // The last two arguments become the two flags of the stored options, here false and true.
    return tessiva_tfe_domain_specification_add_explicit_constraint(&domains, tags.data(), orientations.data(), count(),
                                                                    0, 1);
  }
  // Gives the position counted from 1, or 0 when no constraint has exactly these pairs.
  int position_in(const DomainSpecification& domains) const {
    return tessiva_tfe_domain_specification_find_domain_constraint(&domains, tags.data(), orientations.data(), count());
  }
};

TEST(DomainSpecification, TheSamePairsInAnyOrderAreOneConstraint) {
  DomainSpecification domains;
  // The same tag with both orientations is allowed, since the pairs (5, 1) and (5, -1) differ.
  const Pairs both_sides{{5, 5}, {1, -1}};
  const Pairs reordered{{8, 5}, {-1, 1}};
  // The second addition of the same pairs succeeds without a new entry, so two constraints remain
  // after three calls.
  for (const Pairs& pairs : {Pairs{{5, 8}, {1, -1}}, both_sides, both_sides}) EXPECT_EQ(pairs.add_to(domains), 0);
  // Names the pairs of the first constraint in another order. It takes over that entry with its
  // own kind and flags, and the count stays at two.
  EXPECT_EQ(tessiva_tfe_domain_specification_add_artificial_constraint(&domains, reordered.tags.data(),
                                                                       reordered.orientations.data(), 2, 1),
            0);

  ASSERT_EQ(domains.constraints.count(), 2);
  EXPECT_THAT(DomainOptions(domains.constraints[1]), FieldsAre(DomainKind::Artificial, true, false));
  EXPECT_THAT(DomainOptions(domains.constraints[2]), FieldsAre(DomainKind::Explicit, false, true));
  EXPECT_EQ(reordered.position_in(domains), 1);
  EXPECT_EQ(both_sides.position_in(domains), 2);
  // Part of the pairs is no match, and neither are the right tags with another orientation.
  EXPECT_EQ((Pairs{{5}, {1}}.position_in(domains)), 0);
  EXPECT_EQ((Pairs{{5, 8}, {1, 1}}.position_in(domains)), 0);
}

TEST(DomainSpecification, EveryFailureIsAnErrorThatChangesNothing) {
  DomainSpecification domains;
  // Lets the first and then the second allocation of an addition fail. Had either left an entry
  // behind, the count at the end would not be 1.
  for (const int n : {1, 2}) {
    const test::FailingAllocation failing(n);
    EXPECT_EQ((Pairs{{5, 8}, {1, 1}}.add_to(domains)), -1);
  }
  ASSERT_EQ((Pairs{{5, 8}, {1, 1}}.add_to(domains)), 0);
  // The same pair twice, an orientation of 0, and no pairs at all.
  for (const Pairs& bad : {Pairs{{5, 5}, {1, 1}}, Pairs{{5}, {0}}, Pairs{}}) EXPECT_EQ(bad.add_to(domains), -1);
  EXPECT_EQ(domains.constraints.count(), 1);
}

TEST(MorphingSpecification, AResetForgetsTargetsAndKeepsTags) {
  MorphingSpecification morphing;
  const double position[] = {1, 2, 3};
  EXPECT_EQ(tessiva_tfe_morphing_specification_set_target_coordinates_for_vertex(&morphing, 4, position), 0);
  // The null position is refused, and the target set for vertex 4 just before must survive it, as
  // the next check shows.
  EXPECT_EQ(tessiva_tfe_morphing_specification_set_target_coordinates_for_vertex(&morphing, 4, nullptr), -1);
  EXPECT_THAT(std::span<const MorphingTarget>(morphing.targets), testing::ElementsAre(FieldsAre(4, Vec3{1, 2, 3})));

  EXPECT_EQ(tessiva_tfe_morphing_specification_has_crack_front_edges_tags(&morphing), 0);
  // The same tag is added twice with success but kept once, which the count after the reset
  // confirms.
  for (const int tag : {6, 6})
    EXPECT_EQ(tessiva_tfe_morphing_specification_add_crack_front_edges_tag(&morphing, tag), 0);
  tessiva_tfe_morphing_specification_add_seam_surf1_tag(&morphing, 1);
  // Seam surfaces count as given only when both sides have a tag; with the first alone the answer
  // is still 0.
  EXPECT_EQ(tessiva_tfe_morphing_specification_has_seam_surf_tags(&morphing), 0);
  tessiva_tfe_morphing_specification_add_seam_surf2_tag(&morphing, 2);

  tessiva_tfe_morphing_specification_reset(&morphing);
  EXPECT_TRUE(morphing.targets.empty());
  EXPECT_EQ(morphing.crack_front_edge_tags.count(), 1);
  EXPECT_EQ(tessiva_tfe_morphing_specification_has_seam_surf_tags(&morphing), 1);
}

TEST(MorphingSpecification, TakesTheSessionsSettingsWhenTheyAreInRange) {
  TestHost host;
  MorphingSpecification morphing;
  // Calls all three functions in the order written, so the first pass can be compared with 0 and
  // the second with -1.
  const auto take_all = [&] {
    return std::array{tessiva_tfe_morphing_spec_set_normalize_local_size_from_tfes(host.session, &morphing),
                      tessiva_tfe_morphing_spec_set_num_layers_local_size_from_tfes(host.session, &morphing),
                      tessiva_tfe_morphing_spec_set_num_layers_size_transition_from_tfes(host.session, &morphing)};
  };
  EXPECT_THAT(take_all(), testing::Each(0));
  // All three lie below the lowest values accepted: the density has to be at least 1e-6, and the
  // layer counts must not be negative.
  host.set({{"seam_crack_normalized_density", "5e-7"},
            {"seam_crack_num_local_layers", "-1"},
            {"seam_crack_num_transition_layers", "-1"}});
  EXPECT_THAT(take_all(), testing::Each(-1));

  // The values taken in the first pass are still there, so a refused setting does not overwrite
  // anything.
  EXPECT_EQ(morphing.normalised_local_size, 1.0);
  EXPECT_EQ(morphing.local_size_layers, 4);
  EXPECT_EQ(morphing.size_transition_layers, 3);
}

TEST(MorphingSpecification, RefusesSizesAndLayerCountsOutOfRange) {
  TestHost host;
  const auto live = test::live_allocations();
  MorphingSpecification* morphing = tessiva_tfe_morphing_specification_new(host.context);
  ASSERT_NE(morphing, nullptr);
  // The status applies to all three setters. The first two rows are accepted, including the limits
  // 1e-6 and 0, and the last two are refused. Not-a-number is among them because it compares false
  // with any limit and slips through a check written as "less than the minimum".
  const struct {
    double size;
    int local_layers, transition_layers;
    int status;
  } cases[] = {{2.5, 6, 0, 0}, {1e-6, 0, 9, 0}, {9e-7, -1, -1, -1}, {std::nan(""), -4, -2, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(tessiva_tfe_morphing_specification_set_normalize_local_size(morphing, c.size), c.status) << c.size;
    EXPECT_EQ(tessiva_tfe_morphing_specification_set_num_layers_local_size(morphing, c.local_layers), c.status);
    EXPECT_EQ(tessiva_tfe_morphing_specification_set_num_layers_size_transition(morphing, c.transition_layers),
              c.status);
  }
  // The second row was the last one accepted, so its values must have outlived both refused rows.
  EXPECT_EQ(morphing->normalised_local_size, 1e-6);
  EXPECT_EQ(morphing->local_size_layers, 0);
  EXPECT_EQ(morphing->size_transition_layers, 9);
  EXPECT_EQ(tessiva_tfe_morphing_specification_set_num_layers_local_size(nullptr, 1), -1);

  // One that no session took is the caller's to delete.
  tessiva_tfe_morphing_specification_delete(morphing);
  tessiva_tfe_morphing_specification_delete(nullptr);
  EXPECT_EQ(test::live_allocations(), live);
}

TEST(MorphingSpecification, TheSessionDeletesEachThatItWasGivenOnce) {
  const auto live = test::live_allocations();
  {
    TestHost host;
    MorphingSpecification* first = tessiva_tfe_morphing_specification_new(host.context);
    MorphingSpecification* second = tessiva_tfe_morphing_specification_new(host.context);
    // The second specification is given twice in a row. Giving it again must not delete it as the
    // one being replaced, and the session must not delete it twice at its end.
    for (MorphingSpecification* given : {first, second, second}) {
      EXPECT_EQ(tessiva_tfe_session_set_morphing_specification(host.session, given), 0);
    }
    EXPECT_TRUE(host.session->params.morph);
    // Writes to the specification after the repeated call, which requires that it is still alive.
    EXPECT_EQ(tessiva_tfe_morphing_specification_add_seam_surf1_tag(second, 1), 0);
  }
  // The host has ended with its block, so the count also covers the first specification, which was
  // replaced.
  EXPECT_EQ(test::live_allocations(), live);
}

}  // namespace
}  // namespace tfe
