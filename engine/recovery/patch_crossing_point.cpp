/*
 * Finds the point where an edge pierces a triangle, or none. Boxes that lie too far apart are
 * rejected first, then edges with an end at a corner are settled apart, and only the rest is
 * tested by signed volumes and located by subdivision.
 */
#include "kernel/geometry/predicates.h"
#include "kernel/geometry/proximity.h"
#include "kernel/quality/tetra_measures.h"
#include "recovery/patch.h"

namespace tfe {
namespace {

using Corners = std::array<Vec3, 3>;

bool passes_through(const tfe_mesh_t& mesh, const Triangle& triangle, const Edge& edge, double tolerance) {
  // The tolerance is a length, so it is cubed to compare with volumes: 0.01 gives 6e-6.
  const double slack = 6 * tolerance * tolerance * tolerance;
  // The direction counts: the first end has to lie on the negative side of the triangle and the
  // second on the positive one, each up to the slack.
  if (tfe_mesh_volume(mesh, joined(triangle, std::array{edge[0]})) > slack) return false;
  if (tfe_mesh_volume(mesh, joined(triangle, std::array{edge[1]})) < -slack) return false;
  const std::array<Edge, 3> sides = sides_of(triangle);
  return std::all_of(sides.begin(), sides.end(),
                     [&](const Edge& side) { return tfe_mesh_volume(mesh, joined(edge, side)) >= -slack; });
}

// Subdivides the triangle toward the line, so that the point lies in the triangle however flat the angle is.
Vec3 close_in_on(const Vec3& from, const Vec3& to, Corners t) {
  // Each level halves the sides, so 57 levels shrink them by a factor above 1e17, beyond the 53
  // bits of a double. The loop ends sooner once the corners coincide.
  constexpr int kSubdivisions = 57;
  const auto depth_of_line = [&](const Corners& c) {
    return std::min({tfe_geom_orient3d(from, to, c[0], c[1]), tfe_geom_orient3d(from, to, c[1], c[2]),
                     tfe_geom_orient3d(from, to, c[2], c[0])});
  };
  for (int level = 0; level < kSubdivisions && (t[0] != t[1] || t[1] != t[2]); ++level) {
    const Vec3 ab = (t[0] + t[1]) / 2;
    const Vec3 bc = (t[1] + t[2]) / 2;
    const Vec3 ac = (t[0] + t[2]) / 2;
    const std::array<Corners, 4> quarters{{{t[0], ab, ac}, {ab, t[1], bc}, {ac, bc, t[2]}, {ab, bc, ac}}};
    // Starting below every finite depth, the search takes a quarter even if the line misses all
    // four. The quarters are equal in size, so their depths compare directly.
    double deepest = -kInfinity;
    for (const Corners& quarter : quarters) {
      const double depth = depth_of_line(quarter);
      if (depth <= deepest) continue;
      deepest = depth;
      t = quarter;
    }
  }
  return (t[0] + t[1] + t[2]) / 3;
}

}  // namespace

std::optional<Vec3> tfe_triins_edge_crossing_point(const tfe_mesh_t& mesh, const Triangle& triangle, const Edge& edge,
                                                   double tolerance) {
  const Corners t{mesh.point(triangle[0]), mesh.point(triangle[1]), mesh.point(triangle[2])};
  const std::array ends{mesh.point(edge[0]), mesh.point(edge[1])};
  if (gap_between(box_around(ends[0], ends[1]), box_around(t[0], t[1], t[2])) > tolerance) return std::nullopt;

  // An edge that shares one corner yields that corner if its other end is within the tolerance of
  // the plane, and nothing if it leads away. A side of the triangle yields nothing either.
  for (const int shared : {0, 1}) {
    if (!holds(triangle, edge[shared])) continue;
    const int other = 1 - shared;
    if (holds(triangle, edge[other]) || tfe_geom_point_plane_distance(ends[other], t[0], t[1], t[2]) > tolerance) {
      return std::nullopt;
    }
    return ends[shared];
  }
  if (!passes_through(mesh, triangle, edge, tolerance)) return std::nullopt;
  return close_in_on(ends[0], ends[1], t);
}

}  // namespace tfe
