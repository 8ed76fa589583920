#include "optimisation/quality_report.h"

#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/timers.h"
#include "operators/element_quality.h"
#include "operators/tetra_region.h"

namespace tfe {

void tfe_optim_quality_report(tfe_mesh_t& mesh, int region) {
  constexpr std::array kFloors{0.5, 1.0 / 3, 0.25, 0.2, 0.1, 0.01, 0.001, 1e-4, 0.0, -1.0};
  if (mesh.params.verbose < kVerboseQualityReport) return;
  tfe_timer_report(mesh);

  double worst = kAboveAnyQuality;
  double best = -kAboveAnyQuality;
  double mean = 0;
  int count = 0;
  std::array<int, kFloors.size()> h{};
  for (const int t : LiveIds(mesh.tetras)) {
    if (!has_colour(mesh, t, region) || tfe_mesh_element_first_tetra(mesh, t) != t) continue;
    const double quality = tfe_op_element_quality(mesh, t);
    worst = std::min(worst, quality);
    best = std::max(best, quality);
    ++count;
    mean = mean * (count - 1) / count + quality / count;
    const auto* bucket = std::find_if(kFloors.begin(), kFloors.end(), [&](double floor) { return quality >= floor; });
    if (bucket != kFloors.end()) ++h[bucket - kFloors.begin()];
  }
  tfe_mesh_log(mesh, kVerboseQualityReport, "q min/avg/max : %e / %e / %e \n", worst, mean, best);
  tfe_mesh_log(mesh, kVerboseQualityReport,
               "   h 2,3,4,5,10,100,1e3,1e4,0,-  :  %d %d %d %d | %d | %d | %d | %d | %d || %d \n", h[0], h[1], h[2],
               h[3], h[4], h[5], h[6], h[7], h[8], h[9]);
}

double tfe_optim_worst_quality(tfe_mesh_t& mesh, int region) {
  double worst = kAboveAnyQuality;
  for (const int t : LiveIds(mesh.tetras)) {
    if (!has_colour(mesh, t, region) || tfe_complex_of_tetra(mesh, t) != 0) continue;
    worst = std::min(worst, tfe_quality_tet_cached(mesh, t));
  }
  tfe_mesh_log(mesh, kVerboseDetails, "qw : %e\n", worst);
  return worst;
}

}  // namespace tfe
