#include "recovery/edge_steiner.h"

#include "kernel/geometry/proximity.h"
#include "operators/edge_removal.h"
#include "operators/face_flip.h"
#include "operators/flip_enabling.h"
#include "operators/segment_walk.h"
#include "operators/shell_reduction.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_move.h"
#include "recovery/pending_vertex.h"
#include "recovery/shake.h"
#include "recovery/steiner_points.h"
#include "recovery/surface_crossing.h"

namespace tfe {
namespace {

constexpr int kMaxWalkSteps = 31;
constexpr int kMaxShakes = 7;

// Every function below that takes `changed` leaves it false when the connectivity is as it was.
struct EdgeAttempt {
  tfe_mesh_t& mesh;
  const tfe_recover_params_t& params;
  tfe_recovery_t& state;
  Edge ends;
  int shakes = 0;
};

bool is_last_sweep(int sweep, const tfe_recover_params_t& params) { return sweep + 1 >= params.random_move_repeats; }

// Collects the ball of v unless it is a surface vertex.
int collect_free_ball(tfe_mesh_t& mesh, tfe_ball_t& ball, int v, bool& collected) {
  collected = false;
  if (mesh.vertices.is_surface(v)) return kOk;
  ball.reset();
  return tfe_mesh_collect_ball_of(mesh, ball, v, collected);
}

int reduce_face_shell(EdgeAttempt& attempt, bool force, bool& changed) {
  int flips = 0;
  TFE_TRY(tfe_shell_reduce_and_remove_edge(attempt.mesh, attempt.state.face_shell, attempt.params.swap, force,
                                           kRecoveryFlipBudget, flips, changed));
  changed = changed || flips > 0;
  return kOk;
}

int collapse_ball_onto_an_end(EdgeAttempt& attempt, bool& changed) {
  tfe_ball_t& ball = attempt.state.collapse_ball;
  const int v = ball.centre;
  for (const int end : attempt.ends) {
    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex_onto(attempt.mesh, ball, end, attempt.params.collapse, merged_into));
    changed = merged_into != 0;
    if (!changed) continue;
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
    if (changed) break;
  }
  return kOk;
}

// Collapses a vertex of the obstacle or else forces it away, with one shake either before or after that.
template <typename Shake, typename Force>
int clear_stubborn(EdgeAttempt& attempt, std::span<const int> obstacle, const Shake& shake, const Force& force,
                   bool& changed) {
  constexpr double kShakeFirstProbability = 0.5;
  const bool may_shake = attempt.shakes < kMaxShakes;
  const bool shake_first = may_shake && tfe_rand_accept(attempt.mesh, kShakeFirstProbability);
  const auto use_shake = [&] {
    ++attempt.shakes;
    return shake(changed);
  };
  if (shake_first) TFE_TRY(use_shake());
  if (!changed) TFE_TRY(collapse_one_of(attempt, obstacle, changed));
  if (!changed) TFE_TRY(force(changed));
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
  TFE_TRY(collapse_ball_onto_an_end(attempt, changed));

  for (int i = ball.vertices.count() - 1; i >= 0 && !changed; --i) {
    if (holds(attempt.ends, ball.vertices[i])) continue;
    bool built = false;
    TFE_TRY(tfe_shell_build(mesh, attempt.state.face_shell, v, ball.vertices[i], ball.vertex_tetras[i], built));
    if (built) TFE_TRY(reduce_face_shell(attempt, /*force=*/true, changed));
  }
  if (changed || !tfe_rand_accept(mesh, kMoveProbability)) return kOk;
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
  const double step = std::clamp(tfe_rand_gaussian(mesh, kMeanStep, kStepSigma), kShortest, kLongest);
  TFE_TRY(tfe_op_move_vertex_to_random_corner(mesh, ball, kShortest, step, attempt.params.move, ok));
  return ok ? reduce_face_shell(attempt, /*force=*/true, changed) : kOk;
}

// Thins out the face shell, and tries again after each random move of one of its vertices.
int tfe_recover_remove_crossed_edge(EdgeAttempt& attempt, bool& changed) {
  const tfe_shell_t& shell = attempt.state.face_shell;
  if (shell.tetras.empty()) return kOk;
  TFE_TRY(reduce_face_shell(attempt, /*force=*/false, changed));
  if (changed || !tfe_rand_accept(attempt.mesh, attempt.params.random_move_repeats)) return kOk;
  for (int sweep = 1;; ++sweep) {
    TFE_TRY(move_and_reduce(attempt, shell.a, changed));
    if (!changed) TFE_TRY(move_and_reduce(attempt, shell.b, changed));
    for (int i = 0; !changed && i < shell.ring.count(); ++i) TFE_TRY(move_and_reduce(attempt, shell.ring[i], changed));
    if (changed || is_last_sweep(sweep, attempt.params)) return kOk;
  }
}

int clear_edge(EdgeAttempt& attempt, const tfe_walk_t& walk, Next& next) {
  tfe_mesh_t& mesh = attempt.mesh;
  TFE_TRY(tfe_recover_edge_meets_surface(mesh, attempt.ends, walk.edge, attempt.params, attempt.state, next));
  if (next != Next::GoOn) return kOk;

  tfe_shell_t& shell = attempt.state.face_shell;
  bool built = false;
  TFE_TRY(tfe_shell_build(mesh, shell, walk.edge[0], walk.edge[1], walk.edge_tetra, built));
  if (!built) {
    next = Next::GiveUp;
    return kOk;
  }
  const auto shake = [&](bool& done) {
    return tfe_recover_shake_vertices(mesh, shell.tetras, attempt.params, attempt.state, done);
  };
  const auto force = [&](bool& done) { return tfe_recover_remove_crossed_edge(attempt, done); };
  bool changed = false;
  TFE_TRY(tfe_shell_remove_edge(mesh, shell, attempt.params.swap, changed));
  if (!changed) TFE_TRY(clear_stubborn(attempt, walk.edge, shake, force, changed));
  if (changed) next = Next::Restart;
  return kOk;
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
  while (share < kLastShare && !done) {
    TFE_TRY(crossing.probe.place((1 - share) * mesh.point(apex) + share * crossing.point));
    const Edge apexes = with_replaced(crossing.apexes, apex, crossing.probe.id());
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
    return moved ? tfe_flip_face23(mesh, crossing.tetra, crossing.face, attempt.params.swap, flipped) : kOk;
  };
  return collected ? try_toward_crossing(attempt, crossing, apex, move_and_flip, changed) : kOk;
}

int insert_below_surface_apex(EdgeAttempt& attempt, FaceCrossing& crossing, bool& changed) {
  constexpr double kEvenChance = 0.5;
  tfe_mesh_t& mesh = attempt.mesh;
  Edge apexes = crossing.apexes;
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
  if (beyond == 0) return kOk;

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
    changed = changed || flippable;
  }
  if (changed || !tfe_rand_accept(mesh, params.random_move_repeats)) return kOk;
  return flip_after_random_moves(attempt, crossing, changed);
}

int clear_face(EdgeAttempt& attempt, const tfe_walk_t& walk, Next& next) {
  tfe_mesh_t& mesh = attempt.mesh;
  const int t = walk.face_tetra;
  const Triangle crossed = outward_face(mesh.tetras.vertices[t], walk.face);
  TFE_TRY(tfe_recover_edge_meets_surface(mesh, attempt.ends, crossed, attempt.params, attempt.state, next));
  if (next != Next::GoOn) return kOk;

  bool changed = false;
  TFE_TRY(tfe_flip_face23(mesh, t, walk.face, attempt.params.swap, changed));
  if (changed && tfe_walk_at_target(walk)) {
    next = Next::Recovered;
    return kOk;
  }
  const auto shake = [&](bool& done) {
    return tfe_recover_shake_tet(mesh, t, walk.face, attempt.params, attempt.state, done);
  };
  const auto force = [&](bool& done) { return tfe_recover_clear_face_crossing(attempt, t, walk.face, done); };
  if (!changed) TFE_TRY(clear_stubborn(attempt, crossed, shake, force, changed));
  if (changed) next = Next::Restart;
  return kOk;
}

int take_step(EdgeAttempt& attempt, tfe_walk_t& walk, Next& next) {
  next = Next::GoOn;
  TFE_TRY(tfe_walk_step(attempt.mesh, walk));
  bool changed = false;
  switch (walk.state) {
    case WalkState::CrossingFace:
      return clear_face(attempt, walk, next);
    case WalkState::CrossingEdge:
      return clear_edge(attempt, walk, next);
    case WalkState::AtVertex:
      TFE_TRY(clear_vertex(attempt, walk.vertex, changed));
      if (changed) next = Next::Restart;
      break;
    case WalkState::Arrived:
      next = Next::Recovered;
      break;
    case WalkState::Stopped:
      next = Next::GiveUp;
      break;
  }
  return kOk;
}

}  // namespace

int tfe_recover_edge_steiner(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params, tfe_recovery_t& state,
                             bool& present) {
  present = false;
  tfe_rand_accept(mesh, params.edge_entry_probability);  // only stirs the random stream, late in a recovery
  EdgeAttempt attempt{mesh, params, state, edge};
  tfe_walk_t walk;
  Next next = Next::Restart;
  for (int step = 0; step < kMaxWalkSteps && (next == Next::GoOn || next == Next::Restart); ++step) {
    if (next == Next::Restart) walk = tfe_walk_init(edge[0], edge[1]);
    TFE_TRY(take_step(attempt, walk, next));
  }
  present = next == Next::Recovered;
  return kOk;
}

}  // namespace tfe
