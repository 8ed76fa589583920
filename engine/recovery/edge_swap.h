#pragma once

#include "recovery/state.h"

namespace tfe {

// The first remedy for a missing edge: walks along it and flips or removes what lies in the way, adding no vertex. An
// obstacle that belongs to the surface and truly crosses the edge is registered as an intersection.
[[nodiscard]] int tfe_recover_edge_swap(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params,
                                        tfe_recovery_t& state, bool& present);

}  // namespace tfe
