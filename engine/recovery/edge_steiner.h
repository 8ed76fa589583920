#pragma once

#include "recovery/state.h"

namespace tfe {

// Recovers a missing edge by removing, moving and adding interior vertices.
[[nodiscard]] int tfe_recover_edge_steiner(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params,
                                           tfe_recovery_t& state, bool& present);

}  // namespace tfe
