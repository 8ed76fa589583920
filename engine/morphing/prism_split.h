// The rule by which a covering prism (a, b, c, a', b', c'), a' above a and so on, is cut into tetrahedra. Corners are
// named by their positions 0 to 5 in that order.
#pragma once

#include <array>

#include "kernel/mesh/local_numbering.h"

namespace tfe {

// The diagonal that cuts each side Q1 = (a, b, b', a'), Q2 = (b, c, c', b'), Q3 = (c, a, a', c'): cut 0 joins a to b',
// b to c' and a to c' respectively, cut 1 the other two corners.
using PrismCuts = std::array<int, 3>;

// Whether no two of the diagonals share a corner, so that they go round the prism and no three tetrahedra fill it.
bool tfe_hybsplit_cuts_go_round(const PrismCuts& cuts);

// The three tetrahedra, as corner positions, that fill the prism along its cuts: each side triangle with the far end of
// the diagonal of the next side that holds its third corner. kFailure for cuts that go round.
[[nodiscard]] int tfe_hybsplit_three_tets(const PrismCuts& cuts, std::array<Tetra, 3>& split);

}  // namespace tfe
