#pragma once

#include "parallel/thread_pool.h"

namespace tfe {

// Makes the meshed leaves agree on the components of the volume and on which of them are kept. Each component becomes a
// domain of every leaf that it reaches, with its number as the tag. Does nothing in a run that has its domains from its
// input or keeps them for later, or whose surface may be incomplete. The work on each leaf runs on the pool's workers.
[[nodiscard]] int tfe_parallel_match_interfaces(const Session& session, Leaves leaves, tfe_pool_t& pool);

}  // namespace tfe
