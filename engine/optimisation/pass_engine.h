#pragma once

#include "optimisation/region_editor.h"

namespace tfe {

// Applies the schedule's operators to the poor tetrahedra of the region, one sweep for each family of operators. Input
// tetrahedra are not started from. Each further pass revisits only what the one before changed, and a pass that changes
// nothing is the last. Overwrites the second marks and, unless the schedule forbids it, ends by compacting the vertices
// and the tetrahedra.
[[nodiscard]] int tfe_opt_run_passes(RegionEditor& editor, const tfe_opt_schedule_t& schedule, int max_passes);

}  // namespace tfe
