// The entry points of the features that this version does not have. An entry sends an error that names the feature
// and returns kFailure.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Boundary layers, which take the place of tetrahedra that are marked `base_mark`.
[[nodiscard]] int tfe_bl_insert_layers(tfe_mesh_t& mesh, int base_mark, int transient_mark, int done_mark);

}  // namespace tfe
