// Which components of the volume a run keeps. The leaves have their regions as domains.
#pragma once

#include "parallel/components.h"
#include "parallel/leaves.h"

namespace tfe {

// Gives a tag to the regions of each component that is kept. With seeds those are the components that hold one, under
// the tag of the first; otherwise all, under their numbers. A run may keep only those that are not enclosed.
[[nodiscard]] int tfe_subdomain_select_components(Leaves leaves, IdList<Region>& regions, int component_count);

// Gives each region of the leaf that has a tag a description, on a triangle when it has one, and excludes the
// tetrahedra of the others.
[[nodiscard]] int tfe_subdomain_apply_components(tfe_subdomain_t& leaf, IdList<Region>& regions);

}  // namespace tfe
