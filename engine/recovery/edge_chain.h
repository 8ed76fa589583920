#pragma once

#include "recovery/state.h"

namespace tfe {

// Recovers a missing edge as a chain of segments. The second form respects the numerical resolution.
[[nodiscard]] int tfe_recover_edge_noncompat(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params,
                                             tfe_recovery_t& state, bool& present);
[[nodiscard]] int tfe_recover_edge_noncompat_numres(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params,
                                                    tfe_recovery_t& state, bool& present);

}  // namespace tfe
