/*
 * Answers whether a segment meets an edge or a face, and where. A shared vertex is settled first,
 * by the distance of the segment's other end. Otherwise boxes rule out distant pairs, volumes rule
 * out those that miss by more than the tolerance, and bisection along the segment finds the point
 * at which it changes sides.
 */
#include "recovery/meeting_points.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/quality/tetra_measures.h"

namespace tfe {
namespace {

// The six-fold volume that counts as flat.
double flat_volume(double tolerance) { return 6 * tolerance * tolerance * tolerance; }

// The gap between the boxes cannot exceed the true distance, so this rejects no pair that is
// within the tolerance.
template <std::size_t N>
bool is_apart(const tfe_mesh_t& mesh, const Edge& segment, const std::array<int, N>& obstacle, double tolerance) {
  Box around;
  for (const int v : obstacle) around.include(mesh.point(v));
  return gap_between(around, box_around(mesh.point(segment[0]), mesh.point(segment[1]))) > tolerance;
}

// Where the segment leaves the side of its start. An end that the bisection never leaves is returned exactly.
template <typename Predicate>
Vec3 bisect(const tfe_mesh_t& mesh, const Edge& segment, const Predicate& is_on_start_side) {
  constexpr int kFewestHalvings = 37;
  constexpr int kMostHalvings = 57;

  Vec3 low = mesh.point(segment[0]);
  Vec3 high = mesh.point(segment[1]);
  double t_low = 0;
  double t_high = 1;
  for (int halvings = 1; halvings <= kMostHalvings; ++halvings) {
    const Vec3 middle = (low + high) / 2;
    const bool start_side = is_on_start_side(middle);
    (start_side ? low : high) = middle;
    (start_side ? t_low : t_high) = (t_low + t_high) / 2;
    // After 37 halvings the interval is about 7e-12 of the segment, which is enough once both ends
    // have moved. While one has not, halving goes on up to 57, so that an end is returned exactly
    // only if the change of side is extremely close to it.
    if (low == high || (halvings >= kFewestHalvings && t_low != 0 && t_high != 1)) break;
  }
  if (t_low == 0) return low;
  return t_high == 1 ? high : (low + high) / 2;
}

}  // namespace

std::optional<Vec3> tfe_recover_edge_meets_edge(const tfe_mesh_t& mesh, const Edge& segment, const Edge& edge,
                                                double tolerance) {
  const Vec3& first = mesh.point(edge[0]);
  const Vec3& second = mesh.point(edge[1]);
  if (holds(edge, segment[0]) || holds(edge, segment[1])) {
    const int other = vertex_off(segment, edge);
    // The distance is a squared one: a tolerance of 0.1 is compared as 0.01. Written as a
    // negation, the test also gives no point when the distance is not a number.
    if (other == 0 || !(tfe_geom_point_segment_distance(mesh.point(other), first, second) < square(tolerance))) {
      return std::nullopt;
    }
    return mesh.point(other);
  }
  if (is_apart(mesh, segment, edge, tolerance)) return std::nullopt;
  if (std::abs(tfe_mesh_volume(mesh, joined(segment, edge))) > flat_volume(tolerance)) return std::nullopt;

  const Vec3& start = mesh.point(segment[0]);
  const Vec3& end = mesh.point(segment[1]);
  // Swapping base and far end reverses both cross products below and keeps the sign of their dot
  // product, so this choice affects rounding alone.
  const bool first_is_farther =
      tfe_geom_point_segment_distance(first, start, end) > tfe_geom_point_segment_distance(second, start, end);
  const Vec3& base = first_is_farther ? first : second;
  const Vec3 direction = (first_is_farther ? second : first) - base;
  // Taken at the start, so the start is on its own side. If it lies on the edge's line, the normal
  // is zero, no point passes the test and the start itself is returned.
  const Vec3 normal = cross(direction, start - base);
  return bisect(mesh, segment, [&](const Vec3& p) { return dot(cross(direction, p - base), normal) > 0; });
}

std::optional<Vec3> tfe_recover_edge_meets_face(const tfe_mesh_t& mesh, const Edge& segment, const Triangle& face,
                                                double tolerance) {
  const Vec3& corner = mesh.point(face[0]);
  if (holds(face, segment[0]) || holds(face, segment[1])) {
    const int other = vertex_off(segment, face);
    if (other == 0 || tfe_geom_point_plane_distance(mesh.point(other), corner, mesh.point(face[1]),
                                                    mesh.point(face[2])) > tolerance) {
      return std::nullopt;
    }
    return mesh.point(other == segment[0] ? segment[1] : segment[0]);
  }
  if (is_apart(mesh, segment, face, tolerance)) return std::nullopt;

  const double flat = flat_volume(tolerance);
  const auto height = [&](int v) { return tfe_mesh_volume(mesh, {face[0], face[1], face[2], v}); };
  // Both ends get some slack. A tolerance of 0.1 makes flat 0.006, so a start at -0.004 is
  // accepted and one at -0.01 is not.
  if (height(segment[0]) < -flat || height(segment[1]) > flat) return std::nullopt;
  for (const Edge& side : sides_of(face)) {
    if (tfe_mesh_volume(mesh, joined(segment, side)) > flat) return std::nullopt;
  }
  const Vec3 normal = tfe_geom_triangle_normal(mesh, face);
  return bisect(mesh, segment, [&](const Vec3& p) { return dot(p - corner, normal) > 0; });
}

}  // namespace tfe
