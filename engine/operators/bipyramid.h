// The five vertices of a 2-3 or 3-2 flip, and how far they are from allowing it. The operators that nudge vertices
// until a flip becomes possible search on these measures.
#pragma once

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/mesh.h"
#include "operators/operation_options.h"
#include "operators/shell_options.h"

namespace tfe {

// A triangle, then the apex behind it, then the apex that its normal points at.
using Bipyramid = std::array<int, 5>;
using BipyramidPoints = std::array<Vec3, 5>;

constexpr int kApexBehind = 3;
constexpr int kApexAhead = 4;

inline BipyramidPoints points_of(const tfe_mesh_t& mesh, const Bipyramid& vertices) {
  BipyramidPoints points;
  std::ranges::transform(vertices, points.begin(), [&](int v) { return mesh.point(v); });
  return points;
}

// The volume that the three tetrahedra around the axis lack, in all, to reach the floor.
inline double flip23_deficit(const BipyramidPoints& p, double floor) {
  double deficit = 0;
  for (int i = 0; i < 3; ++i) {
    deficit += std::max(0.0, floor - tfe_geom_orient3d(p[kApexBehind], p[i], p[(i + 1) % 3], p[kApexAhead]));
  }
  return deficit;
}

// The same for the two tetrahedra on the triangle.
inline double flip32_deficit(const BipyramidPoints& p, double floor) {
  return std::max(0.0, floor - tfe_geom_orient3d(p[2], p[1], p[0], p[kApexBehind])) +
         std::max(0.0, floor - tfe_geom_orient3d(p[0], p[1], p[2], p[kApexAhead]));
}

// The volume to aim for, when the smallest of the old tetrahedra has this one.
inline double nudging_floor(const tfe_shell_opts_t& opts, double smallest) {
  if (smallest <= opts.min_volume) return smallest;
  return opts.volume_factor > 0 ? std::max(opts.min_volume, opts.volume_factor * smallest) : opts.min_volume;
}

// The options of a nudge. It may lose quality, unless the flip that it serves has to gain some.
inline tfe_op_opts_t nudging_options(const tfe_shell_opts_t& opts, double floor) {
  std::uint32_t flags = TFE_BALL_KEEP_SURFACE_VERTEX | TFE_BALL_KEEP_REQUIRED_VERTEX | TFE_BALL_KEEP_MODIFIED_VERTICES;
  if (opts.has(SHELL_COUNT_EDGES)) flags |= TFE_BALL_CHECK_OVERCONSTRAINED_EDGES;
  if (opts.has(SHELL_COUNT_FACES)) flags |= TFE_BALL_CHECK_OVERCONSTRAINED_TETRAHEDRA;
  if (opts.has(SHELL_MAX_LENGTH)) flags |= TFE_BALL_MAX_EDGE_LENGTH;
  if (opts.has(SHELL_MIN_LENGTH)) flags |= TFE_BALL_MIN_EDGE_LENGTH;
  return {.flags = flags, .min_volume = floor, .quality_factor = opts.quality_factor >= 1 ? opts.quality_factor : 0};
}

// From the centre of a cube to the middles of its faces and edges and to its corners.
inline constexpr auto kNudgeDirections = [] {
  std::array<Vec3, 26> directions;
  auto next = directions.begin();
  for (const double x : {-1.0, 0.0, 1.0}) {
    for (const double y : {-1.0, 0.0, 1.0}) {
      for (const double z : {-1.0, 0.0, 1.0}) {
        if (x != 0 || y != 0 || z != 0) *next++ = {x, y, z};
      }
    }
  }
  return directions;
}();

}  // namespace tfe
