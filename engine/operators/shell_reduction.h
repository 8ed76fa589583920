// Edge removals that first thin the ring out with 2-3 flips. What they changed on the way stays when the edge does.
#pragma once

#include "operators/edge_shell.h"

namespace tfe {

// Flips faces of a built shell, at most flip_budget of them, until it has no more than opts.max_ring tetrahedra, and
// then removes its edge. A shell that fits from the start is left alone unless `force` is set. `flips` counts the
// changes, the removal among them, so it is positive whenever the mesh changed.
[[nodiscard]] int tfe_shell_reduce_and_remove_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, const tfe_shell_opts_t& opts,
                                                   bool force, int flip_budget, int& flips, bool& done);

// For a built shell whose plain removal failed: nudges its free vertices until a flip or the removal becomes possible.
// No vertex is moved across the plane through the three `barrier` points. `changed` tells of flips and of the removal,
// not of moves.
[[nodiscard]] int tfe_shell_remove_edge_guided(tfe_mesh_t& mesh, tfe_shell_t& shell,
                                               const std::optional<std::array<Vec3, 3>>& barrier,
                                               const tfe_shell_opts_t& opts, bool& changed, bool& done);

}  // namespace tfe
