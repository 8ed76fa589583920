// The flood of the wrap: grows a list of tetrahedra across their faces.
#pragma once

#include <array>

#include "wrapping/wrap_context.h"

namespace tfe {

struct WrapFloodLimits {
  const tfe_intlist_t* region = nullptr;  // when given, the flood stays among these tetrahedra
  const List<int>* classes = nullptr;     // when given, the classes below select by this array
  std::array<int, 3> accepted{};          // unless all 0, a neighbour must have one of these classes
  int forbidden = kClassNone;             // unless 0, a neighbour of this class is not entered
  bool transparency = false;              // transparent triangles let the flood through
};

// Appends to the list every tetrahedron connected to its members through faces that carry no blocking triangle and
// that the limits allow. Draws two tetrahedron stamps: the region carries the first, the list the second.
[[nodiscard]] int tfe_wrap_flood_fill(tfe_mesh_t& mesh, tfe_intlist_t& list, const WrapFloodLimits& limits);

}  // namespace tfe
