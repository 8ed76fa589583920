// Collapses that clear the region to fill of vertices that would spoil it. A collapsed vertex is flagged deleted and
// keeps its slot, as the insertion octree may still name it. Both need what the collapse needs, and the marks.
#pragma once

#include "insertion/fill_marks.h"

namespace tfe {

// Removes the interior vertices that have a neighbour too close in the size field, and only tetrahedra to fill.
[[nodiscard]] int tfe_insert_remove_for_coarser_size(tfe_mesh_t& mesh, const FillMarks& marks);

// In an anisotropic mesh, removes the inner armor vertices that have only tetrahedra to fill.
[[nodiscard]] int tfe_insert_remove_internal_armor(tfe_mesh_t& mesh, const FillMarks& marks);

}  // namespace tfe
