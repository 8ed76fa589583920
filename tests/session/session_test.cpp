/*
 * Exercises the ownership of a session's results and the parameters a session hands to a mesh.
 * Results are adopted by the session and go either when a run is released or together with the
 * session or its context; a result that was set as input has to survive the release. Counts of
 * live allocations, taken before and after, show leaks. The parameter tests copy twice into the
 * same object, so values left from the first copy would show in the second.
 */
#include "session/session.h"

#include <gmock/gmock.h>

#include "support/failing_allocator.h"
#include "support/session_fixture.h"

namespace tfe {
namespace {

using test::TestHost;

// Results as a run would leave them: a mesh of one vertex, and its size.
void give_results(Session& session, double size) {
  SessionResults& results = session.results;
  results.mesh = tfe_session_adopt(session, tessiva_mesh_new_in_memory(session.context));
  // The size map is made for this mesh and gets its single size at vertex 1, so the mesh needs
  // that vertex first.
  tessiva_mesh_set_vertex_count(results.mesh.get(), 1);
  results.sizemap =
      tfe_session_adopt(session, tessiva_sizemap_new_in_memory(results.mesh.get(), TESSIVA_SIZEMAP_ISO_MESH_VERTEX));
  tessiva_sizemap_iso_mesh_vertex_set_size(results.sizemap.get(), 1, &size);
}

TEST(Session, ResultsGoOnceWhicheverOfSessionAndContextGoesFirst) {
  // Counted before a host exists, so that session, context and results must all be gone for the
  // numbers to match.
  const auto live = test::live_allocations();
  for (const bool session_first : {true, false}) {
    TestHost host;
    give_results(*host.session, 1);
    ASSERT_EQ(host.session->results.subdomains.push(
                  {.mesh = tfe_session_adopt(*host.session, tessiva_mesh_new_in_memory(host.context))}),
              kOk);
    // In the other round nothing here deletes the session, and it has to go when the host leaves
    // scope.
    if (session_first) tessiva_tfe_session_delete(host.session);
  }
  EXPECT_EQ(test::live_allocations(), live);
}

TEST(Session, AResultThatBecameTheInputOutlivesItsRun) {
  TestHost host;
  Session& session = *host.session;
  give_results(session, 2.5);
  ASSERT_EQ(tessiva_tfe_session_set_input_mesh(&session, session.results.mesh.get()), kOk);
  ASSERT_EQ(tessiva_tfe_session_set_sizemap(&session, session.results.sizemap.get()), kOk);
  // The run gives up its results, but the mesh and the size map now also serve as input and must
  // stay alive.
  tfe_session_release_run(session);
  EXPECT_FALSE(session.results.mesh || session.results.sizemap);

  // This baseline includes the first results, which are held as input. The second results have no
  // such holder, so releasing them must bring the count back here.
  const auto live = test::live_allocations();
  give_results(session, 7);
  tfe_session_release_run(session);
  EXPECT_EQ(test::live_allocations(), live);

  int vertices = 0;
  double size = 0;
  EXPECT_EQ(tessiva_mesh_get_vertex_count(session.input_mesh, &vertices), kOk);
  EXPECT_EQ(session.size_functions.size_at_vertex(1, &size), kOk);
  // Still the size of the first run; the 7 of the second must not have reached the input.
  EXPECT_EQ(size, 2.5);
}

TEST(Session, AMeshGetsTheResilientOptionsOnlyInAResilientRun) {
  TestHost host;
  MeshParameters params;
  ASSERT_EQ(tfe_session_copy_parameters(*host.session, params), kOk);
  EXPECT_TRUE(params.resilient.propagate_tag_on_entity_collapse);
  EXPECT_FALSE(params.resilient.intersect_surface_entities);

  host.set({{"resilient_insertion", "yes"}});
  ASSERT_EQ(tfe_session_copy_parameters(*host.session, params), kOk);
  EXPECT_FALSE(params.resilient.propagate_tag_on_entity_collapse);
  EXPECT_TRUE(params.resilient.intersect_surface_entities);
}

TEST(Session, AMeshGetsDerivedValuesAndTheSizeFunctionOfItsMetric) {
  TestHost host(
      {{"optimisation", "no"}, {"gradation", "2"}, {"numerical_resolution", "0.1"}, {"given_cfd_box", "3,4"}});
  // Only the size function for isotropic runs is set, which is why the copy after the switch to an
  // anisotropic metric must end up without one.
  host.session->size_functions.size_at_point.function = [](const double*, double*, void*) { return 0; };
  MeshParameters params;
  ASSERT_EQ(tfe_session_copy_parameters(*host.session, params), kOk);
  EXPECT_EQ(params.optimisation_level, OptimisationLevel::None);
  // The mesh works with the logarithm of the gradation: ln 2 = 0.693147.
  EXPECT_NEAR(params.log_gradation, 0.693147, 1e-6);
  EXPECT_EQ(params.scaled_resolution, 0.1);
  EXPECT_THAT(std::span<const int>(params.given_cfd_box), testing::ElementsAre(3, 4));
  EXPECT_TRUE(params.size_function);

  host.set({{"metric", "anisotropic"}});
  ASSERT_EQ(tfe_session_copy_parameters(*host.session, params), kOk);
  EXPECT_FALSE(params.size_function);
}

}  // namespace
}  // namespace tfe
