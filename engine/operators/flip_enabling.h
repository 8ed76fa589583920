#pragma once

#include <optional>

#include "kernel/mesh/mesh.h"
#include "operators/shell_options.h"

namespace tfe {

// Moves the free vertices of t and of its neighbour across face `face` (0..3), in small steps, until the 2-3 flip of
// that face has the volume it needs, and then tries it. The moves stop once `segment` crosses the face less clearly
// than it did, and they stay when no flip follows. `flippable` tells that the volumes were reached.
[[nodiscard]] int tfe_flip_face_with_moves(tfe_mesh_t& mesh, int t, int face,
                                           const std::optional<std::array<Vec3, 2>>& segment,
                                           const tfe_shell_opts_t& opts, bool& flippable, bool& flipped);

}  // namespace tfe
