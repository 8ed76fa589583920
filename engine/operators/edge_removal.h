// Edge removal: the n tetrahedra around an edge give way to the 2(n - 2) that join a triangulation of its ring to its
// two ends. A ring of three makes this the 3-2 flip.
#pragma once

#include "operators/edge_shell.h"

namespace tfe {

class RefusedRemovals;

// Removes the edge of a built shell if some triangulation meets the options; with SHELL_SURFACE_SWAP_OK the two
// triangles of a surface edge are swapped along. shell.tetras then lists the new tetrahedra, which reuse the old ids.
// Even a refusal can draw vertex and tetrahedron stamps. `refusals` is as for tfe_shell_best_triangulation.
[[nodiscard]] int tfe_shell_remove_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, const tfe_shell_opts_t& opts, bool& done,
                                        RefusedRemovals* refusals = nullptr);

}  // namespace tfe
