/*
 * Answers from two sets of integer pairs whether a re-insertion was refused before. A query first
 * builds a context from the mesh's counts and tallies, the options and the workspace settings;
 * when it differs from the stored one, both sets are emptied before the lookup. Noting a refusal
 * goes through the same query.
 */
#include "optimisation/restar_memo.h"

namespace tfe {

MeshRevision::MeshRevision(const tfe_mesh_t& mesh)
    : tetras(mesh.tetras.count),
      deleted_tetras(mesh.tetras.deleted),
      vertices(mesh.vertices.count),
      deleted_vertices(mesh.vertices.deleted),
      commits(mesh.counters.cavity_commits.successes),
      removals(mesh.counters.shell_removals.successes),
      flips(mesh.counters.flips.successes),
      moves(mesh.counters.moves.successes),
      collapses(mesh.counters.collapses.successes),
      volume(mesh.quality.volume),
      quality(mesh.quality.tetra) {}

void RestarMemo::enter(const Context& context) {
  if (context == context_) return;
  context_ = context;
  free_.clear();
  forced_.clear();
}

bool RestarMemo::is_refused(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, const tfe_op_opts_t& opts, int forced) {
  enter({.revision = MeshRevision(mesh),
         .opts = opts,
         .colour = ws.colour,
         .colour2 = ws.colour2,
         .metric_mode = ws.metric_mode,
         .reference = ws.reference});
  return forced != 0 ? forced_.contains({ws.vertex, forced}) : free_.contains({ws.vertex, ws.start_tet});
}

int RestarMemo::note_refusal(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, const tfe_op_opts_t& opts, int forced) {
  // The query must come first: it drops the refusals of an older context, and it keeps a known
  // pair from being appended twice.
  if (!is_refused(mesh, ws, opts, forced)) {
    TFE_TRY(forced != 0 ? forced_.append({ws.vertex, forced}) : free_.append({ws.vertex, ws.start_tet}));
  }
  return kOk;
}

}  // namespace tfe
