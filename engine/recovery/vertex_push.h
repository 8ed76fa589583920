#pragma once

#include "recovery/state.h"

namespace tfe {

// Nudges the seeds in 26 directions, keeping only the moves that spoil no element. Where a vertex is stuck, its
// neighbours join in, for up to `layers` layers. It ends once surface and modified vertices have moved by
// `target_distance` in all. `displacement` sums every move; it is 0 when a vertex has no closed ball.
[[nodiscard]] int tfe_recover_search_position(tfe_mesh_t& mesh, tfe_recovery_t& state, std::span<const int> seeds,
                                              int layers, double target_distance, double& displacement);

}  // namespace tfe
