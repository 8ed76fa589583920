#pragma once

#include "session/session.h"

namespace tfe {

// When the input had extra vertices, replaces the result mesh by a quadratic one that follows them, and the result size
// map by one that has zeros for the new vertices. A failure changes neither.
[[nodiscard]] int tfe_parallel_high_order(Session& session);

}  // namespace tfe
