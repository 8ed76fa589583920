#pragma once

#include "kernel/mesh/ball.h"

namespace tfe {

// The commit of a collapse: puts the link vertex w in the place of the ball's centre, in the tetrahedra and on the
// surface, without any check. When memory runs out the tetrahedra are whole, but the surface may be half rebuilt.
[[nodiscard]] int merge_centre_into(tfe_mesh_t& mesh, tfe_ball_t& ball, int w);

}  // namespace tfe
