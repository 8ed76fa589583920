#include "optimisation/edge_length_fitting.h"

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"

namespace tfe {
namespace {

struct Tally {
  Outcomes splits;
  Outcomes collapses;
};

int collapse_an_end(RegionEditor& editor, const tfe_opt_schedule_t& schedule, const Edge& edge, int t, Tally& tally,
                    bool& collapsed) {
  for (const int v : edge) {
    bool collected = false;
    TFE_TRY(editor.collect(editor.ball, v, Balls::Closed, collected, t));
    if (collected && !schedule.has(TFE_OPT_COLLAPSE)) continue;
    if (collected) TFE_TRY(editor.collapse(editor.ball, schedule.collapse_opts, collapsed));
    tally.collapses.add(collapsed);
    if (collapsed) break;
  }
  return kOk;
}

int fit_an_edge(RegionEditor& editor, const tfe_opt_schedule_t& schedule, int t, Tally& tally) {
  const tfe_mesh_t& mesh = editor.mesh;
  const double longest = mesh.params.max_edge_length.squared > 0 ? mesh.params.max_edge_length.squared : kInfinity;
  bool done = false;
  for (int i = 0; i < 6 && !done; ++i) {
    const Edge edge = tetra_edge(mesh.tetras.vertices[t], i);
    if (tfe_mesh_find_surface_edge(mesh, edge) != 0) continue;
    const double length = squared_distance(mesh.point(edge[0]), mesh.point(edge[1]));
    if (length > longest) {
      if (!schedule.has(TFE_OPT_INSERT)) continue;
      TFE_TRY(editor.insert_vertex(t, centroid_of(mesh, edge), schedule.insert_opts, done));
      tally.splits.add(done);
    } else if (length < mesh.params.min_edge_length.squared && schedule.has(TFE_OPT_MOVE | TFE_OPT_COLLAPSE)) {
      TFE_TRY(collapse_an_end(editor, schedule, edge, t, tally, done));
    }
  }
  return kOk;
}

void account(const tfe_mesh_t& mesh, const char* verb, const char* size, const Outcomes& sweep, Outcomes& total) {
  total.done += sweep.done;
  total.failed += sweep.failed;
  if (sweep.done == 0) return;
  tfe_mesh_log(mesh, kVerboseStages, "%s %d %s edges, failed for %d (total : %d, failed for %d) \n", verb, sweep.done,
               size, sweep.failed, total.done, total.failed);
}

}  // namespace

int tfe_optim_fit_edges_to_sizes(RegionEditor& editor, const tfe_opt_schedule_t& schedule, Outcomes& outcomes) {
  constexpr int kSweeps = 3;
  tfe_mesh_t& mesh = editor.mesh;
  TFE_TRY(editor.prepare());
  Tally total;
  for (int sweep = 0; sweep < kSweeps; ++sweep) {
    Tally tally;
    for (int t = mesh.tetras.count; t >= 1; t = std::min(t - 1, mesh.tetras.count)) {
      TFE_TRY(editor.tick());
      if (editor.selects(t)) TFE_TRY(fit_an_edge(editor, schedule, t, tally));
    }
    account(mesh, "Splitted", "oversized", tally.splits, total.splits);
    account(mesh, "Collapsed", "undersized", tally.collapses, total.collapses);
    outcomes = {.done = total.splits.done + total.collapses.done,
                .failed = tally.splits.failed + tally.collapses.failed};
    if (!schedule.has(TFE_OPT_NO_COMPACTION)) TFE_TRY(tfe_mesh_compress_tetra_auto(mesh));
    if (tally.splits.done + tally.collapses.done == 0) break;
  }
  return kOk;
}

}  // namespace tfe
