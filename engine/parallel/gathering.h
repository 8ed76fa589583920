#pragma once

#include "parallel/leaves.h"

namespace tfe {

// Replaces the input id of every entity of the finished leaves by its number in the whole mesh, and their id ranges and
// the session's global counts by the counts of that mesh.
//
// Input vertices, edges and faces keep their ids, provided that none of their kind was lost. The others follow in the
// order of the leaves and of their own ids; what several leaves hold under one input id is numbered once. Volume
// elements are always numbered afresh, and those that stay only for later use get 0.
[[nodiscard]] int tfe_parallel_gather(Session& session, Leaves leaves);

}  // namespace tfe
