// The last look at the leaves, before they become results.
#pragma once

#include "parallel/leaves.h"

namespace tfe {

// Fails, with a message, when a tetrahedron is flat or inverted at the coordinates that the leaves hold. The operators
// judge volumes in the frame; around details as small as the rounding of the input, the way back can undo them.
[[nodiscard]] int tfe_parallel_check_orientation(Session& session, Leaves leaves);

}  // namespace tfe
