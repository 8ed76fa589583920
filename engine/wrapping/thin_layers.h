// What a swap leaves of a domain can still hold thin layers, against the tetrahedra that just left it or against other
// domains. These are found part by part, from the thin faces of each part's boundary and then wave by wave into the
// thin tetrahedra behind, and swapped in their turn.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Selects the thin layers of the parts of the component still in `domain`, adds their number to `added`, and swaps the
// selection again when that is not 0. Tolerance in the mesh frame.
[[nodiscard]] int tfe_ideal_treat_remaining_parts(tfe_mesh_t& mesh, double tolerance, int domain,
                                                  const tfe_intset_t& component, tfe_intset_t& selection, int& added);

}  // namespace tfe
