// Single calls of the pass engine that other steps make, with the quality measures that they have installed. A region
// is the colour of the tetrahedra to treat, 0 for all.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// One pass of edge removals on the flattest tetrahedra, which makes room for surface vertices that did not go in.
// Renumbers vertices and tetrahedra.
[[nodiscard]] int tfe_opt_run_swap_pass(tfe_mesh_t& mesh);

// One pass of edge removals, moves, collapses and insertions, around vertices that a morphing could not move. Ids stay
// valid.
[[nodiscard]] int tfe_opt_run_morphing_pass(tfe_mesh_t& mesh, int region);

// Edge removals and flips until none helps, without adding an edge between surface vertices, to prepare a wrap.
// Renumbers vertices and tetrahedra.
[[nodiscard]] int tfe_opt_run_extended_passes(tfe_mesh_t& mesh, int region);

}  // namespace tfe
