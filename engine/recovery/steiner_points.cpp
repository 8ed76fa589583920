/*
 * Adds Steiner vertices on both sides of a missing triangle, and later removes or smooths those
 * that are in the mesh. Insertion tries jittered points around a site until one goes in. Removal
 * alternates collapse attempts with loosen, which shakes or moves the vertex under one budget of
 * effort, so the ball is collected again before every collapse. Each job uses its own work area in
 * the recovery state, so the shake that runs inside a removal leaves the collapse ball alone.
 */
#include "recovery/steiner_points.h"

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/messages.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_move.h"
#include "operators/vertex_smoothing.h"
#include "recovery/shake.h"

namespace tfe {
namespace {

struct OffsetNormal {
  Vec3 centre;
  Vec3 normal;
};

// The triangle's centre, and its normal scaled to the size of the triangle.
OffsetNormal tfe_recover_face_offset_normal(const tfe_mesh_t& mesh, const Triangle& triangle) {
  constexpr double kRootOfTwoThirds = 0.816496580927726;
  const Vec3& a = mesh.point(triangle[0]);
  const Vec3& b = mesh.point(triangle[1]);
  const Vec3& c = mesh.point(triangle[2]);
  const Vec3 centre = (a + b + c) / 3;
  // The mean distance from the centre to the corners stands for the size. An equilateral triangle
  // of side 1 has a radius of about 0.577, so its scaled normal is about 0.471 long.
  const double radius = (distance(centre, a) + distance(centre, b) + distance(centre, c)) / 3;
  return {centre, normalized(cross(b - a, c - a)) * radius * kRootOfTwoThirds};
}

// Expects `inserted` to be false on entry, or no attempt is made. One new vertex serves all
// attempts and is deleted when none succeeds. The search starts at a tetrahedron of nearby_vertex,
// which therefore has to be in the mesh.
int insert_near(tfe_mesh_t& mesh, const Vec3& site, double jitter, int nearby_vertex,
                const tfe_recover_params_t& params, tfe_insert_ws_t& ws, bool& inserted) {
  constexpr int kAttempts = 3;
  constexpr double kJitterSigma = 0.11;
  constexpr double kLargestJitter = 7;

  ws.reset();
  ws.vertex = tfe_mesh_new_vertex(mesh, VertexKind::Steiner);
  if (ws.vertex == 0) return kNoMemory;
  ws.start_tet = mesh.vertices.tetra[nearby_vertex];
  for (int attempt = 0; attempt < kAttempts && !inserted; ++attempt) {
    // Each attempt starts from the site again, so that the jitters do not add up.
    Vec3 point = site;
    for (int axis = 0; axis < 3; ++axis) {
      const double draw = tfe_rand_gaussian(mesh, 0, kJitterSigma * params.steiner_scale);
      // The draw is clamped before it is scaled, so no axis moves by more than 7 times `jitter`.
      // With a Steiner scale of 1 and a jitter of 0.2, one standard deviation is 0.022.
      point[axis] += std::clamp(draw, -kLargestJitter, kLargestJitter) * jitter;
    }
    mesh.vertices.point[ws.vertex] = point;
    TFE_TRY(tfe_insert_point_commit(mesh, ws, params.steiner_insertion, inserted));
  }
  if (!inserted) tfe_mesh_delete_vertex(mesh, ws.vertex);
  return kOk;
}

bool is_steiner_in_mesh(const tfe_mesh_t& mesh, int v) {
  const VertexStore& vertices = mesh.vertices;
  return vertices.kind(v) == VertexKind::Steiner && !vertices.is_deleted(v) && vertices.tetra[v] != 0;
}

// Shakes the centre of the collapse ball until its connectivity changes, and moves it each time that it does not.
int loosen(tfe_mesh_t& mesh, const tfe_recover_params_t& params, tfe_recovery_t& state, int& effort, bool& changed) {
  constexpr int kMaxEffort = 21;
  constexpr double kTowardNeighbourProbability = 0.5;

  tfe_ball_t& ball = state.collapse_ball;
  changed = false;
  // The effort belongs to the caller and adds up over its calls. The loop also ends when neither
  // kind of move succeeds, since another shake would then meet the same position.
  for (bool moved = true; moved && effort < kMaxEffort;) {
    bool shaken = false;
    TFE_TRY(tfe_recover_shake_vertex(mesh, ball.centre, params, state, shaken));
    if (shaken) {
      effort += 2;
      // A shake that brings the effort from 19 to 21 still earns another collapse, but one from 20
      // to 22 does not, although its edge is gone.
      changed = effort <= kMaxEffort;
      break;
    }
    ++effort;
    moved = false;
    // The random move is the other half of the draw and also the fallback when the move toward a
    // neighbour fails.
    if (tfe_rand_accept(mesh, kTowardNeighbourProbability)) {
      TFE_TRY(tfe_op_move_vertex_to_ball_vertex(mesh, ball, params.collapse, moved));
    }
    if (!moved) TFE_TRY(tfe_recover_move_at_random(mesh, ball, params.collapse, moved));
  }
  return kOk;
}

}  // namespace

int tfe_recover_face_steiner(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params,
                             tfe_recovery_t& state, int& inserted) {
  constexpr double kMeanHeight = 0.5;
  constexpr double kHeightSigma = 0.25;
  constexpr double kLowest = 0.0001;
  constexpr double kHighest = 11.0;

  inserted = 0;
  const auto [centre, normal] = tfe_recover_face_offset_normal(mesh, triangle);
  // The lower limit is positive, which keeps the two sites on opposite sides of the plane before
  // the jitter. For an equilateral triangle of side 1 and a height of 0.5, each lies about 0.236
  // from it.
  const double height =
      std::clamp(tfe_rand_gaussian(mesh, kMeanHeight, kHeightSigma * params.steiner_scale), kLowest, kHighest);
  for (const Vec3& site : {centre + height * normal, centre - height * normal}) {
    bool went_in = false;
    // The jitter is scaled by the site's distance from the triangle, so that a low site is also
    // disturbed less.
    TFE_TRY(insert_near(mesh, site, height * norm(normal), triangle[0], params, state.steiner_ws, went_in));
    if (went_in) ++inserted;
  }
  return kOk;
}

int tfe_recover_steiner_vertex_remove(tfe_mesh_t& mesh, int v, const tfe_recover_params_t& params,
                                      tfe_recovery_t& state, bool& removed) {
  removed = false;
  state.collapse_ball.reset();
  // Starting from 1, with each shake succeeding at a cost of 2, the effort reaches 21 after ten
  // shakes, which allows eleven collapse attempts at most.
  int effort = 1;
  for (bool try_again = true; try_again;) {
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, state.collapse_ball, v, collected));
    if (!collected) break;
    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex(mesh, state.collapse_ball, params.collapse, merged_into));
    if (merged_into != 0) {
      // The collapse only merges the vertex into another, so the vertex itself is deleted here.
      tfe_mesh_delete_vertex(mesh, v);
      removed = true;
      break;
    }
    TFE_TRY(loosen(mesh, params, state, effort, try_again));
  }
  return kOk;
}

int tfe_recover_steiner_move(tfe_mesh_t& mesh, const tfe_recover_params_t& params, tfe_recovery_t& state) {
  bool progress = true;
  // The one parameter gives both the number of sweeps and the chance of each vertex in a sweep. A
  // sweep that removes nothing is the last.
  for (int sweep = 0; progress && sweep < sweeps_for(params.steiner_move_probability); ++sweep) {
    progress = false;
    for (int v = 1; v <= mesh.vertices.count; ++v) {
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, v));
      if (!is_steiner_in_mesh(mesh, v) || !tfe_rand_accept(mesh, params.steiner_move_probability)) continue;
      bool removed = false;
      TFE_TRY(tfe_recover_steiner_vertex_remove(mesh, v, params, state, removed));
      progress = progress || removed;
    }
  }
  return kOk;
}

int tfe_recover_relocate_steiner(tfe_mesh_t& mesh, const tfe_recover_params_t& params, tfe_recovery_t& state) {
  tfe_ball_t& ball = state.steiner_ball;
  ball.reset();
  bool any_moved = false;
  for (int sweep = 0; sweep <= sweeps_for(params.relocation_sweeps); ++sweep) {
    for (int v = 1; v <= mesh.vertices.count; ++v) {
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, v));
      if (!is_steiner_in_mesh(mesh, v)) continue;
      bool collected = false;
      bool moved = false;
      TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
      // One ball serves all vertices in turn, so it is smoothed only when it was just collected
      // for this one.
      if (collected) TFE_TRY(tfe_op_smooth_vertex(mesh, ball, params.smoothing, moved));
      any_moved = any_moved || moved;
    }
    if (!any_moved) break;
  }
  return kOk;
}

int tfe_recover_move_at_random(tfe_mesh_t& mesh, tfe_ball_t& ball, const tfe_op_opts_t& opts, bool& moved) {
  constexpr double kMeanStep = 0.75;
  constexpr double kStepSigma = 0.25;
  constexpr double kShortest = 1e-6;
  constexpr double kLongest = 0.999999;
  const double draw = tfe_rand_gaussian(mesh, kMeanStep, kStepSigma);
  // A full step would end on the corner and a step of 0 would go nowhere, so such draws are
  // replaced: 1.2 becomes 0.999999 and -0.1 becomes 0.000001, while 0.6 stays. As 1 lies one
  // standard deviation above the mean, about one draw in six takes the longest step.
  const double step = draw >= 1 ? kLongest : draw <= 0 ? kShortest : draw;
  return tfe_op_move_vertex_to_random_corner(mesh, ball, kShortest, step, opts, moved);
}

}  // namespace tfe
