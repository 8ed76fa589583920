// The options with which the hybrid-element code drives the operators. Volumes are six-fold, in the mesh's frame.
#pragma once

#include <limits>

#include "operators/operation_options.h"
#include "operators/shell_options.h"

namespace tfe {

// The smallest volume of a tetrahedron that the conformity code makes.
constexpr double kConformTolerance = 1e-8;

// The flag words of the cavities that it builds: every entity kept, robust location or not, and the grid nodes, which
// may also absorb bad neighbours.
constexpr std::uint32_t kConformInsertLocated = 0x303f8;
constexpr std::uint32_t kConformInsertRobust = 0x303f9;
constexpr std::uint32_t kConformInsertGridNode = 0x303fc;

// Every point that the conformity code inserts: an apex, a centre, a point on a face. Its new tetrahedra must reach
// the quality bound, and with no relative factor they may not fall below the worst tetrahedron that they replace. The
// repair of a cavity is not limited.
constexpr tfe_op_opts_t kConformInsertion{.flags = kConformInsertLocated,
                                          .min_volume = kConformTolerance,
                                          .min_quality = 0.001,
                                          .max_removals = kUnlimited,
                                          .max_additions = kUnlimited,
                                          .max_face_tests = kUnlimited};

// The same with only the bound counting: a relative floor so small that it never binds. An apex stands close to its
// base, and a grid node goes into the few large tetrahedra of a mesh that has no inner vertex yet, so the star of
// either is flatter than the tetrahedra it replaces: holding it to their worst quality refuses nearly all of them.
constexpr tfe_op_opts_t with_bound_only(tfe_op_opts_t opts) {
  opts.quality_factor = std::numeric_limits<double>::min();
  return opts;
}

constexpr tfe_op_opts_t kApexInsertion = with_bound_only(kConformInsertion);

constexpr tfe_op_opts_t with_flags(tfe_op_opts_t opts, std::uint32_t flags) {
  opts.flags = flags;
  return opts;
}

// A cavity that stays within the forced tetrahedra.
constexpr tfe_op_opts_t bounded_to_forced(tfe_op_opts_t opts) {
  opts.max_cavity = 1;
  return opts;
}

// The collapses, moves and smoothings of the points that complex insertion leaves behind.
constexpr tfe_op_opts_t kConformBall{.flags = 3134, .min_volume = kConformTolerance};

// The same where every tetrahedron that a collapse or move makes must be better than the worst of the ball was.
constexpr tfe_op_opts_t kConformBetterBall = [] {
  tfe_op_opts_t opts = kConformBall;
  opts.quality_factor = 1;
  return opts;
}();

// Edge removal. The first keeps the surface and the modified entities; the second also makes nothing of the
// protected sets, into which the removed inner edges of a complex go.
constexpr std::uint32_t kConformShellKeep = 0x301c;
constexpr std::uint32_t kConformShellProtect = 0x307c;

// Edge removal that must reach `target` times the worst old quality, on shells not yet `skip` good; 0 turns either off.
constexpr tfe_shell_opts_t conform_shell_options(std::uint32_t flags, double target = 0, double skip = 0) {
  return {.min_volume = kConformTolerance,
          .quality_factor = target,
          .skip_quality = skip,
          .min_ring = 3,
          .max_ring = 6,
          .flags = flags};
}

// The target and skip of the gentle sweeps around a complex.
constexpr double kGentleTarget = 1.01;
constexpr double kGentleSkip = 0.5;

}  // namespace tfe
