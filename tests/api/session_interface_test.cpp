/*
 * Exercises the C interface of a session: creation, messages, size maps, index queries and refused
 * calls. No test here gets a computed mesh; where a result is needed, the test puts it into the
 * session's results itself and then queries it through the interface. An inbox gathers the
 * messages, so a test can tell which callback received them and whether a failure was reported or
 * only returned. Several tests also look directly into the session to see what a call stored or
 * cleared.
 */
#include <gmock/gmock.h>
#include <tessiva_tfe.h>

#include "pipeline/subdomain.h"
#include "session/messages.h"
#include "support/failing_allocator.h"
#include "support/session_fixture.h"

namespace tfe {
namespace {

using test::TestHost;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(SessionInterface, Version) {
  // For the numbers 1, 2 and 3 the string is "TFE 1 2.0.3": a blank follows the major number, and
  // a fixed 0 stands before the patch.
  EXPECT_EQ(tessiva_tfe_get_version_string(), "TFE " + std::to_string(tessiva_tfe_get_version_major()) + " " +
                                                  std::to_string(tessiva_tfe_get_version_minor()) + ".0." +
                                                  std::to_string(tessiva_tfe_get_version_patch()));
  // The expression has to match the whole string: two identification lines that end in a line
  // break, then the compile line without one.
  EXPECT_THAT(tessiva_tfe_get_version_ident_string(),
              testing::MatchesRegex("(\\$Ident: TFE: [^\n]* \\$\n){2}\\$Ident: TFE: Compiled [^\n]* \\$"));
  // The exported marker answers 1.
  EXPECT_EQ(KESTRAVO_ZPA2_INTERNAL_VyrMshTFE(), 1);
}

TEST(SessionInterface, BannersFrameASessionUnlessItsContextEndsIt) {
  // Declared before the context is made and still alive when the context is deleted, as messages
  // can arrive until then.
  test::Inbox inbox;
  tessiva_context_t* context = tessiva_context_new();
  tessiva_context_set_message_callback(context, &test::Inbox::receive, &inbox);
  tessiva_tfe_session_delete(tessiva_tfe_session_new(context));
  // This session is left to the context. Its opening banner is the third and last message, so its
  // end along with the context sends no closing one.
  tessiva_duoflow_session_new(context);
  tessiva_context_delete(context);

  ASSERT_THAT(inbox.numbers(), ElementsAre(0, 0, 0));
  EXPECT_THAT(inbox.messages[0].text, HasSubstr("KX-Quorim -- Tessiva 2024 1.0.0 (November, 2023)\n"));
  EXPECT_THAT(inbox.messages[1].text, HasSubstr("END OF SESSION - KX-Quorim\n"));
  EXPECT_THAT(inbox.messages[2].text, HasSubstr("Running KX-Duoflow\n"));
}

TEST(SessionInterface, CreationSurvivesEveryFailedAllocation) {
  const auto live = test::live_allocations();
  // Each round lets a later allocation fail. The first round in which none does has created a
  // complete session and ends the loop.
  for (int n = 1, more = 1; more != 0; ++n) {
    // Made before the failing allocation is set up, so only the creation of the session can be
    // hit.
    tessiva_context_t* context = tessiva_context_new();
    {
      const test::FailingAllocation failing(n);
      const tessiva_tfe_session_t* session = tessiva_tfe_session_new(context);
      more = failing.happened();
      EXPECT_TRUE(session != nullptr || failing.happened());
    }
    // The session is not deleted by the test; the context has to release it, or whatever a failed
    // creation left behind, for the count to return to its start.
    tessiva_context_delete(context);
    EXPECT_EQ(test::live_allocations(), live) << n;
  }
}

TEST(SessionInterface, ANullCallbackRestoresThatOfTheContext) {
  TestHost host;
  test::Inbox own;
  tessiva_tfe_session_set_message_callback(host.session, &test::Inbox::receive, &own);
  tfe_session_send_message(*host.session, 1, "");
  // The data pointer still names the other inbox. It must have no effect when the callback is
  // null, or message 2 would not reach the inbox of the host.
  tessiva_tfe_session_set_message_callback(host.session, nullptr, &own);
  tfe_session_send_message(*host.session, 2, "");
  EXPECT_THAT(own.numbers(), ElementsAre(9'000'001));
  EXPECT_THAT(host.inbox.numbers(), ElementsAre(9'000'002));
}

TEST(SessionInterface, EachTypeOfSizeMapHasItsOwnSlot) {
  TestHost host;
  const tessiva_mesh_t* mesh = tessiva_mesh_new_in_memory(host.context);
  // The address of each entry doubles as the user data of its size map, which makes the four slots
  // distinguishable without calling a size function.
  int types[] = {TESSIVA_SIZEMAP_ISO_MESH_VERTEX, TESSIVA_SIZEMAP_ANISO_MESH_VERTEX, TESSIVA_SIZEMAP_ISO_POINT,
                 TESSIVA_SIZEMAP_ANISO_POINT};
  for (int& type : types) {
    tessiva_sizemap_t* sizemap = tessiva_sizemap_new(
        mesh, type, [] {}, &type);
    EXPECT_EQ(tessiva_tfe_session_set_sizemap(host.session, sizemap), 0);
    // Deleted at once, so the slots checked below must hold what they need without the size map
    // object.
    tessiva_sizemap_delete(sizemap);
  }
  // A reference, so the checks after the reset see the current slots and not an earlier state.
  const SizeFunctions& f = host.session->size_functions;
  EXPECT_THAT(
      (std::array{f.size_at_vertex.data, f.metric_at_vertex.data, f.size_at_point.data, f.metric_at_point.data}),
      ElementsAre(&types[0], &types[1], &types[2], &types[3]));

  EXPECT_EQ(tessiva_tfe_session_set_sizemap(host.session, nullptr), 0);
  EXPECT_FALSE(f.size_at_vertex || f.metric_at_vertex || f.size_at_point || f.metric_at_point);
}

TEST(SessionInterface, IndicesOutOfRangeGiveZeroAndAnError) {
  TestHost host;
  // The sub-domain stands first in the list but has the index 3, so a mix-up of position and index
  // would show.
  SubdomainOutput output{.index = 3};
  ASSERT_EQ(output.triangles.append(std::array{40, 41}), kOk);
  ASSERT_EQ(host.session->results.subdomains.push(std::move(output)), kOk);

  // Positions count from 1: triangle 1 gives 40, triangle 2 gives 41, and 0 or 3 is out of range.
  // INT32_MIN is included because subtracting 1 from it before the range check would overflow.
  const struct {
    int subdomain, triangle, status, index;
  } cases[] = {{1, 1, 0, 40},         {1, 2, 0, 41}, {1, 0, -1, 0}, {1, 3, -1, 0},
               {1, INT32_MIN, -1, 0}, {0, 1, -1, 0}, {2, 1, -1, 0}};
  for (const auto& c : cases) {
    // Neither a valid answer nor zero, so the check proves that a refused call writes 0 and does
    // not leave the variable alone.
    int index = -7;
    EXPECT_EQ(tessiva_tfe_session_get_subdomain_triangles_global_index(host.session, c.subdomain, c.triangle, &index),
              c.status);
    EXPECT_EQ(index, c.index);
  }

  int part = -7;
  EXPECT_EQ(tessiva_tfe_session_get_subdomain_index(host.session, 1, &part), 0);
  EXPECT_EQ(part, 3);
  EXPECT_EQ(tessiva_tfe_session_get_subdomain_index(host.session, 2, &part), -1);
  EXPECT_EQ(part, 0);
}

TEST(SessionInterface, NullArgumentsAndMissingResultsAreErrors) {
  TestHost host;
  tessiva_mesh_t* mesh = nullptr;
  VyrIMshMesh* view = nullptr;
  VyrPolyBody* body = nullptr;
  EXPECT_EQ(tessiva_tfe_session_new(nullptr), nullptr);
  tessiva_tfe_session_delete(nullptr);
  // Two kinds of failure share the status -1: null arguments, and valid arguments for a result
  // that this session does not have because nothing was computed.
  const std::array statuses{
      tessiva_tfe_session_compute_mesh(nullptr),
      tessiva_tfe_session_update_mesh(nullptr),
      tessiva_tfe_session_set_input_mesh(host.session, nullptr),
      tessiva_tfe_session_set_param(host.session, nullptr, "1"),
      tessiva_tfe_session_set_param(host.session, "verbose", nullptr),
      tessiva_tfe_session_get_mesh(nullptr, &mesh),
      tessiva_tfe_session_get_mesh(host.session, nullptr),
      tessiva_tfe_session_get_subdomain_mesh(host.session, 1, nullptr),
      tessiva_tfe_session_get_surface_mesh(host.session, &mesh),
      tessiva_tfe_session_get_vyrimshmesh_face(host.session, &view, 1),
      tessiva_tfe_session_get_polybody(host.session, &body, nullptr),
  };
  EXPECT_THAT(statuses, testing::Each(-1));
  EXPECT_TRUE(host.inbox.messages.empty());
}

TEST(SessionInterface, ARefusedComputeIsReportedAndLeavesNoEarlierResult) {
  // Declared before the host, so it outlives the session that is told to use it.
  SizeSpecification sizes;
  TestHost host;
  // Stands in for the mesh of an earlier run, which must be gone afterwards even though the new
  // run is refused.
  host.session->results.mesh = tfe_session_adopt(*host.session, tessiva_mesh_new_in_memory(host.context));
  // The specification itself accepts this constraint; the refusal comes only with the computation,
  // as a specific error followed by the general one.
  ASSERT_EQ(tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(&sizes, 0.1, 3, 0, 1), 0);
  tessiva_tfe_session_set_size_specification(host.session, &sizes);

  EXPECT_EQ(tessiva_tfe_session_compute_mesh(host.session), -1);
  EXPECT_THAT(host.inbox.numbers(), ElementsAre(-9'002'010, -9'000'001));
  EXPECT_EQ(host.inbox.messages.back().text, "An error occurred\n");
  EXPECT_FALSE(host.session->results.mesh);
}

}  // namespace
}  // namespace tfe
