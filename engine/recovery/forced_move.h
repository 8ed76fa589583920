#pragma once

#include "recovery/state.h"

namespace tfe {

// Whether making room for a vertex may cost surface triangles that were already recovered.
enum class Loosening { InteriorOnly, AlsoSurface };

// Moves v, even a surface vertex, toward the goal. While its tetrahedra block it, it removes edges at v or flips faces
// of its ball, a few times.
[[nodiscard]] int tfe_recover_force_move(tfe_mesh_t& mesh, int v, Vec3 goal, Loosening loosening,
                                         const tfe_recover_params_t& params, tfe_recovery_t& state, bool& moved);

}  // namespace tfe
