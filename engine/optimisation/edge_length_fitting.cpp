/*
 * Brings the edges of the selected tetrahedra between a minimum and a maximum length by splitting
 * and collapsing. Each sweep visits the tetrahedra once and changes at most one edge per visit,
 * since a change can replace the tetrahedron at hand. What is left over waits for the next sweep,
 * and the work ends early when a sweep changes nothing.
 */
#include "optimisation/edge_length_fitting.h"

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/entity_hashes.h"

namespace tfe {
namespace {

constexpr int kMaxSweeps = 3;

// Of the sweep under way, and of all sweeps.
struct SweepOutcomes {
  Outcomes sweep;
  Outcomes total;

  void add(bool success) {
    sweep.add(success);
    total.add(success);
  }
};

// The limits are squared, so lengths can be compared without a square root: limits of 0.5 and 2
// become 0.25 and 4.
struct Fitting {
  RegionEditor& editor;
  tfe_mesh_t& mesh;
  const tfe_opt_schedule_t& schedule;
  const double squared_min;
  const double squared_max;

  SweepOutcomes splits{};
  SweepOutcomes collapses{};
};

// Without insertion in the schedule a long edge is left alone and counts as neither success nor
// failure.
int split_edge(Fitting& fitting, int t, const Edge& edge, bool& done) {
  if (!fitting.schedule.has(TFE_OPT_INSERT)) return kOk;
  TFE_TRY(fitting.editor.insert_midpoint(t, edge, fitting.schedule.insert_opts, done));
  fitting.splits.add(done);
  return kOk;
}

int collapse_an_end(Fitting& fitting, int t, const Edge& edge, bool& done) {
  if (!fitting.schedule.has(TFE_OPT_MOVE | TFE_OPT_COLLAPSE)) return kOk;
  RegionEditor& editor = fitting.editor;
  for (const int v : edge) {
    bool collected = false;
    TFE_TRY(editor.collect(editor.ball, v, Balls::Closed, collected, t));
    if (collected && !fitting.schedule.has(TFE_OPT_COLLAPSE)) continue;
    if (collected) TFE_TRY(editor.collapse(editor.ball, fitting.schedule.collapse_opts, done));
    // An end whose ball could not be collected counts as a failure too, so one edge can add two
    // failures.
    fitting.collapses.add(done);
    // After a collapse the edge is gone, and its other end must not be tried.
    if (done) break;
  }
  return kOk;
}

int fit_an_edge(Fitting& fitting, int t) {
  const tfe_mesh_t& mesh = fitting.mesh;
  // A copy, because the operations below change the tetrahedra of the mesh.
  const Tetra corners = mesh.tetras.vertices[t];
  bool done = false;
  for (int k = 0; k < 6 && !done; ++k) {
    const Edge edge = tetra_edge(corners, k);
    const double squared_length = squared_distance(mesh.point(edge[0]), mesh.point(edge[1]));
    const bool too_long = squared_length > fitting.squared_max;
    const bool too_short = squared_length < fitting.squared_min;
    // A length equal to a limit is fine. The surface is searched only for edges that are out of
    // bounds.
    if ((!too_long && !too_short) || tfe_mesh_find_surface_edge(mesh, edge) != 0) continue;
    TFE_TRY(too_long ? split_edge(fitting, t, edge, done) : collapse_an_end(fitting, t, edge, done));
  }
  return kOk;
}

// Silent after a sweep without a success, even if it had failures.
void report(const tfe_mesh_t& mesh, const SweepOutcomes& outcomes, const char* verb, const char* adjective) {
  if (outcomes.sweep.done == 0) return;
  tfe_mesh_log(mesh, kVerboseStages, "%s %d %s edges, failed for %d (total : %d, failed for %d) \n", verb,
               outcomes.sweep.done, adjective, outcomes.sweep.failed, outcomes.total.done, outcomes.total.failed);
}

int run_sweep(Fitting& fitting) {
  tfe_mesh_t& mesh = fitting.mesh;
  fitting.splits.sweep = fitting.collapses.sweep = {};
  // Numbers start at 1. Tetrahedra that get a number above the count at the start wait for the
  // next sweep.
  for (int t = mesh.tetras.count; t >= 1; --t) {
    if (!fitting.editor.selects(t)) continue;
    TFE_TRY(fitting.editor.tick());
    TFE_TRY(fit_an_edge(fitting, t));
  }
  report(mesh, fitting.splits, "Splitted", "oversized");
  report(mesh, fitting.collapses, "Collapsed", "undersized");
  // Compaction can renumber the tetrahedra, so it has to wait until the loop is over.
  return fitting.schedule.has(TFE_OPT_NO_COMPACTION) ? kOk : tfe_mesh_compress_tetra_auto(mesh);
}

}  // namespace

int tfe_optim_fit_edges_to_sizes(RegionEditor& editor, const tfe_opt_schedule_t& schedule, Outcomes& outcomes) {
  TFE_TRY(editor.prepare());
  const MeshParameters& params = editor.mesh.params;
  Fitting fitting{.editor = editor,
                  .mesh = editor.mesh,
                  .schedule = schedule,
                  .squared_min = params.min_edge_length.squared,
                  .squared_max = params.max_edge_length.squared > 0 ? params.max_edge_length.squared : kInfinity};
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    TFE_TRY(run_sweep(fitting));
    if (fitting.splits.sweep.done + fitting.collapses.sweep.done == 0) break;
  }
  // An edge that cannot be changed fails again in each sweep, so adding up the failures would
  // count it repeatedly.
  outcomes = {.done = fitting.splits.total.done + fitting.collapses.total.done,
              .failed = fitting.splits.sweep.failed + fitting.collapses.sweep.failed};
  return kOk;
}

}  // namespace tfe
