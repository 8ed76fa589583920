#pragma once

#include "pipeline/input_reader.h"
#include "pipeline/subdomain.h"

namespace tfe {

// Puts the vertices, edges, triangles and tetrahedra of the input into the mesh, with their sizes and with one domain
// for each connected region of one tag. Quadrangles, hybrid elements and sub-domain seeds are not read.
[[nodiscard]] int tfe_import_volume(tfe_subdomain_t& subdomain, const InputReader& input);

}  // namespace tfe
