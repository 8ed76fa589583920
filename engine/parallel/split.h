// Cutting a sub-domain in two along a plane through its inertia axis.
#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

// Meshes a band around the plane and hands each side, with the pending entities on it and half of the part range, to a
// new child. Both children hold the vertices of the interface under the same input ids. The parent is good only for
// deletion afterwards. The children are null on failure, and when the parent is a leaf.
[[nodiscard]] int tfe_tsplit_run(tfe_subdomain_t& parent, Owned<tfe_subdomain_t>& first,
                                 Owned<tfe_subdomain_t>& second);

}  // namespace tfe
