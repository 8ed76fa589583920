// The stronger means against one edge that crosses a missing triangle.
#pragma once

#include "recovery/state.h"

namespace tfe {

// Works on the built shell of the edge. `progress` tells that the edge is gone or that its shell has changed.
[[nodiscard]] int tfe_recover_face_remove_crossing_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, const Triangle& triangle,
                                                        int sides_present, const tfe_recover_params_t& params,
                                                        tfe_recovery_t& state, bool& progress);

// Moves each interior end of the edge that lies almost in the triangle's plane away from that plane.
[[nodiscard]] int tfe_recover_face_push_endpoints(tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle,
                                                  const tfe_recover_params_t& params, tfe_recovery_t& state);

}  // namespace tfe
