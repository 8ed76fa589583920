#pragma once

#include "recovery/state.h"

namespace tfe {

// Follows the edges that cross a missing triangle from its sides inwards, and removes each by any means: a swap, the
// collapse of an end, a new star or Steiner points.
[[nodiscard]] int tfe_recover_face_insert(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params,
                                          tfe_recovery_t& state, bool& present);

}  // namespace tfe
