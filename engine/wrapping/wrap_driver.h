// The wrap that closes imperfect input into domains, after boundary recovery in a run of one sub-domain: the external
// wrap separates what the bounding box reaches from the wrapped solid, and an internal wrap separates the inside of a
// domain whose constraint asks for it from the rest. Both close what they separate with new triangles.
#pragma once

#include "wrapping/wrap_context.h"

namespace tfe {

// The whole wrap. Makes the gap-filling tag when none is set, even when there is nothing to wrap. kFailure when a
// domain to wrap has no seed, or without side domains.
[[nodiscard]] int tfe_wrap_run(tfe_mesh_t& mesh);

// Gives the mesh what every wrap needs: a tetrahedron for each vertex, stamps, volume connectivity and caches.
[[nodiscard]] int tfe_wrap_prepare_mesh(tfe_mesh_t& mesh);

// Deletes the triangles that have the wrapped solid on both sides, with the edges and surface vertices that only they
// used. `classes` is the class of each tetrahedron over all the wraps.
[[nodiscard]] int tfe_wrap_remove_internal_surface(tfe_mesh_t& mesh, const List<int>& classes);

}  // namespace tfe
