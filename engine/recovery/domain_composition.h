#pragma once

#include "recovery/state.h"

namespace tfe {

// Decides the domain of each region that the triangles bound, joins neighbouring regions of one domain, and gives a
// domain that falls apart one record for each piece. The result is written on the sides of the triangles, and those
// inside a domain are deleted. Does nothing without an explicit or artificial domain constraint.
[[nodiscard]] int tfe_domcomp_run(tfe_mesh_t& mesh, tfe_recovery_t& state);

}  // namespace tfe
