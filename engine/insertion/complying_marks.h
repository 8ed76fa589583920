#pragma once

#include "insertion/fill_marks.h"

namespace tfe {

// The lengths in the size field that an edge of the input may keep: 1 / (1.01 sqrt 2) and 1.01 sqrt 2.
constexpr double kShortestComplyingEdge = 0.7001057239470767;
constexpr double kLongestComplyingEdge = 1.4283556979968262;

// Marks done the tetrahedra whose six edges comply with the size field or lie on a done neighbour. Needs the
// neighbours, the marks and the sizes; a failure of the host's size function is returned.
[[nodiscard]] int tfe_insert_mark_complying_tets(tfe_mesh_t& mesh, const FillMarks& marks);

}  // namespace tfe
