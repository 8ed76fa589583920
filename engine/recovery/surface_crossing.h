// What happens when a missing entity of the surface runs into another entity of the surface. The surface-move pass
// perturbs the two, the passes that tolerate or split crossings leave them to other operators, and the main pass
// registers those that truly cross.
#pragma once

#include "recovery/state.h"

namespace tfe {

// How an attempt at a missing entity goes on after an obstacle.
enum class Next { GoOn, Restart, GiveUp, Recovered };

// Each takes the missing entity first, and gives GoOn at once unless both are entities of the surface.
[[nodiscard]] int tfe_recover_edge_meets_surface(tfe_mesh_t& mesh, const Edge& missing, const Edge& crossed,
                                                 const tfe_recover_params_t& params, tfe_recovery_t& state, Next& next);
[[nodiscard]] int tfe_recover_edge_meets_surface(tfe_mesh_t& mesh, const Edge& missing, const Triangle& crossed,
                                                 const tfe_recover_params_t& params, tfe_recovery_t& state, Next& next);
[[nodiscard]] int tfe_recover_face_meets_surface(tfe_mesh_t& mesh, const Triangle& missing, const Edge& crossing,
                                                 const tfe_recover_params_t& params, tfe_recovery_t& state, Next& next);

}  // namespace tfe
