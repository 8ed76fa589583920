// Figures on the quality of a region, by the installed measures. A region is a tetrahedron colour, 0 for all.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// From kVerboseQualityReport on, sends the timers, then the range, the mean and a histogram of the element qualities.
void tfe_optim_quality_report(tfe_mesh_t& mesh, int region);

// The worst of the tetrahedra that are no part of a hybrid element, which it also reports; kAboveAnyQuality for none.
double tfe_optim_worst_quality(tfe_mesh_t& mesh, int region);

}  // namespace tfe
