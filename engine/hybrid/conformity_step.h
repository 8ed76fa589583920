// The step that makes the hybrid elements of a mesh final, and the clean-ups that it and the generators share.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Replaces the tetrahedra of each complex that holds a flat one on a quadrangle by the star of a new centre.
[[nodiscard]] int tfe_conform_clean_inside_complexes(tfe_mesh_t& mesh);

// Delete the complexes that hold no tetrahedra, and the surface complexes that hold no triangles.
[[nodiscard]] int tfe_complex_drop_uninserted(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_surface_complex_drop_uninserted(tfe_mesh_t& mesh);

// Cleans inside the complexes, enforces the conformity of quadrangles and complexes, and drops what stayed out; then
// tells the host where the boundary layers receded. For a mesh that covers the whole domain.
[[nodiscard]] int tfe_conform_hybrid_elements(tfe_mesh_t& mesh);

}  // namespace tfe
