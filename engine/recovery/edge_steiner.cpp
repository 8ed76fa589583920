/*
 * Supplies the remedies for a vertex, an edge or a face on the path of a missing edge, by
 * collapsing, moving and adding vertices. The shared walk calls them, and they report through
 * `changed` that it must start again. Edges and faces go through clear_stubborn, which tries a
 * collapse, then a stronger measure, and a shake before or after these. The balls and shells lie
 * in the recovery state and are reused, so each must be collected anew for its vertex, and none
 * may be used after the mesh around it has changed.
 */
#include "recovery/edge_steiner.h"

#include "kernel/geometry/proximity.h"
#include "operators/edge_removal.h"
#include "operators/face_flip.h"
#include "operators/flip_enabling.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_move.h"
#include "recovery/edge_attempt.h"
#include "recovery/pending_vertex.h"
#include "recovery/shake.h"
#include "recovery/steiner_points.h"

namespace tfe {
namespace {

// Sweeps count from 1 and the test follows the sweep, so one sweep runs in any case. With
// random_move_repeats at 2, sweep 1 goes on and sweep 2 is the last. The callers also use the
// number as the probability of starting at all, which matters below 1.
bool is_last_sweep(int sweep, const tfe_recover_params_t& params) { return sweep >= params.random_move_repeats; }

// Collects the ball of v unless it is a surface vertex.
int collect_free_ball(tfe_mesh_t& mesh, tfe_ball_t& ball, int v, bool& collected) {
  collected = false;
  // A surface vertex is no error: `collected` stays false and the caller passes over it.
  if (mesh.vertices.is_surface(v)) return kOk;
  ball.reset();
  return tfe_mesh_collect_ball_of(mesh, ball, v, collected);
}

// Expects the ball of the vertex in collapse_ball. The ends are tried in order, and the first that
// takes the vertex in settles it.
int collapse_ball_onto_an_end(EdgeAttempt& attempt, bool& changed) {
  tfe_ball_t& ball = attempt.state.collapse_ball;
  const int v = ball.centre;
  for (const int end : attempt.ends) {
    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex_onto(attempt.mesh, ball, end, attempt.params.collapse, merged_into));
    changed = merged_into != 0;
    if (!changed) continue;
    // The collapse only merges the vertex into the end; its own record is removed here.
    tfe_mesh_delete_vertex(attempt.mesh, v);
    break;
  }
  return kOk;
}

int collapse_one_of(EdgeAttempt& attempt, std::span<const int> vertices, bool& changed) {
  for (const int v : vertices) {
    bool collected = false;
    TFE_TRY(collect_free_ball(attempt.mesh, attempt.state.collapse_ball, v, collected));
    if (collected) TFE_TRY(collapse_ball_onto_an_end(attempt, changed));
    // One collapse alters the obstacle, so the other vertices are left alone until a new walk has
    // looked again.
    if (changed) break;
  }
  return kOk;
}

// Collapses a vertex of the obstacle or else forces it away, with one shake either before or after that.
template <typename Shake, typename Force>
int clear_stubborn(EdgeAttempt& attempt, std::span<const int> obstacle, const Shake& shake, const Force& force,
                   bool& changed) {
  constexpr double kShakeFirstProbability = 0.5;
  const bool may_shake = attempt.shakes < EdgeAttempt::kMaxShakes;
  const bool shake_first = may_shake && tfe_rand_accept(attempt.mesh, kShakeFirstProbability);
  const auto use_shake = [&] {
    // A shake is charged to the attempt even when it achieves nothing, which bounds the shakes
    // over all its walks.
    ++attempt.shakes;
    return shake(changed);
  };
  if (shake_first) TFE_TRY(use_shake());
  if (!changed) TFE_TRY(collapse_one_of(attempt, obstacle, changed));
  if (!changed) TFE_TRY(force(changed));
  // Shakes only if none came first, so one call makes at most one shake.
  return !changed && may_shake && !shake_first ? use_shake() : kOk;
}

// A vertex on the segment.

int clear_vertex(EdgeAttempt& attempt, int v, bool& changed) {
  constexpr double kMoveProbability = 0.01;
  constexpr double kShortestMove = 0.01;
  constexpr double kLongestMove = 0.1;

  tfe_mesh_t& mesh = attempt.mesh;
  tfe_ball_t& ball = attempt.state.collapse_ball;
  ball.reset();
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
  if (!collected) return kOk;
  // Merging the vertex into an end of the segment takes it off the path at once.
  TFE_TRY(collapse_ball_onto_an_end(attempt, changed));

  for (int i = ball.vertices.count() - 1; i >= 0 && !changed; --i) {
    // An edge from v to an end runs along the segment and does not stand in its way, so it is
    // kept.
    if (holds(attempt.ends, ball.vertices[i])) continue;
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, attempt.state.face_shell, v, ball.vertices[i], ball.vertex_tetras[i], built));
    if (built) TFE_TRY(tfe_recover_reduce_face_shell(attempt, /*force=*/true, changed));
  }
  if (changed || !tfe_rand_accept(mesh, kMoveProbability)) return kOk;
  // The ball still holds here: `changed` would be set if even one flip had been made around v.
  return tfe_op_move_vertex_to_random_corner(mesh, ball, kShortestMove, kLongestMove, attempt.params.collapse, changed);
}

// An edge across the segment.

int move_and_reduce(EdgeAttempt& attempt, int v, bool& changed) {
  constexpr double kMeanStep = 0.75;
  constexpr double kStepSigma = 0.25;
  constexpr double kShortest = 0.001;
  constexpr double kLongest = 0.999;

  tfe_mesh_t& mesh = attempt.mesh;
  tfe_ball_t& ball = attempt.state.move_ball;
  bool ok = false;
  TFE_TRY(collect_free_ball(mesh, ball, v, ok));
  if (!ok) return kOk;
  // The clamp keeps the step from falling below the shortest move: a draw of 1.2 becomes 0.999,
  // and one of -0.1 becomes 0.001.
  const double step = std::clamp(tfe_rand_gaussian(mesh, kMeanStep, kStepSigma), kShortest, kLongest);
  TFE_TRY(tfe_op_move_vertex_to_random_corner(mesh, ball, kShortest, step, attempt.params.move, ok));
  // A move changes positions but not which tetrahedra meet, so face_shell can be reduced again
  // without being rebuilt.
  return ok ? tfe_recover_reduce_face_shell(attempt, /*force=*/true, changed) : kOk;
}

// Thins out the face shell, and tries again after each random move of one of its vertices.
int tfe_recover_remove_crossed_edge(EdgeAttempt& attempt, bool& changed) {
  const tfe_shell_t& shell = attempt.state.face_shell;
  if (shell.tetras.empty()) return kOk;
  // The first try is not forced; those after a random move are.
  TFE_TRY(tfe_recover_reduce_face_shell(attempt, /*force=*/false, changed));
  if (changed || !tfe_rand_accept(attempt.mesh, attempt.params.random_move_repeats)) return kOk;
  for (int sweep = 1;; ++sweep) {
    // The ends of the crossed edge are moved first and then the ring around it. Each further move
    // waits on `changed`, because a flip makes the ring out of date.
    TFE_TRY(move_and_reduce(attempt, shell.a, changed));
    if (!changed) TFE_TRY(move_and_reduce(attempt, shell.b, changed));
    for (int i = 0; !changed && i < shell.ring.count(); ++i) TFE_TRY(move_and_reduce(attempt, shell.ring[i], changed));
    if (changed || is_last_sweep(sweep, attempt.params)) return kOk;
  }
}

int clear_edge(EdgeAttempt& attempt, bool& changed) {
  tfe_shell_t& shell = attempt.state.face_shell;
  const auto shake = [&](bool& done) {
    return tfe_recover_shake_vertices(attempt.mesh, shell.tetras, attempt.params, attempt.state, done);
  };
  const auto force = [&](bool& done) { return tfe_recover_remove_crossed_edge(attempt, done); };
  // Removing the edge outright is the mildest measure, so it comes before any vertex is touched.
  TFE_TRY(tfe_shell_remove_edge(attempt.mesh, shell, attempt.params.swap, changed));
  return changed ? kOk : clear_stubborn(attempt, Edge{shell.a, shell.b}, shake, force, changed);
}

// A face across the segment.

struct FaceCrossing {
  int tetra;
  int face;
  Triangle corners;  // the normal points at the first apex
  Edge apexes;
  Vec3 point;
  PendingVertex probe;
};

// Slides the probe from an apex toward the crossing, and calls act(done) wherever the face could be flipped with the
// probe for that apex.
template <typename Act>
int try_toward_crossing(EdgeAttempt& attempt, FaceCrossing& crossing, int apex, const Act& act, bool& done) {
  constexpr double kFirstShare = 0.01;
  constexpr double kFineStep = 0.05;
  constexpr double kFineUpTo = 0.5;
  constexpr double kCoarseStep = 0.1;
  constexpr double kLastShare = 0.9;

  tfe_mesh_t& mesh = attempt.mesh;
  double share = kFirstShare;
  // The shares run 0.01, 0.06 and so on to 0.51 in fine steps, then 0.61, 0.71 and 0.81; 0.91 is
  // past the limit. The probe thus stays off both the apex and the face, where a tetrahedron would
  // be flat.
  while (share < kLastShare && !done) {
    // The apex is read anew in each round, so after a move by `act` the next share is measured
    // from its new place.
    TFE_TRY(crossing.probe.place((1 - share) * mesh.point(apex) + share * crossing.point));
    const Edge apexes = with_replaced(crossing.apexes, apex, crossing.probe.id());
    // The check only compares positions, with the probe standing in for the apex. `act` may still
    // fail, and then the slide goes on.
    if (tfe_flip_face23_check(mesh, crossing.corners, apexes[0], apexes[1], attempt.params.swap)) TFE_TRY(act(done));
    share += share <= kFineUpTo ? kFineStep : kCoarseStep;
  }
  return kOk;
}

int flip_after_moving_apex(EdgeAttempt& attempt, FaceCrossing& crossing, int apex, bool& changed) {
  tfe_mesh_t& mesh = attempt.mesh;
  tfe_ball_t& ball = attempt.state.steiner_ball;
  bool collected = false;
  TFE_TRY(collect_free_ball(mesh, ball, apex, collected));
  const auto move_and_flip = [&](bool& flipped) {
    bool moved = false;
    TFE_TRY(tfe_op_move_vertex_to(mesh, ball, mesh.point(crossing.probe.id()), attempt.params.move, moved));
    // The move keeps the tetrahedra, so `tetra` and `face` still name the same face for the flip.
    return moved ? tfe_flip_face23(mesh, crossing.tetra, crossing.face, attempt.params.swap, flipped) : kOk;
  };
  return collected ? try_toward_crossing(attempt, crossing, apex, move_and_flip, changed) : kOk;
}

// Serves apexes on the surface, which flip_after_moving_apex leaves in place: a new vertex between
// the apex and the face takes over the apex's part.
int insert_below_surface_apex(EdgeAttempt& attempt, FaceCrossing& crossing, bool& changed) {
  constexpr double kEvenChance = 0.5;
  tfe_mesh_t& mesh = attempt.mesh;
  Edge apexes = crossing.apexes;
  // The order matters only when both apexes are on the surface; otherwise the loop below skips the
  // free one.
  if (mesh.vertices.is_surface(apexes[0]) && mesh.vertices.is_surface(apexes[1]) &&
      !tfe_rand_accept(mesh, kEvenChance)) {
    std::swap(apexes[0], apexes[1]);
  }
  const auto insert = [&](bool& inserted) {
    tfe_insert_ws_t& ws = attempt.state.crossing_ws;
    ws.reset();
    ws.vertex = crossing.probe.id();
    ws.start_tet = mesh.vertices.tetra[outward_face(mesh.tetras.vertices[crossing.tetra], crossing.face)[2]];
    return tfe_insert_point_commit(mesh, ws, attempt.params.steiner_insertion, inserted);
  };
  for (const int apex : apexes) {
    // Once `changed` is set, the slide for the second apex ends before its first round.
    if (mesh.vertices.is_surface(apex)) TFE_TRY(try_toward_crossing(attempt, crossing, apex, insert, changed));
  }
  return kOk;
}

int flip_after_random_moves(EdgeAttempt& attempt, const FaceCrossing& crossing, bool& changed) {
  tfe_mesh_t& mesh = attempt.mesh;
  tfe_ball_t& ball = attempt.state.steiner_ball;
  for (int sweep = 1;; ++sweep) {
    for (const int apex : crossing.apexes) {
      bool ok = false;
      TFE_TRY(collect_free_ball(mesh, ball, apex, ok));
      // `ok` passes from collecting to moving to flipping, so a step runs only if the one before
      // it succeeded.
      if (ok) TFE_TRY(tfe_recover_move_at_random(mesh, ball, attempt.params.move, ok));
      if (ok) TFE_TRY(tfe_flip_face23(mesh, crossing.tetra, crossing.face, attempt.params.swap, changed));
      if (changed) return kOk;
    }
    if (is_last_sweep(sweep, attempt.params)) return kOk;
  }
}

// Makes a face that cannot be flipped give way, by moving or adding vertices beside it.
int tfe_recover_clear_face_crossing(EdgeAttempt& attempt, int t, int face, bool& changed) {
  tfe_mesh_t& mesh = attempt.mesh;
  const tfe_recover_params_t& params = attempt.params;
  const int beyond = mesh.tetras.neighbours[t][face];
  // Without a tetrahedron beyond there is no second apex, and no 2-3 flip is possible.
  if (beyond == 0) return kOk;

  // A copy, so that the corners and apexes taken from it do not depend on later changes to the
  // mesh.
  const Tetra tetra = mesh.tetras.vertices[t];
  const Triangle f = outward_face(tetra, face);
  const std::array<Vec3, 2> segment{mesh.point(attempt.ends[0]), mesh.point(attempt.ends[1])};
  FaceCrossing crossing{.tetra = t,
                        .face = face,
                        .corners = inward_face(tetra, face),
                        .apexes = {tetra[face], vertex_off(mesh.tetras.vertices[beyond], f)},
                        .point = tfe_geom_segment_plane_point(segment[0], segment[1], mesh.point(f[0]),
                                                              mesh.point(f[1]), mesh.point(f[2])),
                        .probe = PendingVertex(mesh)};

  for (const int apex : crossing.apexes) {
    if (!changed) TFE_TRY(flip_after_moving_apex(attempt, crossing, apex, changed));
  }
  if (!changed && tfe_rand_accept(mesh, params.crossing_steiner_probability)) {
    TFE_TRY(insert_below_surface_apex(attempt, crossing, changed));
  }
  if (!changed && tfe_rand_accept(mesh, params.face_point_probability)) {
    bool flippable = false;
    TFE_TRY(tfe_flip_face_with_moves(mesh, t, face, segment, params.swap, flippable, changed));
    // A face that has merely become flippable counts as a change too: the new walk then tries the
    // 2-3 flip itself when it meets the face.
    changed = changed || flippable;
  }
  if (changed || !tfe_rand_accept(mesh, params.random_move_repeats)) return kOk;
  return flip_after_random_moves(attempt, crossing, changed);
}

int clear_face(EdgeAttempt& attempt, int t, int face, bool& changed) {
  const auto shake = [&](bool& done) {
    return tfe_recover_shake_tet(attempt.mesh, t, face, attempt.params, attempt.state, done);
  };
  const auto force = [&](bool& done) { return tfe_recover_clear_face_crossing(attempt, t, face, done); };
  // All three corners of the face are candidates for the collapse.
  return clear_stubborn(attempt, outward_face(attempt.mesh.tetras.vertices[t], face), shake, force, changed);
}

constexpr EdgeRemedies kRemedies{.max_steps = 31, .vertex = clear_vertex, .edge = clear_edge, .face = clear_face};

}  // namespace

int tfe_recover_edge_steiner(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params, tfe_recovery_t& state,
                             bool& present) {
  tfe_rand_accept(mesh, params.edge_entry_probability);  // only stirs the random stream, late in a recovery
  return tfe_recover_clear_edge_path({mesh, params, state, edge}, kRemedies, present);
}

}  // namespace tfe
