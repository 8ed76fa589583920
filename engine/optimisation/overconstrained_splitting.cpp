/*
 * Breaks up selected tetrahedra that touch the surface in too many places, by sweeps that repeat
 * until one splits nothing or the limit is reached. Each tetrahedron is tried at the middle of its
 * over-constrained edges, and at its centroid only when no such edge was tried.
 */
#include "optimisation/overconstrained_splitting.h"

#include "kernel/mesh/entity_hashes.h"
#include "operators/overconstrained.h"

namespace tfe {
namespace {

constexpr int kMaxSweeps = 21;

bool is_overconstrained(const tfe_mesh_t& mesh, const Edge& edge) {
  return mesh.vertices.is_surface(edge[0]) && mesh.vertices.is_surface(edge[1]) && tfe_mesh_find_edge(mesh, edge) == 0;
}

// A tetrahedron with two surface triangles has one edge off them, and is split there. One with more has none, and is
// split at its centroid.
int split_tetra(RegionEditor& editor, int t, const tfe_op_opts_t& opts, Overconstrained kinds, Outcomes& outcomes) {
  const tfe_mesh_t& mesh = editor.mesh;
  const Tetra corners = mesh.tetras.vertices[t];
  const int triangles = kinds.tetrahedra ? tfe_mesh_count_tet_triangles(mesh, corners) : 0;
  bool tried = false;
  bool split = false;
  // With two surface triangles the edge is sought even when only tetrahedra were asked for.
  if (kinds.edges || triangles == 2) {
    for (int k = 0; k < 6 && !split; ++k) {
      const Edge edge = tetra_edge(corners, k);
      if (!is_overconstrained(mesh, edge)) continue;
      tried = true;
      TFE_TRY(editor.insert_midpoint(t, edge, opts, split));
    }
  }
  if (triangles > 2 && !tried) {
    tried = true;
    TFE_TRY(editor.insert_centroid(t, opts, split));
  }
  // Counts the tetrahedron once, however many of its edges were refused.
  if (tried) outcomes.add(split);
  return kOk;
}

}  // namespace

int tfe_opt_split_constrained_tets(RegionEditor& editor, const tfe_opt_schedule_t& schedule, Overconstrained kinds,
                                   Outcomes& outcomes) {
  TFE_TRY(editor.prepare());
  outcomes = {};
  for (int i = 0; i < kMaxSweeps; ++i) {
    Outcomes sweep;
    for (int t = 1; t <= editor.mesh.tetras.count; ++t) {
      if (!editor.selects(t)) continue;
      TFE_TRY(editor.tick());
      TFE_TRY(split_tetra(editor, t, schedule.insert_opts, kinds, sweep));
    }
    // Successes add up over the sweeps, but a refused tetrahedron is tried again in the next, so
    // adding up failures would count it repeatedly.
    outcomes = {.done = outcomes.done + sweep.done, .failed = sweep.failed};
    tfe_mesh_log(editor.mesh, kVerboseStages, "Splitted %d constrained tetra (total : %d, failed for %d tetra) \n",
                 sweep.done, outcomes.done, sweep.failed);
    if (sweep.done == 0) break;
  }
  return kOk;
}

}  // namespace tfe
