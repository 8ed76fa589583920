// The volume optimiser: the sequence of stages that a run's parameters ask for.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Meets the edge-length bounds and splits over-constrained entities, when asked, then improves the shapes as far as the
// optimisation level goes. Surface vertices, edges and triangles stay as they are; vertices and tetrahedra are
// renumbered. It installs the quality measures and the connectivity that it needs. After a failure or an interrupt the
// mesh is valid in the state reached.
[[nodiscard]] int tfe_opt_run(tfe_mesh_t& mesh);

// Forgets the worst qualities recorded in the mesh.
inline void tfe_opt_reset_worst_quality(tfe_mesh_t& mesh) { mesh.worst_quality = mesh.worst_user_quality = 0; }

}  // namespace tfe
