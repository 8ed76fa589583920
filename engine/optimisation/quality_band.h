// Where a pass spends a little on every poor tetrahedron, this spends a lot on a few: the worst of a band of qualities.
#pragma once

#include "optimisation/region_editor.h"

namespace tfe {

struct QualityBand {
  double lower = 0;  // 0 for no limit; a band that has one is never narrowed
  double upper = 1;  // 1 for no limit

  // About target_factor x N^0.87 of the region's N tetrahedra are treated. To get there the band is narrowed from
  // above, by at most max_reduction of its width, and what is still too many is thinned out at random.
  double target_factor = 0;
  double max_reduction = 1;

  // The tries at a new vertex for one tetrahedron, and how much likelier than a tetrahedron a vertex is to be treated.
  double probability_factor = 1;
};

// Remeshes around the vertices of the band's tetrahedra, then tries to get rid of those that are left. Input tetrahedra
// are in no band. New vertices are provisional. May compact the tetrahedra, unless the schedule forbids it.
[[nodiscard]] int tfe_optim_band(RegionEditor& editor, const QualityBand& band, const tfe_opt_schedule_t& schedule);

}  // namespace tfe
