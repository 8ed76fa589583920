// Closing a located seam crack: the mesh becomes one piece through the seam, which stays as internal triangles.
#pragma once

#include "morphing/seam_crack.h"

namespace tfe {

// Merges every side-2 vertex into its twin, joins the tetrahedra of the two sides across the side-1 triangles, removes
// the side-2 edges and triangles that this doubles, and compacts triangles, edges and vertices. Captures first the
// points of the linear targets' vertices, for the chaining that follows. Needs a Located seam, the edge-to-triangle
// lists and what the tetrahedron searches need; builds the vertex-to-edge lists. Leaves the mesh without hashes or
// incidence lists and the seam Closed, with stale ids but for the captured points. kFailure for a wrong state or an
// inconsistent pairing; after a failure the mesh may be partly merged.
[[nodiscard]] int tfe_seam_seal(tfe_mesh_t& mesh, tfe_seam_crack_t& seam);

}  // namespace tfe
