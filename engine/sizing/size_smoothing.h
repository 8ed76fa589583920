#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Changes isotropic vertex sizes until their slopes keep to the gradation. Sizes fall, except next to a size that the
// host gave. `input_ratio` is the share of input volume vertices, in [0, 1]: the higher it is, the sooner the smoothing
// is content. Needs the neighbours of the tetrahedra.
[[nodiscard]] int tfe_size_smooth_gradation(tfe_mesh_t& mesh, double input_ratio);

}  // namespace tfe
