#pragma once

#include "optimisation/region_editor.h"

namespace tfe {

// Smooths v, then tries the schedule's operators on its edges, its outer faces and its neighbours until one changes the
// topology. `changed` also tells of moves. It may delete a neighbour of v. The editor must be prepared.
[[nodiscard]] int tfe_optim_band_remesh(RegionEditor& editor, int v, const tfe_opt_schedule_t& schedule, bool& changed);

}  // namespace tfe
