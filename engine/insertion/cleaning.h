#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Collapses the interior vertices (inner armor, Steiner and volume vertices) as far as internal_points_removal_effort
// allows. Those that resist stay; the others are left without a tetrahedron. Needs the neighbours, the surface hashes
// and installed measures.
[[nodiscard]] int tfe_clean_volume_vertices(tfe_mesh_t& mesh);

}  // namespace tfe
