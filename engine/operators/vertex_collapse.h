// Removes a vertex by merging it into one of its neighbours.
//
// The ball must have been collected on the mesh as it stands; an incomplete one is refused. After a collapse the ball
// is void, and the centre has no tetrahedron but is not flagged deleted: that is for the caller. At a surface centre
// the edges and triangles are rebuilt on the other vertex, provided that the mesh keeps its vertex-to-edge and
// edge-to-triangle lists. A refusal returns kOk and changes only stamps and caches.
#pragma once

#include "kernel/mesh/ball.h"
#include "operators/operation_options.h"

namespace tfe {

// Merges the ball's centre into `target`, or for a target of 0 into the link vertex that gives the best ball: by
// quality when quality_factor is 1 or more, by volume when it is 0, by both otherwise. `merged_into` is that vertex,
// 0 after a refusal.
[[nodiscard]] int tfe_op_collapse_vertex_onto(tfe_mesh_t& mesh, tfe_ball_t& ball, int target, const tfe_op_opts_t& opts,
                                              int& merged_into);

[[nodiscard]] inline int tfe_op_collapse_vertex(tfe_mesh_t& mesh, tfe_ball_t& ball, const tfe_op_opts_t& opts,
                                                int& merged_into) {
  return tfe_op_collapse_vertex_onto(mesh, ball, 0, opts, merged_into);
}

}  // namespace tfe
