/*
 * Reads the processor, steady and calendar clocks through the system and converts them to plain
 * values.
 */
#include "os/clock.h"

#include <sys/resource.h>

#include <chrono>

namespace os {

double process_user_seconds() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // 2 s and 500000 us add up to 2.5.
  const auto time = std::chrono::seconds(usage.ru_utime.tv_sec) + std::chrono::microseconds(usage.ru_utime.tv_usec);
  return std::chrono::duration<double>(time).count();
}

double wall_seconds() {
  using Clock = std::chrono::steady_clock;
  // Set once, before the later reading below, so the difference is never negative.
  static const Clock::time_point origin = Clock::now();
  return std::chrono::duration<double>(std::chrono::floor<std::chrono::microseconds>(Clock::now() - origin)).count();
}

std::optional<std::tm> local_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (now == -1 || localtime_r(&now, &local) == nullptr) return std::nullopt;
  return local;
}

}  // namespace os
