#pragma once

#include "optimisation/region_editor.h"

namespace tfe {

// Tries to get rid of tetrahedron t: by re-starring a vertex nearby, or else by a new provisional vertex in it, on an
// edge or on a face, at about `attempts` positions. Unless a re-starring did it, the surroundings are then remeshed.
// `removed` tells of a re-starring, an insertion or the collapse of a corner. The editor must be prepared.
[[nodiscard]] int tfe_optim_insert_on_edges(RegionEditor& editor, int t, const tfe_opt_schedule_t& schedule,
                                            double attempts, bool& removed);

}  // namespace tfe
