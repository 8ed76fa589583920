#pragma once

#include "insertion/fill_marks.h"
#include "sizing/edge_length.h"

namespace tfe {

// Marks done the tetrahedra whose six edges comply with the size field or lie on a done neighbour. Needs the
// neighbours, the marks and the sizes; a failure of the host's size function is returned.
[[nodiscard]] int tfe_insert_mark_complying_tets(tfe_mesh_t& mesh, const FillMarks& marks);

}  // namespace tfe
