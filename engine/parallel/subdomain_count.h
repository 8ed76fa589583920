// Into how many sub-domains a run splits its domain.
#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

// The number of sub-domains, before rounding, that suits a surface which encloses this share of its bounding box.
double tfe_subdomain_ideal_count(const SessionParameters& params, int vertices, double volume_ratio);

// The nearest count that is at least 1 and is not 3.
int tfe_subdomain_round_count(double ideal);

[[nodiscard]] int tfe_subdomain_estimate_count(const tfe_subdomain_t& root, int& count);

// Imports the session's input into a new sub-domain that stands for all parts. When the session gives no number of
// sub-domains, the estimate becomes its parameter.
[[nodiscard]] int tfe_subdomain_prepare_root(Session& session, Owned<tfe_subdomain_t>& root);

}  // namespace tfe
