#pragma once

#include "pipeline/input_reader.h"
#include "pipeline/subdomain.h"

namespace tfe {

// Makes the input the pending records of the sub-domain, with their sizes, and builds the start mesh around them.
[[nodiscard]] int tfe_import_surface(tfe_subdomain_t& subdomain, const InputReader& input);

}  // namespace tfe
