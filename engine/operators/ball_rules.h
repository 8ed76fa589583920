// The rules that the collapse, the move and the smoothing have in common.
#pragma once

#include "kernel/mesh/ball.h"
#include "operators/edge_length_bounds.h"
#include "operators/operation_options.h"

namespace tfe {

// Whether the ball is complete and unlocked, and the options do not keep its centre.
inline bool may_change_ball(const tfe_mesh_t& mesh, const tfe_ball_t& ball, const tfe_op_opts_t& opts) {
  const int v = ball.centre;
  if (!ball.has(BALL_COMPLETE) || ball.tetras.empty()) return false;
  if (opts.has(TFE_BALL_KEEP_SURFACE_VERTEX) && mesh.vertices.is_surface(v)) return false;
  if (opts.has(TFE_BALL_KEEP_REQUIRED_VERTEX) && mesh.vertices.is_required(v)) return false;
  if (opts.has(TFE_BALL_KEEP_MODIFIED_VERTICES) && mesh.modified && mesh.modified->vertices.contains(v)) return false;
  return std::ranges::none_of(ball.tetras, [&](int t) { return mesh.tetras.is_required(t); });
}

inline EdgeLengthBounds ball_length_bounds(const tfe_mesh_t& mesh, const tfe_op_opts_t& opts) {
  return {mesh, opts.has(TFE_BALL_MIN_EDGE_LENGTH), opts.has(TFE_BALL_MAX_EDGE_LENGTH)};
}

// When the caller asked for it, `blocking` names the tetrahedron at which the last trial failed.
inline void forget_blocking(tfe_ball_t& ball) {
  if (ball.has(BALL_COLLECT_BLOCKING)) ball.blocking.clear();
}

[[nodiscard]] inline int report_blocking(tfe_ball_t& ball, int t) {
  return ball.has(BALL_COLLECT_BLOCKING) ? ball.blocking.push(t) : kOk;
}

}  // namespace tfe
