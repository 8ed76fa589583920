/*
 * Walks along a missing edge and clears obstacle after obstacle, until the edge is present, a step
 * gives up or the steps run out. Each step finds one obstacle; clear_face and clear_edge first let
 * the surface check have its say, and only then flip or call the caller's remedies. The outcome
 * travels in Next: Restart begins a new walk, GoOn continues the same one, and anything else ends
 * the loop.
 */
#include "recovery/edge_attempt.h"

#include "operators/face_flip.h"
#include "operators/segment_walk.h"
#include "operators/shell_reduction.h"
#include "recovery/surface_crossing.h"

namespace tfe {
namespace {

int clear_face(EdgeAttempt& attempt, const EdgeRemedies& remedies, const tfe_walk_t& walk, Next& next, bool& changed) {
  tfe_mesh_t& mesh = attempt.mesh;
  const int t = walk.face_tetra;
  const Triangle crossed = outward_face(mesh.tetras.vertices[t], walk.face);
  TFE_TRY(tfe_recover_edge_meets_surface(mesh, attempt.ends, crossed, attempt.params, attempt.state, next));
  if (next != Next::GoOn) return kOk;

  TFE_TRY(tfe_flip_face23(mesh, t, walk.face, attempt.params.swap, changed));
  if (!changed) return remedies.face(attempt, t, walk.face, changed);
  // A 2-3 flip replaces the face by an edge between the two opposite vertices, so with the walk at
  // its target that edge is the one sought.
  if (tfe_walk_at_target(walk)) next = Next::Recovered;
  return kOk;
}

int clear_edge(EdgeAttempt& attempt, const EdgeRemedies& remedies, const tfe_walk_t& walk, Next& next, bool& changed) {
  tfe_mesh_t& mesh = attempt.mesh;
  TFE_TRY(tfe_recover_edge_meets_surface(mesh, attempt.ends, walk.edge, attempt.params, attempt.state, next));
  if (next != Next::GoOn) return kOk;

  bool built = false;
  TFE_TRY(tfe_shell_build(mesh, attempt.state.face_shell, walk.edge[0], walk.edge[1], walk.edge_tetra, built));
  if (built) return remedies.edge(attempt, changed);
  next = Next::GiveUp;
  return kOk;
}

int take_step(EdgeAttempt& attempt, const EdgeRemedies& remedies, tfe_walk_t& walk, Next& next) {
  next = Next::GoOn;
  bool changed = false;
  TFE_TRY(tfe_walk_step(attempt.mesh, walk));
  // Set before any remedy runs, because tfe_recover_reduce_face_shell passes it on with a removal.
  attempt.met_for_certain = walk.weight >= 1;
  switch (walk.state) {
    case WalkState::CrossingFace:
      TFE_TRY(clear_face(attempt, remedies, walk, next, changed));
      break;
    case WalkState::CrossingEdge:
      TFE_TRY(clear_edge(attempt, remedies, walk, next, changed));
      break;
    case WalkState::AtVertex:
      // Without a remedy the attempt ends: no tetrahedron can have the edge while a vertex lies on it, and the swap
      // has no remedy for the vertex itself.
      if (remedies.vertex == nullptr) {
        next = Next::GiveUp;
      } else {
        TFE_TRY(remedies.vertex(attempt, walk.vertex, changed));
      }
      break;
    case WalkState::Arrived:
      next = Next::Recovered;
      break;
    case WalkState::Stopped:
      next = Next::GiveUp;
      break;
  }
  // A changed mesh invalidates the walk's place in it. Recovered and GiveUp outrank a restart, and
  // without a change the same walk steps on.
  if (changed && next == Next::GoOn) next = Next::Restart;
  return kOk;
}

}  // namespace

int tfe_recover_clear_edge_path(EdgeAttempt attempt, const EdgeRemedies& remedies, bool& present) {
  present = false;
  tfe_walk_t walk;
  Next next = Next::Restart;
  // Steps are counted, not walks, so restarts draw on the same budget.
  for (int step = 0; step < remedies.max_steps && (next == Next::GoOn || next == Next::Restart); ++step) {
    if (next == Next::Restart) {
      walk = tfe_walk_init(attempt.ends[0], attempt.ends[1]);
      ++attempt.walks;
    }
    TFE_TRY(take_step(attempt, remedies, walk, next));
  }
  present = next == Next::Recovered;
  return kOk;
}

int tfe_recover_reduce_face_shell(EdgeAttempt& attempt, bool force, bool& changed) {
  tfe_shell_t& shell = attempt.state.face_shell;
  int flips = 0;
  TFE_TRY(tfe_shell_reduce_and_remove_edge(attempt.mesh, shell, attempt.params.swap, force, kRecoveryFlipBudget, flips,
                                           changed));
  // Flips that thin out the shell first are drawn at random.
  if (changed) attempt.removals.record(shell, attempt.walks, attempt.met_for_certain && flips == 1);
  // Flips that only thinned the shell also call for a new walk. This comes after the recording,
  // where `changed` must still mean that the edge itself is gone.
  changed = changed || flips > 0;
  return kOk;
}

}  // namespace tfe
