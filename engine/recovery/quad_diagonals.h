#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Either diagonal describes a quadrangle of the input. Where the tetrahedra already hold the two triangles of the other
// diagonal, this turns the quadrangle's triangles onto it, which spares their recovery.
[[nodiscard]] int tfe_recover_flip_quad_diagonals(tfe_mesh_t& mesh);

}  // namespace tfe
