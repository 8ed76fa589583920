#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// A debugging aid: writes one line on the live tetrahedra's volumes, by the installed measure, to standard output.
void tfe_mesh_check_coherency(const tfe_mesh_t& mesh);

}  // namespace tfe
