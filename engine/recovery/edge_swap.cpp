#include "recovery/edge_swap.h"

#include "recovery/edge_attempt.h"
#include "recovery/shake.h"

namespace tfe {
namespace {

// An edge that the last removal put back is left to the shakes: removing it again would go round in a circle.
int clear_edge(EdgeAttempt& attempt, bool& changed) {
  if (!attempt.removals.was_put_back(attempt.state.face_shell, attempt.walks, attempt.met_for_certain)) {
    TFE_TRY(tfe_recover_reduce_face_shell(attempt, /*force=*/true, changed));
  }
  if (changed || attempt.shakes++ >= EdgeAttempt::kMaxShakes) return kOk;
  return tfe_recover_shake_vertices(attempt.mesh, attempt.state.face_shell.tetras, attempt.params, attempt.state,
                                    changed);
}

int clear_face(EdgeAttempt& attempt, int t, int face, bool& changed) {
  if (attempt.shakes++ >= EdgeAttempt::kMaxShakes) return kOk;
  return tfe_recover_shake_tet(attempt.mesh, t, face, attempt.params, attempt.state, changed);
}

constexpr EdgeRemedies kSwaps{.max_steps = 881, .vertex = nullptr, .edge = clear_edge, .face = clear_face};

}  // namespace

int tfe_recover_edge_swap(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params, tfe_recovery_t& state,
                          bool& present) {
  return tfe_recover_clear_edge_path({mesh, params, state, edge}, kSwaps, present);
}

}  // namespace tfe
