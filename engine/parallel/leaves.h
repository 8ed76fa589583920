#pragma once

#include <span>

#include "pipeline/subdomain.h"

namespace tfe {

// The sub-domains of a run that are not split further, in the order of their parts. There is at least one.
using Leaves = std::span<Owned<tfe_subdomain_t>>;

}  // namespace tfe
