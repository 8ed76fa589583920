// The guarded surface move by which a morphing pass opens the seam's lips.
#pragma once

#include "morphing/seam_rebuild.h"
#include "surface_optimisation/surface_operations.h"

namespace tfe {

// Moves the vertex towards the target by the surface operation, first in a single try under a 15-degree dihedral
// limit, then without the limit; `moved` grows by one when it moved. A refused move leaves it where it is. kFailure
// when the vertex has no valid incident tetrahedron.
[[nodiscard]] int tfe_seam_relax_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, int v, const Vec3& target, int& moved);

// The move for tfe_seam_build, over a context that the pass owns.
SeamVertexMove tfe_seam_relaxing_move(tfe_smo_t& smo);

}  // namespace tfe
