#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

// Where two parts of the surface face each other across a gap, shrinks the sizes of their vertices until the number of
// layers that the run asks for fits into it. Does nothing when it asks for none.
[[nodiscard]] int tfe_subdomain_proximity_sizing(tfe_subdomain_t& subdomain);

}  // namespace tfe
