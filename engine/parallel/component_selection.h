// Which components of the volume a run keeps. The leaves have their components as domains (components.h).
#pragma once

#include <optional>

#include "parallel/leaves.h"

namespace tfe {

// By component, from the outside's 0: the tag that describes it, or nothing when it is not kept.
using ComponentSelection = List<std::optional<int>>;

// With seeds, selects the components that hold one, under the tag of the first. Otherwise selects them all, under their
// numbers. A run may keep only those that are not enclosed.
[[nodiscard]] int tfe_subdomain_select_components(Leaves leaves, int component_count, ComponentSelection& selection);

// Gives each selected region of the leaf a description, on a triangle when it has one, and excludes the tetrahedra of
// the others.
[[nodiscard]] int tfe_subdomain_apply_components(tfe_subdomain_t& leaf, const ComponentSelection& selection);

}  // namespace tfe
