// Moves the centre of a collected ball and leaves the topology alone.
//
// An incomplete ball, a cube corner and an outer armor vertex are refused. A move keeps the volume and quality caches
// current and unsets the cached circumspheres of the ball. The ball stays usable, with its worst tetrahedra brought to
// the front. `moved` is false, and the vertex where it was, when no position was admissible.
#pragma once

#include "kernel/mesh/ball.h"
#include "operators/operation_options.h"

namespace tfe {

// The search for a step, as a fraction of the way to the target. It tries the longest step, then the shortest, then
// bisects between the longest success and the shortest failure. A step of 0 or less counts as 1.
struct StepSearch {
  int retries = 0;  // trials after the first; with 0 the one trial is the whole way
  double shortest = 1.0;
  double longest = 1.0;
};

// Takes the longest step toward the target that it finds admissible.
[[nodiscard]] int tfe_op_move_vertex_toward(tfe_mesh_t& mesh, tfe_ball_t& ball, Vec3 target, const tfe_op_opts_t& opts,
                                            const StepSearch& search, bool& moved);

// The whole way, or not at all.
[[nodiscard]] int tfe_op_move_vertex_to(tfe_mesh_t& mesh, tfe_ball_t& ball, Vec3 target, const tfe_op_opts_t& opts,
                                        bool& moved);

// With 12 retries, between `shortest` and the whole way.
[[nodiscard]] int tfe_op_move_vertex_search12(tfe_mesh_t& mesh, tfe_ball_t& ball, Vec3 target, double shortest,
                                              const tfe_op_opts_t& opts, bool& moved);

// Toward the link vertices in turn, from a random one, until a move succeeds. It tries at most `count` of them; 0 means
// all.
[[nodiscard]] int tfe_op_move_vertex_to_neighbours(tfe_mesh_t& mesh, tfe_ball_t& ball, double shortest, double longest,
                                                   int count, const tfe_op_opts_t& opts, bool& moved);

// Toward a random corner of a random tetrahedron of the ball.
[[nodiscard]] int tfe_op_move_vertex_to_random_corner(tfe_mesh_t& mesh, tfe_ball_t& ball, double shortest,
                                                      double longest, const tfe_op_opts_t& opts, bool& moved);

// One trial, at the position of the nearest link vertex.
[[nodiscard]] int tfe_op_move_vertex_to_ball_vertex(tfe_mesh_t& mesh, tfe_ball_t& ball, const tfe_op_opts_t& opts,
                                                    bool& moved);

}  // namespace tfe
