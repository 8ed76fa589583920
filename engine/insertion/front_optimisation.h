#pragma once

#include "insertion/front.h"

namespace tfe {

// Frees a stalled front by the edge removals that improve the tetrahedra along it, among those marked `base`. Gives
// the mesh fresh volume and quality caches, and uses the second tetrahedron mark.
[[nodiscard]] int tfe_frontal_optimize_front(tfe_mesh_t& mesh, const Front& front, int base);

}  // namespace tfe
