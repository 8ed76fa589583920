#pragma once

#include "recovery/state.h"

namespace tfe {

// The first remedy for a missing triangle: removes the edges that cross it next to its sides, adding no vertex. An edge
// of the surface that truly crosses it is registered as an intersection.
[[nodiscard]] int tfe_recover_face_swap(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params,
                                        tfe_recovery_t& state, bool& present);

}  // namespace tfe
