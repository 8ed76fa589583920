/*
 * Checks the clocks against a sleep and a busy loop, and the system's name against a pattern.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "os/clock.h"
#include "os/system_version.h"

namespace {

TEST(Clock, CountsSecondsOfWallAndProcessorTime) {
  const double wall = os::wall_seconds(), user = os::process_user_seconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(os::wall_seconds() - wall, 0.099);
  EXPECT_LT(os::wall_seconds() - wall, 90);
  // Sleeping passes wall time but uses hardly any processor time.
  EXPECT_LT(os::process_user_seconds() - user, 0.05);

  while (os::process_user_seconds() - user < 0.02) ASSERT_LT(os::wall_seconds() - wall, 90);
  // User time is part of what the process has used; 0.02 s allows for coarse clock steps.
  EXPECT_LE(os::process_user_seconds(), static_cast<double>(std::clock()) / CLOCKS_PER_SEC + 0.02);
}

TEST(SystemVersion, NamesTheSystemAndItsRelease) {
  EXPECT_THAT(os::system_name().value().data(), testing::MatchesRegex("[A-Za-z]+ [0-9].*"));
}

}  // namespace
