#pragma once

#include "optimisation/region_editor.h"

namespace tfe {

// In up to three sweeps over the tetrahedra that the editor selects, splits the edges above the mesh's maximum length
// and collapses an end of those below its minimum, as far as the schedule has these operations. Mesh edges are exempt,
// so the mesh should be in volume connectivity. `outcomes` gets all successes, and the failures of the last sweep.
[[nodiscard]] int tfe_optim_fit_edges_to_sizes(RegionEditor& editor, const tfe_opt_schedule_t& schedule,
                                               Outcomes& outcomes);

}  // namespace tfe
