#pragma once

#include "kernel/mesh/mesh.h"
#include "operators/shell_options.h"

namespace tfe {

// Splits t, and its neighbour across face `face` (0..3) if it has one, into three tetrahedra each at v, a vertex on or
// near that face that is in no tetrahedron yet. Only volumes are tested. A surface triangle on the face is left for the
// caller to split. A colour other than 0 must be on both old tetrahedra and goes to the new ones.
[[nodiscard]] int tfe_flip_insert_vertex_on_face(tfe_mesh_t& mesh, int t, int face, int v, int colour,
                                                 const tfe_shell_opts_t& opts, bool& done);

}  // namespace tfe
