// The clocks of the process. Any thread may read them.
#pragma once

#include <ctime>
#include <optional>

namespace os {

// The user processor time of all threads, in seconds; 0 when it cannot be read.
double process_user_seconds();

// Seconds since the first call, in whole microseconds, on a clock that never goes back.
double wall_seconds();

// The local date and time of day.
std::optional<std::tm> local_time();

}  // namespace os
