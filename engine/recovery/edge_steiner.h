#pragma once

#include "recovery/state.h"

namespace tfe {

// For a missing edge that swaps have not brought in: walks along it as they do, and where an obstacle resists,
// collapses or moves its interior vertices or adds a Steiner vertex beside it. The surface stays as it is, and the
// changes stay when the edge is not reached.
[[nodiscard]] int tfe_recover_edge_steiner(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params,
                                           tfe_recovery_t& state, bool& present);

}  // namespace tfe
