/*
 * Looks for crossing edges on the rings round the sides that are present, and removes at most one
 * in a pass. A candidate is drawn by its grade, checked against the surface and then swapped away
 * through a shell of its own, while the side's ring stays in another buffer.
 */
#include "recovery/face_swap.h"

#include "operators/edge_removal.h"
#include "recovery/crossing_grades.h"
#include "recovery/face_attempt.h"

namespace tfe {
namespace {

int remove_if_crossing(FaceAttempt& attempt, const Edge& edge, int tetra, Next& next) {
  tfe_mesh_t& mesh = attempt.mesh;
  if (!tfe_rand_accept(mesh, attempt.state.edge_face_grades.grade(mesh, edge, attempt.triangle))) return kOk;
  TFE_TRY(tfe_recover_face_meets_surface(mesh, attempt.triangle, edge, attempt.params, attempt.state, next));
  if (next != Next::GoOn) return kOk;

  tfe_shell_t& shell = attempt.state.edge_shell;
  bool built = false;
  bool removed = false;
  TFE_TRY(attempt.state.walks.build_shell(mesh, shell, edge[0], edge[1], tetra, built));
  if (built) TFE_TRY(tfe_shell_remove_edge(mesh, shell, attempt.params.swap, removed, &attempt.state.refused_removals));
  // The removal has replaced tetrahedra that the side's shell may still list, so both loops must
  // end and the frame must find the sides again.
  if (removed) next = Next::Restart;
  return kOk;
}

int remove_one_crossing(FaceAttempt& attempt, Next& next) {
  const tfe_shell_t& shell = attempt.state.face_shell;
  for (int side = 0; side < 3 && next == Next::GoOn; ++side) {
    bool built = false;
    TFE_TRY(build_side_ring(attempt, side, built));
    for (int i = 0; built && i < shell.tetras.count() && next == Next::GoOn; ++i) {
      TFE_TRY(remove_if_crossing(attempt, ring_edge(shell, i), shell.tetras[i], next));
    }
  }
  return kOk;
}

// Missing sides lower the number of passes but do not end the attempt: one missing allows 8, two
// allow 3. With none present there would be no ring to search.
constexpr FaceMethod kBySwaps{.passes_with_all_sides = 31,
                              .odds_with_sides_missing = 1,
                              .needs_a_side = true,
                              .clear_crossings = remove_one_crossing,
                              .goes_on_unchanged = true};

}  // namespace

int tfe_recover_face_swap(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params,
                          tfe_recovery_t& state, bool& present) {
  return tfe_recover_face_by(kBySwaps, {mesh, params, state, triangle}, present);
}

}  // namespace tfe
