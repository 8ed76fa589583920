/*
 * Reduces a region to a few figures on its quality. The report gathers the range, the mean and a
 * histogram in one walk over the live tetrahedra, with hybrid elements included, while a separate
 * walk finds the worst tetrahedron outside them. Both take tetrahedron qualities through the
 * cache.
 */
#include "optimisation/quality_report.h"

#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/timers.h"
#include "operators/element_quality.h"
#include "operators/tetra_region.h"

namespace tfe {
namespace {

// The least quality in each bucket of the histogram.
constexpr std::array kBucketFloors{0.5, 1.0 / 3, 0.25, 0.2, 0.1, 0.01, 0.001, 1e-4, 0.0, -1.0};

struct QualitySummary {
  double lowest = kAboveAnyQuality;
  double highest = -kAboveAnyQuality;
  double mean = 0;
  int count = 0;
  std::array<int, kBucketFloors.size()> buckets{};

  void add(double quality) {
    lowest = std::min(lowest, quality);
    highest = std::max(highest, quality);
    ++count;
    // Updates the mean without keeping a sum: 0.4 followed by 0.8 gives 0.4 x 1 / 2 + 0.8 / 2 =
    // 0.6.
    mean = mean * (count - 1) / count + quality / count;
    // The floors descend, so the first one reached is the bucket: 0.3 misses 0.5 and 1/3 and lands
    // at 0.25. A quality below -1 counts in no bucket.
    const auto* floor = std::ranges::find_if(kBucketFloors, [&](double least) { return quality >= least; });
    if (floor != kBucketFloors.end()) ++buckets[floor - kBucketFloors.begin()];
  }
};

}  // namespace

void tfe_optim_quality_report(tfe_mesh_t& mesh, int region) {
  if (mesh.params.verbose < kVerboseQualityReport) return;
  tfe_timer_report(mesh);

  QualitySummary summary;
  for (const int t : LiveIds(mesh.tetras)) {
    // A hybrid element is counted at its first tetrahedron alone, or it would weigh once for each
    // of its tetrahedra.
    if (!has_colour(mesh, t, region) || tfe_mesh_element_first_tetra(mesh, t) != t) continue;
    const int complex = tfe_complex_of_tetra(mesh, t);
    summary.add(complex == 0 ? tfe_quality_tet_cached(mesh, t) : tfe_complex_quality(mesh, complex));
  }

  const auto& n = summary.buckets;
  tfe_mesh_log(mesh, kVerboseQualityReport, "q min/avg/max : %e / %e / %e \n", summary.lowest, summary.mean,
               summary.highest);
  tfe_mesh_log(mesh, kVerboseQualityReport,
               "   h 2,3,4,5,10,100,1e3,1e4,0,-  :  %d %d %d %d | %d | %d | %d | %d | %d || %d \n", n[0], n[1], n[2],
               n[3], n[4], n[5], n[6], n[7], n[8], n[9]);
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
