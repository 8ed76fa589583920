// The conformity of inserted complexes with what lies around them. A triangle of a complex may face tetrahedra, the
// same triangle of another complex or the boundary; a quadrangle must face the same quadrangle of another complex, or
// a quadrangle of the boundary.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Caps the quadrangles that face tetrahedra with pyramids, replaces the complexes that still do not conform by a centre
// and pyramids on their neighbours' quadrangles, and collapses the points that complex insertion left. Works within
// the colour (0 for any). A run that does not settle within its cycles ends with the warning "Cannot build a
// conformal mesh", which is no error.
[[nodiscard]] int tfe_conform_enforce_complexes(tfe_mesh_t& mesh, int colour);

[[nodiscard]] inline int tfe_conform_enforce(tfe_mesh_t& mesh) { return tfe_conform_enforce_complexes(mesh, 0); }

}  // namespace tfe
