/*
 * Sends messages, errors and progress through a session and checks what reaches the host's inbox,
 * the error count and the debug log. These are separate outcomes of one call: an error can count
 * without being delivered, and be delivered without being counted.
 */
#include "session/messages.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "support/failing_allocator.h"
#include "support/session_fixture.h"

namespace tfe {
namespace {

using test::TestHost;
using testing::ElementsAre;

TEST(SessionMessages, CarryTheBaseAndLabelOfTheirModule) {
  TestHost host;
  for (const int code : {0, 9001, -3000, 1'008'480, -2'000'000, INT32_MIN}) {
    tfe_session_send_message(*host.session, code, "text");
  }
  tfe_session_send_message(*tessiva_duoflow_session_new(host.context), -1, "text");

  // Only the last six digits of a code are kept, then the base of the module is added with the
  // sign of the code: 1'008'480 becomes 8'480 and then 9'008'480. When nothing remains, as for
  // -2'000'000, the number is 0. INT32_MIN leaves 483'648; its sign cannot be dropped before the
  // digits are cut, as the result would overflow.
  EXPECT_THAT(host.inbox.numbers(), ElementsAre(0, 9'009'001, -9'003'000, 9'008'480, 0, -9'483'648, -12'000'001));
  EXPECT_EQ(host.inbox.messages.front().label, "KX-Quorim");
  EXPECT_EQ(host.inbox.messages.back().label, "KX-Duoflow");
}

TEST(SessionMessages, AnErrorCountsEvenWhenNobodyGetsItButNotWithData) {
  TestHost host;
  Session& session = *host.session;
  EXPECT_EQ(tfe_session_send_message_data(session, -8441, std::array{7, 9}, std::array{0.5}, "edge"), kOk);
  EXPECT_THAT(host.inbox.messages.at(0).integers, ElementsAre(7, 9));
  EXPECT_THAT(host.inbox.messages.at(0).reals, ElementsAre(0.5));
  EXPECT_EQ(session.error_count, 0);

  session.on_message = {};
  EXPECT_EQ(tfe_session_send_message(session, -1, "unheard"), kOk);
  const test::FailingAllocation failing(1);
  // The message cannot be built and the call fails, yet the error counts, which makes two with the
  // unheard one.
  EXPECT_EQ(tfe_session_send_message(session, -1, "never made"), kFailure);
  EXPECT_EQ(session.error_count, 2);
}

TEST(SessionMessages, ProgressOnlyRisesInWholePercents) {
  TestHost host(test::Settings{{"verbose", "2"}});
  tfe_session_report_progress(*host.session, 90);
  host.set({{"verbose", "3"}});
  // 0.9 is still 0 whole percent, 34.99 adds nothing to 34, and 10.0 would go back, so two reports
  // remain. The 90 sent at the lower verbosity must not have raised the mark, or none would
  // appear.
  for (const double percent : {0.9, 34.2, 34.99, 35.0, 10.0}) tfe_session_report_progress(*host.session, percent);

  ASSERT_THAT(host.inbox.numbers(), ElementsAre(9'009'001, 9'009'001));
  EXPECT_THAT(host.inbox.messages[0].reals, ElementsAre(34.0));
  EXPECT_EQ(host.inbox.messages[1].text, "Progress : 35.00%\n");
}

TEST(SessionMessages, ThreadsLoseNoErrorAndNoLineOfTheDebugLog) {
  constexpr int kThreads = 4;
  constexpr int kMessagesEach = 200;
  namespace fs = std::filesystem;
  const fs::path home = fs::current_path();
  const fs::path folder = fs::path(testing::TempDir()) / ("debug_log_" + std::to_string(getpid()));
  fs::create_directories(folder);
  // The log is opened by a relative name, so the process moves to a folder of its own before debug
  // is turned on.
  fs::current_path(folder);

  TestHost host;
  tfe_session_send_message(*host.session, 0, "before debug is on\n");
  host.set({{"debug", "yes"}});
  {
    // The threads join when this block closes, so the count and the log are read after the last
    // message.
    std::array<std::jthread, kThreads> threads;
    for (std::jthread& thread : threads) {
      thread = std::jthread([&] {
        for (int i = 0; i < kMessagesEach; ++i) tfe_session_send_formatted(*host.session, -3000, "%d%% full\n", 100);
      });
    }
  }
  EXPECT_EQ(host.session->error_count, kThreads * kMessagesEach);

  std::vector<std::string> lines;
  std::ifstream log("tfedbg.txt");
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  // The line sent before debug was on must be absent, and the code appears without the base of the
  // module.
  EXPECT_EQ(lines, std::vector<std::string>(kThreads * kMessagesEach, "tfedbg : -3000 - 100% full"));

  fs::current_path(home);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tfe
