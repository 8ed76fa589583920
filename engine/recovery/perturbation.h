// Undoes crossings of the input surface by moving its vertices a little. Every move is drawn around the vertex's first
// position, so that repeated ones do not drift, and grows when the vertex has been moved often.
#pragma once

#include "recovery/state.h"

namespace tfe {

// Each takes the ids of a missing entity and of one that crosses it. `weakened` tells that positions were found at
// which they cross less or not at all; the tetrahedra may have kept the vertices from getting there.
[[nodiscard]] int tfe_recover_perturb_near_edge(tfe_mesh_t& mesh, int missing_edge, int crossed_edge,
                                                const tfe_recover_params_t& params, tfe_recovery_t& state,
                                                bool& weakened);
[[nodiscard]] int tfe_recover_perturb_near_edge_alt(tfe_mesh_t& mesh, int missing_edge, int crossed_triangle,
                                                    const tfe_recover_params_t& params, tfe_recovery_t& state,
                                                    bool& weakened);
[[nodiscard]] int tfe_recover_perturb_near_face(tfe_mesh_t& mesh, int missing_triangle, int crossing_edge,
                                                const tfe_recover_params_t& params, tfe_recovery_t& state,
                                                bool& weakened);

// Brings the perturbed vertices back toward their first positions, as far as the recovered surface lets them.
[[nodiscard]] int tfe_recover_restore_perturbed(tfe_mesh_t& mesh, const tfe_recover_params_t& params,
                                                tfe_recovery_t& state);

}  // namespace tfe
