#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

// Reads the host's mesh into a new sub-domain. A surface stays pending, and the engine mesh gets the start mesh around
// it; a mesh with tetrahedra goes straight into the engine mesh. Either way every vertex gets its size, and keeps its
// index in the input as its input id. Extra vertices are left out, and set the session's request for high order.
//
// An index out of range, a coordinate that is not finite or an input without extent is reported and gives kFailure.
[[nodiscard]] int tfe_import_input_mesh(tfe_subdomain_t& subdomain, const tessiva_mesh_t& input);

}  // namespace tfe
