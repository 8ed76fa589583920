// The 2-3 flip: two tetrahedra that share a face give way to three around the edge between their apexes.
#pragma once

#include "kernel/mesh/mesh.h"
#include "operators/shell_options.h"

namespace tfe {

// Flips face `face` (0..3) of t. The two old ids are reused and the third tetrahedron is appended. A colour other than
// 0 must be on both old tetrahedra and goes to the third; a mark other than 0 becomes the second mark of all three. A
// nearly flat flip draws a tetrahedron stamp and uses mesh.scratch, even when it is refused.
[[nodiscard]] int tfe_tet_flip23_tagged(tfe_mesh_t& mesh, int t, int face, int colour, int mark,
                                        const tfe_shell_opts_t& opts, bool& flipped);

[[nodiscard]] inline int tfe_flip_face23(tfe_mesh_t& mesh, int t, int face, const tfe_shell_opts_t& opts,
                                         bool& flipped) {
  return tfe_tet_flip23_tagged(mesh, t, face, 0, 0, opts, flipped);
}

[[nodiscard]] inline int tfe_flip_face23_coloured(tfe_mesh_t& mesh, int t, int face, int colour,
                                                  const tfe_shell_opts_t& opts, bool& flipped) {
  return tfe_tet_flip23_tagged(mesh, t, face, colour, 0, opts, flipped);
}

// Whether the options would let the tetrahedra (a, b, c, p) and (c, b, a, q) be flipped; they need not be in the mesh.
// The normal of the face (a, b, c) points at p, as that of inward_face does.
bool tfe_flip_face23_check(tfe_mesh_t& mesh, const Triangle& face, int p, int q, const tfe_shell_opts_t& opts);

}  // namespace tfe
