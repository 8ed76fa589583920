// One strategy of complex insertion applied to every complex of a priority that holds no tetrahedra yet.
#pragma once

#include "hybrid/complex_insertion.h"

namespace tfe {

// Tries each uninserted complex of the priority (0 for all) whose vertices are in the tetrahedra. A complex that an
// edge of it cannot reach without crossing another complex is deleted. `percentage` is the share of the complexes
// tried that went in, 0 when none was tried.
[[nodiscard]] int tfe_conform_insert_complexes_pass(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int priority,
                                                    InsertionStrategy strategy, int colour, double& percentage);

}  // namespace tfe
