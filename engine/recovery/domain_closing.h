#pragma once

#include "recovery/state.h"

namespace tfe {

// Closes each explicit domain that a missing triangle has left open: a wrap decides which tetrahedra are inside, and
// new triangles with the gap-filling tag bound them. A domain of which no tetrahedron lies inside a recovered triangle
// has no inside and vanishes. Does nothing to a mesh without domains on the sides of its triangles.
[[nodiscard]] int tfe_nru_finalize(tfe_mesh_t& mesh, tfe_recovery_t& state);

}  // namespace tfe
