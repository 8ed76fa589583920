// Sizes for the vertices of the tetrahedral mesh that have none: from the host's size function, else from their
// neighbours under the gradation, else the maximum size. All need the neighbours of the tetrahedra; the anisotropic
// ones also the metric objects and the mesh's metric functions. Sizes stored before a failure stay.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// By the mesh's metric. In an unsplit anisotropic mesh with boundary layers, completion by zone comes first.
[[nodiscard]] int tfe_size_compute_vertices(tfe_mesh_t& mesh);

[[nodiscard]] int tfe_size_compute_iso(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_size_compute_aniso(tfe_mesh_t& mesh);

// Sizes every vertex that has a tetrahedron afresh where the host's size function at a point answers; the others keep
// theirs. Needs the vertex-to-tetrahedron links.
[[nodiscard]] int tfe_size_ask_host_again(tfe_mesh_t& mesh);

// Spreads metrics from tetrahedron to tetrahedron, in growing zones around the centre of the input. Uses, then frees,
// the second tetrahedron mark.
[[nodiscard]] int tfe_size_complete_aniso_by_zone(tfe_mesh_t& mesh);

}  // namespace tfe
