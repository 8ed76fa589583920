/*
 * Alternates between trying to move a vertex and loosening the tetrahedra round it. A loosening
 * makes one change at most, an edge removal or else a face flip, and then the move is tried again.
 * Both halves use the same ball and shell buffers of the state, and a change makes the ball out of
 * date, so it is collected anew before each use.
 */
#include "recovery/forced_move.h"

#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/stamps.h"
#include "operators/edge_removal.h"
#include "operators/face_flip.h"
#include "operators/vertex_move.h"
#include "recovery/shake.h"

namespace tfe {
namespace {

int remove_an_edge(tfe_mesh_t& mesh, const tfe_ball_t& ball, tfe_shell_t& shell, const tfe_shell_opts_t& opts,
                   double share, bool& changed) {
  // Stops at the first removal, since the ball's lists no longer match the mesh after it.
  for (int i = 0; i < ball.vertices.count() && !changed; ++i) {
    const Edge edge{ball.centre, ball.vertices[i]};
    // Edges of the surface are passed over under both sets of options, so the looser set does not
    // open them to removal here.
    if (!tfe_rand_accept(mesh, share) || tfe_mesh_find_surface_edge(mesh, edge) != 0) continue;
    if (mesh.protected_sets && mesh.protected_sets->edges.contains(edge)) continue;
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, shell, edge[0], edge[1], ball.vertex_tetras[i], built));
    if (built) TFE_TRY(tfe_shell_remove_edge(mesh, shell, opts, changed));
  }
  return kOk;
}

int flip_a_face(tfe_mesh_t& mesh, const tfe_ball_t& ball, const tfe_shell_opts_t& opts, bool& changed) {
  const std::uint32_t visited = tfe_mesh_next_tet_stamp(mesh);
  for (const int t : ball.tetras) {
    mesh.tetras.stamp[t] = visited;
    for (int face = 0; face < 4; ++face) {
      const int neighbour = mesh.tetras.neighbours[t][face];
      // A stamped neighbour has already offered this face. If tetrahedra 4 and 9 share one and 4
      // comes first, the face is tried from 4 and skipped at 9. A face on the outside of the ball
      // is met once anyway.
      if (neighbour == 0 || mesh.tetras.stamp[neighbour] == visited) continue;
      TFE_TRY(tfe_flip_face23(mesh, t, face, opts, changed));
      if (changed) return kOk;
    }
  }
  return kOk;
}

int tfe_recover_unlock_vertex(tfe_mesh_t& mesh, int v, Loosening loosening, const tfe_recover_params_t& params,
                              tfe_recovery_t& state, bool& changed) {
  changed = false;
  tfe_ball_t& ball = state.perturbation_ball;
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
  if (!collected) return kOk;

  const double share = share_of_neighbours_to_try(params, ball.vertices.count());
  // The second set of options is reached only when the first changed nothing and the caller
  // accepts losses on the surface.
  for (const tfe_shell_opts_t* opts : {&params.loosening, &params.surface_loosening}) {
    TFE_TRY(remove_an_edge(mesh, ball, state.perturbation_shell, *opts, share, changed));
    if (!changed) TFE_TRY(flip_a_face(mesh, ball, *opts, changed));
    if (changed || loosening == Loosening::InteriorOnly) break;
  }
  return kOk;
}

}  // namespace

int tfe_recover_force_move(tfe_mesh_t& mesh, int v, Vec3 goal, Loosening loosening, const tfe_recover_params_t& params,
                           tfe_recovery_t& state, bool& moved) {
  constexpr int kTries = 7;
  constexpr double kShortestStep = 1e-6;
  moved = false;
  bool loosened = true;
  for (int attempt = 0; attempt < kTries && loosened && !moved; ++attempt) {
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, state.perturbation_ball, v, collected));
    if (!collected) break;
    TFE_TRY(
        tfe_op_move_vertex_search12(mesh, state.perturbation_ball, goal, kShortestStep, params.perturbation, moved));
    // When nothing can be loosened, the next try would meet the same ball, so the loop ends early.
    if (!moved) TFE_TRY(tfe_recover_unlock_vertex(mesh, v, loosening, params, state, loosened));
  }
  return kOk;
}

}  // namespace tfe
