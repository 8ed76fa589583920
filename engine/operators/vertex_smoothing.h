#pragma once

#include <optional>

#include "kernel/mesh/ball.h"
#include "operators/operation_options.h"

namespace tfe {

// Moves the centre of a collected ball toward the mean of the positions that would make each of its elements ideal.
// The options are those of the move (vertex_move.h).
[[nodiscard]] int tfe_op_smooth_vertex(tfe_mesh_t& mesh, tfe_ball_t& ball, const tfe_op_opts_t& opts, bool& moved);

// The apex of the best tetrahedron over a triangle, on the side of its normal. None over a degenerate triangle.
std::optional<Vec3> tfe_geom_ideal_apex(const Vec3& a, const Vec3& b, const Vec3& c);

// Where vertex v would make a square corner in the quadrangle. None when v is not in it, or it is degenerate.
std::optional<Vec3> tfe_geom_quad_ideal_corner(const tfe_mesh_t& mesh, int v, const std::array<int, 4>& quadrangle);

}  // namespace tfe
