#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Fills the tetrahedra that are not excluded with vertices that follow the size field, and leaves the boundary as it
// is. Every vertex gets a size. What was done before a failure stays.
[[nodiscard]] int tfe_volins_insert_vertices(tfe_mesh_t& mesh);

}  // namespace tfe
