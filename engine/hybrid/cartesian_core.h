// The cartesian core: hexahedra on a regular grid inside the domain, joined to the tetrahedra around them by the
// conformity step.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Inserts the nodes of a cubic grid over the surface's bounding box, with a spacing near the mean edge length, into
// the tetrahedra marked `colour`, once the helper vertices among them that sit on slivers are taken out or smoothed;
// declares a hexahedron on each cell whose corners went in, drops those next to an empty cell, and inserts the others.
// What is left of the grid stays tetrahedral. The tetrahedra are compacted.
[[nodiscard]] int tfe_cartesian_insert_core(tfe_mesh_t& mesh, int colour);

}  // namespace tfe
