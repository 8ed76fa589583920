#pragma once

#include "optimisation/region_editor.h"

namespace tfe {

// Breaks up the over-constrained entities of the given kinds with new vertices, among the tetrahedra that the editor
// selects. Of the schedule it reads `insert_opts` alone. The mesh should be in volume connectivity. `outcomes` gets the
// tetrahedra split in all, and those that resisted in the last sweep.
[[nodiscard]] int tfe_opt_split_constrained_tets(RegionEditor& editor, const tfe_opt_schedule_t& schedule,
                                                 Overconstrained kinds, Outcomes& outcomes);

}  // namespace tfe
