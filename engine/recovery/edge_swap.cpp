#include "recovery/edge_swap.h"

#include "operators/face_flip.h"
#include "operators/segment_walk.h"
#include "operators/shell_reduction.h"
#include "recovery/shake.h"
#include "recovery/surface_crossing.h"

namespace tfe {
namespace {

constexpr int kMaxWalkSteps = 881;
constexpr int kMaxShakes = 7;

struct EdgeSwap {
  tfe_mesh_t& mesh;
  const tfe_recover_params_t& params;
  tfe_recovery_t& state;
  Edge ends;
  int shakes = 0;
};

int clear_face(EdgeSwap& swap, const tfe_walk_t& walk, Next& next) {
  tfe_mesh_t& mesh = swap.mesh;
  const int t = walk.face_tetra;
  const Triangle crossed = outward_face(mesh.tetras.vertices[t], walk.face);
  TFE_TRY(tfe_recover_edge_meets_surface(mesh, swap.ends, crossed, swap.params, swap.state, next));
  if (next != Next::GoOn) return kOk;

  bool changed = false;
  TFE_TRY(tfe_flip_face23(mesh, t, walk.face, swap.params.swap, changed));
  if (changed && tfe_walk_at_target(walk)) {
    next = Next::Recovered;
    return kOk;
  }
  if (!changed && swap.shakes++ < kMaxShakes) {
    TFE_TRY(tfe_recover_shake_tet(mesh, t, walk.face, swap.params, swap.state, changed));
  }
  if (changed) next = Next::Restart;
  return kOk;
}

int clear_edge(EdgeSwap& swap, const tfe_walk_t& walk, Next& next) {
  tfe_mesh_t& mesh = swap.mesh;
  TFE_TRY(tfe_recover_edge_meets_surface(mesh, swap.ends, walk.edge, swap.params, swap.state, next));
  if (next != Next::GoOn) return kOk;

  tfe_shell_t& shell = swap.state.face_shell;
  bool built = false;
  TFE_TRY(tfe_shell_build(mesh, shell, walk.edge[0], walk.edge[1], walk.edge_tetra, built));
  if (!built) {
    next = Next::GiveUp;
    return kOk;
  }

  int flips = 0;
  bool changed = false;
  TFE_TRY(tfe_shell_reduce_and_remove_edge(mesh, shell, swap.params.swap, /*force=*/true, kRecoveryFlipBudget, flips,
                                           changed));
  changed = changed || flips > 0;
  if (!changed && swap.shakes++ < kMaxShakes) {
    TFE_TRY(tfe_recover_shake_vertices(mesh, shell.tetras, swap.params, swap.state, changed));
  }
  if (changed) next = Next::Restart;
  return kOk;
}

int take_step(EdgeSwap& swap, tfe_walk_t& walk, Next& next) {
  next = Next::GoOn;
  TFE_TRY(tfe_walk_step(swap.mesh, walk));
  switch (walk.state) {
    case WalkState::CrossingFace:
      return clear_face(swap, walk, next);
    case WalkState::CrossingEdge:
      return clear_edge(swap, walk, next);
    case WalkState::Arrived:
      next = Next::Recovered;
      break;
    case WalkState::Stopped:
      next = Next::GiveUp;
      break;
    case WalkState::AtVertex:
      break;
  }
  return kOk;
}

}  // namespace

int tfe_recover_edge_swap(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params, tfe_recovery_t& state,
                          bool& present) {
  present = false;
  EdgeSwap swap{mesh, params, state, edge};
  tfe_walk_t walk;
  Next next = Next::Restart;
  for (int step = 0; step < kMaxWalkSteps && (next == Next::GoOn || next == Next::Restart); ++step) {
    if (next == Next::Restart) walk = tfe_walk_init(edge[0], edge[1]);
    TFE_TRY(take_step(swap, walk, next));
  }
  present = next == Next::Recovered;
  return kOk;
}

}  // namespace tfe
