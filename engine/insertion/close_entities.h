#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Merges each free surface vertex into the nearest vertex of the tetrahedral mesh, drops the edges and faces that this
// collapses or doubles, and compacts the vertices, edges and triangles. A required vertex pulls its partner onto
// itself; when it cannot, the free vertices are reported, nothing is collapsed and the result is kFailure.
[[nodiscard]] int tfe_merge_close_entities(tfe_mesh_t& mesh);

}  // namespace tfe
