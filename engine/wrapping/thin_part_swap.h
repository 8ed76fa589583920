// Moves the selected tetrahedra of a domain into the domains beyond its boundary, as a front that starts at the
// triangles round the selection, and rebuilds the triangles round what moved. New triangles take the tag of the
// triangle through which their tetrahedron moved. Surface vertices left without a surface triangle become volume
// vertices.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Swaps what the front reaches and takes it out of the selection; what it cannot reach stays selected. With
// idealisation_regularise_internal_surfaces every triangle that ends up inside one domain goes. Needs the neighbours,
// the incident tetrahedra of the vertices and the tetrahedron stamps; builds volume connectivity and the incidence
// lists of vertices and edges. A failure leaves the tetrahedra moved so far in their new domains.
[[nodiscard]] int tfe_ideal_swap_tetras(tfe_mesh_t& mesh, tfe_intset_t& selection, int domain);

// Makes each surface vertex of t that no surface triangle holds any more a volume vertex, and flags its edges as
// generated.
void tfe_ideal_demote_orphan_vertices(tfe_mesh_t& mesh, int t);

}  // namespace tfe
