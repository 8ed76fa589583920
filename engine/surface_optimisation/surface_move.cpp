// Move of a surface vertex, toward a target or toward the middle of its triangles, with its ball following it.

#include "kernel/geometry/proximity.h"
#include "kernel/mesh/element_geometry.h"
#include "operators/vertex_move.h"
#include "surface_optimisation/domain_share.h"
#include "surface_optimisation/escalation.h"
#include "surface_optimisation/feature_walk.h"
#include "surface_optimisation/operator_records.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

constexpr int kTries = 10;  // the whole step, then each a tenth shorter

struct Move {
  tfe_mesh_t& mesh;
  tfe_smo_t& smo;
  int v;
  Vec3 origin;
  std::optional<Vec3> target;  // the caller's
  FeatureWalk walk;
};

using Verdict = std::optional<SmoMoveStatus>;

// Decides where the vertex heads for, within what its feature edges allow.
int choose_target(Move& m, Vec3& target, Verdict& verdict) {
  const tfe_mesh_t& mesh = m.mesh;
  const tfe_smo_opts_t& opts = m.smo.opts;
  const bool nothing_to_improve =
      opts.min_triangle_quality == 0 && opts.min_quality_gain == 0 && opts.min_edge_length_sq == 0;
  const bool linked = mesh.vertices.layer_root.value_or(m.v, 0) != 0;
  if (mesh.vertices.is_required(m.v) || (!m.target && nothing_to_improve) || (opts.protect_linked_vertices && linked)) {
    verdict = SmoMoveStatus::Constraint;
    return kOk;
  }

  bool admitted = false;
  TFE_TRY(tfe_smo_walk_vertex_edges(m.mesh, m.smo, m.v, m.walk, admitted));
  if (!admitted || (!m.target && m.walk.triangles.empty())) {
    verdict = SmoMoveStatus::Constraint;
    return kOk;
  }
  target = m.target ? *m.target : m.walk.centroid_sum / m.walk.triangles.count();

  std::array<int, 2> ends{};
  std::array<int, 2> edges{};
  const FeatureLine line = tfe_smo_feature_line(mesh, m.smo, m.v, m.walk, ends, edges);
  if (line == FeatureLine::Refused || (line != FeatureLine::Free && m.target)) {
    verdict = SmoMoveStatus::Constraint;
    return kOk;
  }
  if (line != FeatureLine::Free) {
    // Along the line, toward the middle of its longer edge.
    const auto length = [&](int i) { return squared_distance(mesh.point(m.v), mesh.point(ends[i])); };
    const int longer = length(0) > length(1) ? 0 : 1;
    target = (mesh.point(m.v) + mesh.point(ends[longer])) / 2;
  }
  if (line == FeatureLine::TooSharp || !m.walk.all_flat) verdict = SmoMoveStatus::FeatureAngle;
  return kOk;
}

// Whether the triangles at the vertex, with the vertex at x, pass farther than the bound from the place it leaves.
bool departs(Move& m, const Vec3& x) {
  const double bound = m.smo.opts.max_departure;
  if (bound == 0) return false;
  tfe_mesh_t& mesh = m.mesh;
  double nearest = kInfinity;
  mesh.vertices.point[m.v] = x;
  for (const int f : m.walk.triangles) {
    const Triangle& corners = mesh.triangles.vertices[f];
    nearest = std::min(nearest, tfe_geom_point_triangle_distance(m.origin, mesh.point(corners[0]),
                                                                 mesh.point(corners[1]), mesh.point(corners[2])));
  }
  mesh.vertices.point[m.v] = m.origin;
  return nearest > bound * bound;
}

// Whether the triangles at the vertex pass the tests with the vertex at x. Puts the vertex back.
int triangles_accept(Move& m, const Vec3& x, bool& accepted) {
  tfe_mesh_t& mesh = m.mesh;
  const tfe_smo_opts_t& opts = m.smo.opts;
  m.smo.results.clear();
  accepted = true;
  double new_worst = kInfinity;
  for (const int f : m.walk.triangles) {
    const Triangle& corners = mesh.triangles.vertices[f];
    const Vec3 before = tfe_geom_triangle_normal(mesh, corners);
    mesh.vertices.point[m.v] = x;
    new_worst = std::min(new_worst, smo_surface_quality(mesh, f));
    const Vec3 after = tfe_geom_triangle_normal(mesh, corners);
    for (const int u : corners) {
      if (u != m.v && opts.min_edge_length_sq > 0 && squared_distance(x, mesh.point(u)) < opts.min_edge_length_sq) {
        accepted = false;
      }
    }
    mesh.vertices.point[m.v] = m.origin;
    const bool turns_over = dot(before, after) < 0;
    if (opts.record_flips && turns_over) TFE_TRY(m.smo.results.push(f));
    if (opts.keep_orientation && turns_over) accepted = false;
  }
  accepted = accepted && !smo_fails_quality(opts, m.walk.old_worst, new_worst) && !departs(m, x);
  // A move to the caller's place that the placement keeps on the input may tilt the triangles across a ridge; a
  // smoothing step picks its own place, and has no call to bend one.
  const bool kept_on_input = m.target && opts.placement.place != nullptr;
  const FoldRule rule = kept_on_input ? FoldRule::TiltsRidges : FoldRule::Strict;
  if (accepted && opts.keep_orientation) accepted = !tfe_smo_sharpens_a_fold(mesh, m.v, x, m.walk.triangles, 0, rule);
  if (accepted && opts.max_domain_share > 0) {
    bool sweeps = false;
    TFE_TRY(
        tfe_smo_sweeps_a_share(mesh, m.v, x, m.walk.triangles, 0, opts.domain_volumes, opts.max_domain_share, sweeps));
    accepted = !sweeps;
  }
  return kOk;
}

// Moves the ball to x. Unless a shorter step may follow, it loosens the volume after each failure. `ended` tells that
// the operator has its outcome.
int move_volume(Move& m, const Vec3& x, bool final, bool& done, bool& ended) {
  tfe_mesh_t& mesh = m.mesh;
  tfe_smo_t& smo = m.smo;
  tfe_ball_t& ball = smo.ws.move_ball;
  const tfe_op_opts_t opts = smo_ball_opts(smo, BallUse::Change);
  const std::array moved{m.v};
  const VolumeLoop loop{.remedies = kBallEscalation, .vertices = moved, .repairs = final};
  const auto attempt = [&](VolumeTry& tried) {
    const SmoTimer timer(smo.times.volume);
    smo_prepare_operator_ball(smo, ball);
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, m.v, tried.started));
    if (!tried.started) return kOk;
    TFE_TRY(tfe_op_move_vertex_to(mesh, ball, x, opts, tried.done));
    tried.failed = {.blocking_tetra = ball.blocking.empty() ? 0 : ball.blocking.front(), .ball = &ball};
    return kOk;
  };
  VolumeEnd end = VolumeEnd::Done;
  TFE_TRY(smo_volume_loop(mesh, smo, loop, attempt, end));
  done = end == VolumeEnd::Done;
  ended = final || end != VolumeEnd::Failed;
  if (!done && ended) {
    smo.status.move = end == VolumeEnd::NotStarted ? SmoMoveStatus::Constraint : SmoMoveStatus::VolumeNotRepaired;
  }
  return kOk;
}

}  // namespace

int tfe_smo_move_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, int tetra, int corner, const Vec3* target, bool& done) {
  done = false;
  const SmoTimer timer(smo.times.operators);
  smo.status.move = SmoMoveStatus::Constraint;
  const std::optional<int> v = smo_corner_vertex(mesh, tetra, corner);
  if (!v) return kOk;

  tfe_smo_t::Workspaces& ws = smo.ws;
  ws.move_ball.reset();
  ws.move_triangles.clear();
  ws.move_feature_edges.clear();
  Move m{.mesh = mesh,
         .smo = smo,
         .v = *v,
         .origin = mesh.point(*v),
         .target = target == nullptr ? std::nullopt : std::optional(*target),
         .walk = {.triangles = ws.move_triangles, .feature_edges = ws.move_feature_edges, .complexes = nullptr}};
  Vec3 goal;
  Verdict verdict;
  TFE_TRY(choose_target(m, goal, verdict));
  if (verdict) {
    smo.status.move = *verdict;
    return kOk;
  }

  // A smoothing move repairs at its first acceptable position; a move to a target tries shorter steps first.
  const bool shortens = m.target && !smo.opts.move_single_try;
  for (int k = 1; k <= kTries; ++k) {
    if (k > 1 && m.target && smo.opts.move_single_try) break;
    const double f = static_cast<double>(kTries + 1 - k) / kTries;
    Vec3 x = (1 - f) * m.origin + f * goal;
    if (const SmoPlacement& placement = smo.opts.placement; placement.place != nullptr) {
      bool placed = false;
      TFE_TRY(placement.place(mesh, placement.user, m.v, x, placed));
      if (!placed) continue;
    }
    bool accepted = false;
    TFE_TRY(triangles_accept(m, x, accepted));
    if (!accepted) continue;

    bool ended = false;
    TFE_TRY(move_volume(m, x, /*final=*/!shortens || k == kTries, done, ended));
    if (done) {
      smo.status.move = SmoMoveStatus::Done;
      return tfe_smo_volume_clean(mesh, smo);
    }
    if (ended) return kOk;
  }
  smo.status.move = SmoMoveStatus::NoPosition;
  return kOk;
}

}  // namespace tfe
