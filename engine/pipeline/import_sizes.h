#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

// Makes the session's relative lengths absolute, as fractions of the diagonal of the box (in input units), and gives
// the mesh its bounds in its own frame, which must be set. Then sizes every pending point and every mesh vertex that
// has no size, from the surface around it or from the host. The pending references must still be plain point numbers.
[[nodiscard]] int tfe_import_sizes_and_weights(tfe_subdomain_t& subdomain, const Box& box);

}  // namespace tfe
