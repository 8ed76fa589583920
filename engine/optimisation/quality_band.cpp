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

constexpr double kTargetExponent = 0.87;
constexpr int kLeastTarget = 3;
constexpr int kBins = 1000;
constexpr int kVertexSweeps = 3;

// The band as it is narrowed, and what lies in it before the work begins.
struct Selection {
  RegionEditor& editor;
  tfe_mesh_t& mesh;
  QualityBand band;

  double share = 1;  // of the width that was asked for
  int target = 0;
  tfe_intlist_t tetras{};
  tfe_intlist_t vertices{};

  bool holds(double quality) const {
    return (band.lower <= 0 || quality >= band.lower) && (band.upper >= 1 || quality <= band.upper);
  }

  // The colour goes first: a region is often a small part of the mesh.
  bool is_exempt(int t) const {
    return !has_colour(mesh, t, editor.region) || mesh.tetras.has(t, TetraFlag::Input) ||
           tfe_complex_of_tetra(mesh, t) != 0;
  }

  // Nearly all tetrahedra are too good for the band, and their cache entry alone says so.
  bool is_known_better(int t) const { return mesh.tetras.quality[t] > band.upper && band.upper < 1; }

  // Of a tetrahedron that is neither deleted nor exempt.
  bool is_in_band(int t) const { return !is_known_better(t) && holds(tfe_quality_tet_cached(mesh, t)); }

  bool has_tetra(int t) const {
    return !is_known_better(t) && !mesh.tetras.is_deleted(t) && !is_exempt(t) && holds(tfe_quality_tet_cached(mesh, t));
  }
};

int target_count(const Selection& selection, int members) {
  const double target = std::pow(members, kTargetExponent) * selection.band.target_factor;
  return target > kLeastTarget ? static_cast<int>(std::min<double>(target, kUnlimited)) : kLeastTarget;
}

// Lists the band and sets the target from the tetrahedra that the region lets it change, in one pass over the mesh:
// most bands are empty, and the passes over a large mesh are most of what they cost.
int list_tetras(Selection& selection) {
  const TetraStore& tetras = selection.mesh.tetras;
  int members = tetras.count - tetras.deleted;
  for (int t = 1; t <= tetras.count; ++t) {
    if (tetras.is_deleted(t)) continue;
    if (selection.is_exempt(t)) {
      --members;
    } else if (selection.is_in_band(t)) {
      TFE_TRY(selection.tetras.push(t));
    }
  }
  selection.target = target_count(selection, members);
  return kOk;
}

int list_vertices(Selection& selection) {
  tfe_mesh_t& mesh = selection.mesh;
  const std::uint32_t listed = tfe_mesh_next_vertex_stamp(mesh);
  selection.vertices.clear();
  for (const int t : selection.tetras) {
    for (const int v : mesh.tetras.vertices[t]) {
      if (std::exchange(mesh.vertices.stamp[v], listed) != listed) TFE_TRY(selection.vertices.push(v));
    }
  }
  return kOk;
}

int report_narrowing(Selection& selection) {
  if (selection.mesh.params.verbose < kVerboseDetails) return kOk;
  TFE_TRY(list_vertices(selection));
  tfe_mesh_log(selection.mesh, kVerboseDetails,
               "number of elements between %e and %e: %d tetra, %d vertices (target = %d, remaing_interval_ratio = %e, "
               "max_reduction_ratio = %e)\n",
               selection.band.lower, selection.band.upper, selection.tetras.count(), selection.vertices.count(),
               selection.target, selection.share, selection.band.max_reduction);
  return kOk;
}

// Flat and inverted tetrahedra stay in the band however narrow it gets.
bool is_worth_narrowing(const Selection& selection) {
  const QualityBand& band = selection.band;
  const auto can_drop = [&](int t) { return selection.mesh.tetras.quality[t] > band.lower; };
  return selection.tetras.count() > selection.target && selection.share > 1 - band.max_reduction && band.lower <= 0 &&
         std::ranges::any_of(selection.tetras, can_drop);
}

// The first bin, but for the lowest, up to which the band holds more than the target.
int bin_of_target(const Selection& selection, double bin_width) {
  std::array<int, kBins> histogram{};
  for (const int t : selection.tetras) {
    const double position = bin_width > 0 ? (selection.mesh.tetras.quality[t] - selection.band.lower) / bin_width : 0;
    ++histogram[position > 0 ? static_cast<int>(std::min<double>(position, kBins - 1)) : 0];
  }
  int bin = 1;
  for (int below = histogram[0]; bin < kBins - 1; ++bin) {
    below += histogram[bin];
    if (below > selection.target) break;
  }
  return bin;
}

// Cuts the band off above that bin, or takes the last bin off. False when the band may not get that narrow.
bool lower_upper_limit(Selection& selection) {
  QualityBand& band = selection.band;
  const double least_share = 1 - band.max_reduction;
  const double width = band.upper - band.lower;
  const double bin_width = width / kBins;
  const int bin = bin_of_target(selection, bin_width);
  const bool in_last_bin = bin == kBins - 1;
  const double share = (in_last_bin ? bin : bin + 1) * selection.share / kBins;

  if (share > least_share) {
    band.upper = in_last_bin ? band.upper - bin_width : band.lower + (bin + 1) * bin_width;
    selection.share = share;
  } else if (in_last_bin) {
    return false;
  } else {
    band.upper = band.lower + least_share * width / selection.share;
    selection.share = least_share;
  }
  return true;
}

int narrow(Selection& selection) {
  tfe_intlist_t& tetras = selection.tetras;
  const auto is_dropped = [&](int t) { return !selection.holds(selection.mesh.tetras.quality[t]); };
  TFE_TRY(report_narrowing(selection));
  while (is_worth_narrowing(selection) && lower_upper_limit(selection)) {
    tetras.truncate(static_cast<int>(std::remove_if(tetras.begin(), tetras.end(), is_dropped) - tetras.begin()));
    TFE_TRY(report_narrowing(selection));
  }
  return kOk;
}

int remesh_around_vertices(const Selection& selection, const tfe_opt_schedule_t& schedule, double probability) {
  bool any_changed = true;
  for (int sweep = 0; sweep < kVertexSweeps && any_changed; ++sweep) {
    any_changed = false;
    for (const int v : selection.vertices) {
      if (!is_live_vertex(selection.mesh, v) || !tfe_rand_accept(selection.mesh, probability)) continue;
      bool changed = false;
      TFE_TRY(tfe_optim_band_remesh(selection.editor, v, schedule, changed));
      any_changed = any_changed || changed;
    }
  }
  return kOk;
}

int remove_tetras(const Selection& selection, const tfe_opt_schedule_t& schedule, double probability, double attempts) {
  // A band that was empty has seen no change since.
  if (selection.tetras.empty()) return kOk;
  for (int t = selection.mesh.tetras.count; t >= 1; --t) {
    if (!selection.has_tetra(t) || !tfe_rand_accept(selection.mesh, probability)) continue;
    bool removed = false;
    TFE_TRY(tfe_optim_insert_on_edges(selection.editor, t, schedule, attempts, removed));
  }
  return kOk;
}

int optimise_band(RegionEditor& editor, QualityBand band, const tfe_opt_schedule_t& schedule) {
  tfe_mesh_t& mesh = editor.mesh;
  TFE_TRY(editor.prepare());
  band.lower = relaxed_for_gradation(mesh, band.lower);
  band.upper = relaxed_for_gradation(mesh, band.upper);

  Selection selection{.editor = editor, .mesh = mesh, .band = band};
  TFE_TRY(list_tetras(selection));
  const int first_count = selection.tetras.count();
  TFE_TRY(narrow(selection));
  TFE_TRY(list_vertices(selection));

  // What the band lacks of the target is spent on more attempts at each of its tetrahedra.
  const int count = selection.tetras.count();
  const double probability = count > 0 ? static_cast<double>(selection.target) / count : band.target_factor;
  const double attempts = std::max(probability, 1.0) * band.probability_factor;
  tfe_mesh_log(mesh, kVerboseStages,
               "optimization for elements between %e and %e: %d tetra (%d), %d vertices with p=%e and adje=%e\n",
               selection.band.lower, selection.band.upper, count, first_count, selection.vertices.count(), probability,
               attempts);
  tfe_optim_quality_report(mesh, editor.region);

  TFE_TRY(remesh_around_vertices(selection, schedule, probability * band.probability_factor));
  tfe_optim_quality_report(mesh, editor.region);
  TFE_TRY(remove_tetras(selection, schedule, probability, attempts));
  tfe_optim_quality_report(mesh, editor.region);
  return kOk;
}

}  // namespace

int tfe_optim_band(RegionEditor& editor, const QualityBand& band, const tfe_opt_schedule_t& schedule) {
  const int status = optimise_band(editor, band, schedule);
  if (status == kInterrupted || schedule.has(TFE_OPT_NO_COMPACTION)) return status;
  const int compaction = tfe_mesh_compress_tetra_auto(editor.mesh);
  return status != kOk ? status : compaction;
}

}  // namespace tfe
