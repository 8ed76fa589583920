#include "optimisation/quality_band.h"

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/random.h"
#include "kernel/mesh/stamps.h"
#include "kernel/quality/tetra_measures.h"
#include "optimisation/quality_report.h"
#include "optimisation/tetra_removal.h"
#include "optimisation/vertex_remeshing.h"

namespace tfe {
namespace {

constexpr int kBins = 1000;

struct Member {
  int tetra;
  double quality;
};

struct Band {
  RegionEditor& editor;
  tfe_mesh_t& mesh;
  double lower;
  double upper;
  double share = 1.0;  // of the width that was asked for
  int target = 0;
  List<Member> members;
  tfe_intlist_t vertices;

  bool contains(double quality) const { return (lower <= 0 || quality >= lower) && (upper >= 1 || quality <= upper); }
};

bool is_in_region(const RegionEditor& editor, int t) {
  return editor.selects(t) && !editor.mesh.tetras.has(t, TetraFlag::Input);
}

int find_members(Band& band, double target_factor) {
  constexpr double kTargetExponent = 0.87;
  constexpr int kLeastTarget = 3;
  int region_size = 0;
  for (int t = 1; t <= band.mesh.tetras.count; ++t) {
    if (!is_in_region(band.editor, t)) continue;
    ++region_size;
    const double quality = tfe_quality_tet_cached(band.mesh, t);
    if (band.contains(quality)) TFE_TRY(band.members.push({t, quality}));
  }
  band.target = std::max(kLeastTarget, static_cast<int>(std::pow(region_size, kTargetExponent) * target_factor));
  return kOk;
}

int list_vertices(Band& band) {
  tfe_mesh_t& mesh = band.mesh;
  const std::uint32_t listed = tfe_mesh_next_vertex_stamp(mesh);
  band.vertices.clear();
  for (const Member& member : band.members) {
    for (const int v : mesh.tetras.vertices[member.tetra]) {
      if (std::exchange(mesh.vertices.stamp[v], listed) != listed) TFE_TRY(band.vertices.push(v));
    }
  }
  return kOk;
}

// The first bin after the lowest at which the members below exceed the target.
int bin_of_target(const Band& band, double bin_width) {
  std::array<int, kBins> histogram{};
  for (const Member& member : band.members) {
    const double position = bin_width > 0 ? (member.quality - band.lower) / bin_width : 0;
    ++histogram[static_cast<int>(std::clamp(position, 0.0, kBins - 1.0))];
  }
  int bin = 1;
  for (int below = histogram[0] + histogram[1]; below <= band.target && bin < kBins - 1;) below += histogram[++bin];
  return bin;
}

// Lowers the upper end by one step. False when the band may not, or cannot, lose any more.
bool narrow(Band& band, double max_reduction) {
  const double least_share = 1 - max_reduction;
  if (band.members.count() <= band.target || max_reduction <= 0 || band.share <= least_share || band.lower > 0) {
    return false;
  }
  const auto is_above_lower_end = [&](const Member& member) { return member.quality > band.lower; };
  if (std::none_of(band.members.begin(), band.members.end(), is_above_lower_end)) return false;

  const double width = band.upper - band.lower;
  const double bin_width = width / kBins;
  const int bin = bin_of_target(band, bin_width);
  const double share = bin < kBins - 1 ? (bin + 1) * band.share / kBins : band.share * (kBins - 1) / kBins;
  if (share > least_share) {
    band.upper = bin < kBins - 1 ? band.lower + (bin + 1) * bin_width : band.upper - bin_width;
    band.share = share;
  } else if (bin < kBins - 1) {
    band.upper = band.lower + least_share * width / band.share;
    band.share = least_share;
  } else {
    return false;
  }

  const Member* end = std::remove_if(band.members.begin(), band.members.end(),
                                     [&](const Member& member) { return !band.contains(member.quality); });
  band.members.truncate(static_cast<int>(end - band.members.begin()));
  return true;
}

int narrow_to_target(Band& band, double max_reduction) {
  do {
    if (band.mesh.params.verbose < kVerboseDetails) continue;
    TFE_TRY(list_vertices(band));
    tfe_mesh_log(
        band.mesh, kVerboseDetails,
        "number of elements between %e and %e: %d tetra, %d vertices (target = %d, remaing_interval_ratio = %e, "
        "max_reduction_ratio = %e)\n",
        band.lower, band.upper, band.members.count(), band.vertices.count(), band.target, band.share, max_reduction);
  } while (narrow(band, max_reduction));
  return list_vertices(band);
}

int remesh_around_vertices(Band& band, const tfe_opt_schedule_t& schedule, double probability) {
  constexpr int kSweeps = 3;
  bool progress = true;
  for (int sweep = 0; sweep < kSweeps && progress; ++sweep) {
    progress = false;
    for (const int v : band.vertices) {
      if (!is_live_vertex(band.mesh, v) || !tfe_rand_accept(band.mesh, probability)) continue;
      bool changed = false;
      TFE_TRY(tfe_optim_band_remesh(band.editor, v, schedule, changed));
      progress = progress || changed;
    }
  }
  return kOk;
}

int remove_tetras(Band& band, const tfe_opt_schedule_t& schedule, double probability, double attempts) {
  tfe_mesh_t& mesh = band.mesh;
  for (int t = mesh.tetras.count; t >= 1; t = std::min(t - 1, mesh.tetras.count)) {
    // The cache alone rules out nearly all.
    if (const double cached = mesh.tetras.quality[t]; cached != kUnsetQuality && !band.contains(cached)) continue;
    if (!is_in_region(band.editor, t) || !band.contains(tfe_quality_tet_cached(mesh, t))) continue;
    if (!tfe_rand_accept(mesh, probability)) continue;
    bool removed = false;
    TFE_TRY(tfe_mesh_poll_interrupt(mesh));
    TFE_TRY(tfe_optim_insert_on_edges(band.editor, t, schedule, attempts, removed));
  }
  return kOk;
}

}  // namespace

int tfe_optim_band(RegionEditor& editor, const QualityBand& request, const tfe_opt_schedule_t& schedule) {
  tfe_mesh_t& mesh = editor.mesh;
  TFE_TRY(editor.prepare());
  Band band{editor, mesh, relaxed_for_gradation(mesh, request.lower), relaxed_for_gradation(mesh, request.upper)};
  TFE_TRY(find_members(band, request.target_factor));
  const int first_count = band.members.count();
  TFE_TRY(narrow_to_target(band, request.max_reduction));

  const int count = band.members.count();
  const double probability = count > 0 ? static_cast<double>(band.target) / count : request.target_factor;
  const double attempts = std::max(probability, 1.0) * request.probability_factor;
  tfe_mesh_log(mesh, kVerboseStages,
               "optimization for elements between %e and %e: %d tetra (%d), %d vertices with p=%e and adje=%e\n",
               band.lower, band.upper, count, first_count, band.vertices.count(), probability, attempts);
  tfe_optim_quality_report(mesh, editor.region);

  TFE_TRY(remesh_around_vertices(band, schedule, probability * request.probability_factor));
  tfe_optim_quality_report(mesh, editor.region);
  if (count > 0) TFE_TRY(remove_tetras(band, schedule, probability, attempts));
  tfe_optim_quality_report(mesh, editor.region);
  return schedule.has(TFE_OPT_NO_COMPACTION) ? kOk : tfe_mesh_compress_tetra_auto(mesh);
}

}  // namespace tfe
