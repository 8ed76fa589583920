/*
 * Checks how messages and interrupt polls raised on a mesh reach the host. The fixture gives each
 * test a new host and sub-domain; a test sends through the mesh and then reads the newest entry of
 * the host's inbox. Mesh vertex numbers and input ids differ by ten there, so a number that was
 * not translated shows at once.
 */
#include <tessiva/message.h>

#include "kernel/mesh/messages.h"
#include "pipeline/subdomain.h"
#include "support/session_fixture.h"

namespace tfe::test {
namespace {

// Parts 3 to 4 of a run, in which the vertices 11 to 15 have the input ids 1 to 5.
class Relays : public testing::Test {
 protected:
  TestHost host;
  Owned<tfe_subdomain_t> subdomain = tfe_subdomain_new(*host.session);
  tfe_mesh_t& mesh = *subdomain->mesh;

  void SetUp() override {
    mesh.parts = {.first = 3, .middle = 3, .last = 4};
    for (int id = 1; id <= 5; ++id) ASSERT_EQ(mesh.vertices.input_id.set(10 + id, id), kOk);
  }

  // Needs at least one message in the inbox, as back() on an empty vector is undefined.
  const HostMessage& last() const { return host.inbox.messages.back(); }
};

TEST_F(Relays, InformationNamesItsPartsFromVerbosityThreeOn) {
  host.set({{"verbose", "3"}});
  // The text holds a %s to show that it is passed on as it stands and not used as a format.
  tfe_mesh_send_message(mesh, kMessageInformation, "100 %s\n");
  EXPECT_EQ(last().text, "sd 3-4 : 100 %s\n");

  host.set({{"verbose", "2"}});
  tfe_mesh_send_message(mesh, kMessageInformation, "Step\n");
  EXPECT_EQ(last().text, "Step\n");
}

TEST_F(Relays, FailuresSpeakOfInputVertices) {
  // The integers before and after translation, and the text that the host must see.
  struct Case {
    int code;
    std::vector<int> sent;
    std::vector<int> received;
    const char* text;
  };
  // How many integers are vertices depends on the code: -8411 translates 13 to 3 but leaves the 14
  // behind it alone. A number outside the table, such as 400'000 or -1, becomes 0, and a vertex
  // that was not sent is printed as 0. An unlisted code keeps its integers and its own text.
  const Case cases[] = {
      {5105, {12, 11}, {2, 1}, "Two required vertices are too close : 2 and 1\n"},
      {-5110, {11, 12, 13, 14}, {1, 2, 3, 4}, "Surface edges (1, 2) and (3, 4) are intersecting\n"},
      {-5120, {11, 12, 13, 14, 15}, {1, 2, 3, 4, 5}, "Surface edge (1, 2) and triangle (3, 4, 5) are intersecting\n"},
      {-8411, {13, 14}, {3, 14}, "Cannot insert required vertex (3)\n"},
      {-8441, {12, 400'000}, {2, 0}, "Cannot insert required edge (2, 0)\n"},
      {-8423, {-1, 15}, {0, 5}, "Cannot insert required triangle (0, 5, 0)\n"},
      {-8480, {}, {}, "Cannot insert required entities\n"},
      {-1, {11}, {11}, "its own text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(tfe_mesh_send_message_data(mesh, c.code, c.sent, std::array{0.5}, "its own text"), kOk);
    // Codes move nine million away from zero: 5105 becomes 9'005'105 and -8441 becomes -9'008'441.
    EXPECT_EQ(last().number, c.code + (c.code < 0 ? -9'000'000 : 9'000'000));
    EXPECT_EQ(last().integers, c.received);
    EXPECT_EQ(last().reals, std::vector{0.5});
    EXPECT_EQ(last().text, c.text);
  }
  EXPECT_EQ(host.session->error_count, 0);
}

TEST_F(Relays, AMessageThatCannotBeRelayedIsNotLostSilently) {
  // With 112 integers the relay fails, yet the host still gets one message under the same number
  // with a substitute text.
  EXPECT_EQ(tfe_mesh_send_message_data(mesh, -8441, std::vector(112, 11)), kFailure);
  ASSERT_EQ(host.inbox.messages.size(), 1U);
  EXPECT_EQ(last().number, -9'008'441);
  EXPECT_EQ(last().text, "cannot_format_message_properly\n");
}

TEST_F(Relays, PollsGoToTheFunctionThatTheDriverSet) {
  EXPECT_EQ(tfe_mesh_poll_interrupt(mesh), kOk);
  int state = 1;
  // The request to stop travels through *stop; the return value of 0 reports that the function
  // itself worked.
  const auto read_state = [](int* stop, void* data) {
    *stop = *static_cast<int*>(data);
    return 0;
  };
  tfe_subdomain_set_interrupt(*subdomain, read_state, &state);
  EXPECT_EQ(tfe_mesh_poll_interrupt(mesh), kInterrupted);
}

}  // namespace
}  // namespace tfe::test
