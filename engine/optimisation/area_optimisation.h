#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Optimises the tetrahedra of one colour, as around a new cut between sub-domains. Unlike tfe_opt_run it always goes
// through the same stages, and inserts vertices even in a run without internal points. Vertices and tetrahedra are
// renumbered.
[[nodiscard]] int tfe_opt_run_area(tfe_mesh_t& mesh, int region);

}  // namespace tfe
