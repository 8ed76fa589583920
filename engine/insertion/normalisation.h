#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Chooses the mesh's frame, outer box and input box from the box of the input, and maps the vertices into that frame.
// `length` is the shortest edge of the input, which sets the resolution when the run has none; 0 or infinite when there
// is no edge. Both are in input units. A box that is not finite or has no extent is reported and gives kFailure.
[[nodiscard]] int tfe_box_normalise_coordinates(tfe_mesh_t& mesh, const Box& box, double length);

// Moves every side but that of the symmetry outwards by half of `ratio` times the largest extent. A ratio that is
// negative or not a number gives kFailure.
[[nodiscard]] int tfe_box_enlarge(double ratio, BoxSymmetry symmetry, Box& box);

// The axis across a symmetry side, and whether that side is the upper one. Not for BoxSymmetry::None.
constexpr int symmetry_axis(BoxSymmetry symmetry) { return (static_cast<int>(symmetry) - 1) / 2; }
constexpr bool is_upper_side(BoxSymmetry symmetry) { return static_cast<int>(symmetry) % 2 == 1; }

}  // namespace tfe
