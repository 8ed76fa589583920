// Interior vertices that recovery adds to make room, and takes away again when it can.
#pragma once

#include "recovery/state.h"

namespace tfe {

// Inserts a vertex a little above a missing triangle and one a little below it, each with a random jitter.
[[nodiscard]] int tfe_recover_face_steiner(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params,
                                           tfe_recovery_t& state, int& inserted);

// Collapses a Steiner vertex, shaking and moving it between attempts, and deletes it.
[[nodiscard]] int tfe_recover_steiner_vertex_remove(tfe_mesh_t& mesh, int v, const tfe_recover_params_t& params,
                                                    tfe_recovery_t& state, bool& removed);

// Tries that on the Steiner vertices, each with the strategy's probability.
[[nodiscard]] int tfe_recover_steiner_move(tfe_mesh_t& mesh, const tfe_recover_params_t& params, tfe_recovery_t& state);

// Smooths all Steiner vertices.
[[nodiscard]] int tfe_recover_relocate_steiner(tfe_mesh_t& mesh, const tfe_recover_params_t& params,
                                               tfe_recovery_t& state);

// Moves the centre of a collected ball most of the way toward a random corner of it.
[[nodiscard]] int tfe_recover_move_at_random(tfe_mesh_t& mesh, tfe_ball_t& ball, const tfe_op_opts_t& opts,
                                             bool& moved);

}  // namespace tfe
