/*
 * Checks what a mesh run reports and how the caller can steer it through callbacks. Messages go to
 * the callback that is set, or to the fixture's list, and the callback's answer becomes the result
 * of sending. Timer reports travel the same way, so verbosity decides whether they are sent. A
 * last case pins the random sequence.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/mesh/messages.h"
#include "kernel/mesh/random.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/timers.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

TEST(MeshMessages, CarryTheirDataAndReturnTheCallbacksAnswer) {
  TestMesh mesh;
  tfe_mesh_set_message_callback(
      *mesh, [](tessiva_message_t*, void*) { return 7; }, nullptr);
  // This message goes to the callback alone, so the list checked below holds just one entry.
  EXPECT_EQ(tfe_mesh_send_message(*mesh, 0, "text"), 7);

  tfe_mesh_set_message_callback(*mesh, nullptr, nullptr);
  ASSERT_EQ(tfe_mesh_send_message_data(*mesh, -5105, std::array{3, 4}, std::array{0.5}), kOk);
  ASSERT_EQ(mesh.messages().size(), 1U);
  EXPECT_EQ(mesh.messages()[0].number, -5105);
  EXPECT_THAT(mesh.messages()[0].integers, ElementsAre(3, 4));
  EXPECT_THAT(mesh.messages()[0].reals, ElementsAre(0.5));

  // The 20000 characters asked for are cut to 16383.
  tfe_mesh_log(*mesh, kVerboseAlways, "%20000d", 1);
  EXPECT_EQ(mesh.messages().back().text.size(), 16383U);

  const FailingAllocation failure(1);
  EXPECT_EQ(tfe_mesh_send_message(*mesh, 0, "text"), kFailure);
}

TEST(MeshMessages, OnlyASuccessfulAnswerCanInterrupt) {
  struct Case {
    int stop, answer, expected;
  };
  TestMesh mesh;
  EXPECT_EQ(tfe_mesh_poll_interrupt(*mesh), kOk);
  // A nonzero stop counts only with answer 0: {2, 0} interrupts, {2, -1} is ignored.
  for (Case c : {Case{0, 0, kOk}, Case{2, 0, kInterrupted}, Case{2, -1, kOk}}) {
    const auto answer = [](int* stop, void* data) {
      *stop = static_cast<Case*>(data)->stop;
      return static_cast<Case*>(data)->answer;
    };
    tfe_mesh_set_interrupt_callback(*mesh, answer, &c);
    EXPECT_EQ(tfe_mesh_poll_interrupt(*mesh), c.expected);
  }
}

TEST(MeshTimers, OnlyAReportThatIsSentRestartsTheLastTimer) {
  TestMesh mesh;
  // The value -1 shows whether a timer was restarted, as a restart leaves 0 or more.
  mesh->timers.last.elapsed = mesh->timers.intermediate.elapsed = -1;
  mesh->params.verbose = 9;
  tfe_timer_report(*mesh);
  EXPECT_EQ(mesh->timers.last.elapsed, -1);

  tfe_timer_report_step(*mesh, kVerboseStages);
  ASSERT_EQ(mesh.messages().size(), 3U);
  EXPECT_THAT(mesh.messages()[1].text, StartsWith("  time since last intermediate timer : cpu = "));
  EXPECT_GE(mesh->timers.last.elapsed, 0);
  EXPECT_EQ(mesh->timers.intermediate.elapsed, -1);
}

TEST(MeshRandom, EveryMeshDrawsTheSameSequence) {
  TestMesh mesh;
  // Fixed numbers reveal a change of seed or formula, which would alter results that depend on the
  // draws.
  for (const int expected : {12345, 1406932606, 654583775}) EXPECT_EQ(tfe_rand_next(*mesh), expected);
}

}  // namespace
}  // namespace tfe::test
