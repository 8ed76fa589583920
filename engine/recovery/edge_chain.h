#pragma once

#include "recovery/state.h"

namespace tfe {

// The last resort for a missing edge: puts a Steiner vertex wherever it crosses the mesh, and then collapses that chain
// into one edge. A surface entity in the way is registered as an intersection. In the intersection pass it is split
// instead, the edge is replaced by what is left of its chain, and an edge that was split counts as present.
//
// Each empties the modified sets and leaves the chain in them. The second form respects the numerical resolution.
[[nodiscard]] int tfe_recover_edge_noncompat(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params,
                                             tfe_recovery_t& state, bool& present);
[[nodiscard]] int tfe_recover_edge_noncompat_numres(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params,
                                                    tfe_recovery_t& state, bool& present);

}  // namespace tfe
