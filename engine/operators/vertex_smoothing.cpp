/*
 * Computes where a vertex would have to stand to give each element around it its best shape, and
 * moves it toward the mean of those places. Plain tetrahedra contribute an apex over the face
 * opposite the vertex; hybrid elements contribute one point for each of their faces that holds it.
 * The mean is only a proposal: the step search of the vertex move decides how much of the way is
 * admissible, and may leave the vertex where it was.
 */
#include "operators/vertex_smoothing.h"

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/complexes.h"
#include "operators/ball_rules.h"
#include "operators/vertex_move.h"

namespace tfe {
namespace {

// The height of a regular tetrahedron over the perimeter of its base: with side 1 the height is
// 0.8165 and the perimeter 3.
constexpr double kRegularHeightPerPerimeter = 0.27216552697;  // sqrt(6) / 9
constexpr double kEquilateralHeightPerSide = 0.86602540378;   // sqrt(3) / 2

// A vertex is in place when its squared distance from the target is below this share of its mean squared edge length.
constexpr double kInPlace = 1e-12;

// Up to five trials: the whole way, 0.33 of it, then bisection between the two.
constexpr StepSearch kAmongTetrahedra{.retries = 4, .shortest = 0.33};
// Up to eight trials, and a far smaller shortest step, for balls that touch a hybrid element.
constexpr StepSearch kAmongHybrids{.retries = 7, .shortest = 0.001};

// A missing point changes neither the sum nor the count, so degenerate faces do not pull the mean
// toward the origin.
struct PointSum {
  Vec3 sum;
  int count = 0;

  void add(const std::optional<Vec3>& point) {
    if (!point) return;
    sum += *point;
    ++count;
  }
};

// Where v would make the triangle equilateral, in its plane. None when v is not in it.
std::optional<Vec3> ideal_triangle_corner(const tfe_mesh_t& mesh, int v, const Triangle& triangle) {
  const int corner = position_of(triangle, v);
  if (corner == kNoPosition) return std::nullopt;
  const Edge base = opposite_sides_of(triangle)[corner];
  const Vec3& x = mesh.point(base[0]);
  const Vec3& y = mesh.point(base[1]);
  // The cross product points from the base toward v and, given a unit normal, is as long as the
  // base. Swapping x and y flips both factors and changes nothing. For v = (0, 1), x = (-1, 0) and
  // y = (1, 0) the result is (0, 1.732).
  return (x + y) / 2 + kEquilateralHeightPerSide * cross(tfe_geom_triangle_normal(mesh.point(v), x, y), y - x);
}

// The ideal positions of v in the faces of a complex that hold it.
PointSum tfe_complex_ideal_points(const tfe_mesh_t& mesh, int v, int complex) {
  PointSum points;
  for (int k = 0; k < tfe_complex_face_count(mesh, complex); ++k) {
    const auto [count, ids] = tfe_complex_face_vertices(mesh, complex, k);
    points.add(count == 3 ? ideal_triangle_corner(mesh, v, {ids[0], ids[1], ids[2]})
                          : tfe_geom_quad_ideal_corner(mesh, v, ids));
  }
  return points;
}

// The test is relative to the size of the ball: the vertex is in place within a millionth of its
// root mean square edge length.
bool is_in_place(const tfe_mesh_t& mesh, const tfe_ball_t& ball, const Vec3& target) {
  const Vec3& position = mesh.point(ball.centre);
  double squared_lengths = 0;
  for (const int w : ball.vertices) squared_lengths += squared_distance(position, mesh.point(w));
  return squared_distance(position, target) < kInPlace * (squared_lengths / ball.vertices.count());
}

}  // namespace

std::optional<Vec3> tfe_geom_ideal_apex(const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 normal = cross(b - a, c - a);
  const double ab = distance(a, b);
  const double ac = distance(a, c);
  const double bc = distance(b, c);
  const double perimeter = ab + ac + bc;
  if (!(squared_norm(normal) > 0 && perimeter > 0)) return std::nullopt;
  // Each corner is weighted by the length of the opposite side. For (0, 0), (3, 0) and (0, 4) the
  // weights are 5, 4 and 3 and the incentre is (1, 1); the apex then stands 12 * 0.27217 = 3.266
  // above it.
  const Vec3 incentre = (bc * a + ac * b + ab * c) / perimeter;
  return incentre + (perimeter * kRegularHeightPerPerimeter / norm(normal)) * normal;
}

std::optional<Vec3> tfe_geom_quad_ideal_corner(const tfe_mesh_t& mesh, int v, const std::array<int, 4>& quadrangle) {
  const int corner = position_of(quadrangle, v);
  if (corner == kNoPosition) return std::nullopt;
  const Vec3& next = mesh.point(quadrangle[(corner + 1) % 4]);
  const Vec3& opposite = mesh.point(quadrangle[(corner + 2) % 4]);
  const Vec3& previous = mesh.point(quadrangle[(corner + 3) % 4]);
  const Vec3 middle = (next + previous) / 2;
  const Vec3 outward = middle - opposite;
  if (!(norm(outward) > 0)) return std::nullopt;
  // A point at half the diagonal's length from its middle sees the diagonal under a right angle.
  // With neighbours (1, 0) and (0, 1) and the opposite corner at (0, 0), the result is (1, 1).
  return middle + (distance(next, previous) / 2 / norm(outward)) * outward;
}

int tfe_op_smooth_vertex(tfe_mesh_t& mesh, tfe_ball_t& ball, const tfe_op_opts_t& opts, bool& moved) {
  moved = false;
  ++mesh.counters.smoothings.attempts;
  const int v = ball.centre;
  if (!may_change_ball(mesh, ball, opts)) return kOk;

  PointSum ideal;
  bool among_hybrids = false;
  for (const int t : ball.tetras) {
    if (const int complex = tfe_complex_of_tetra(mesh, t); complex != 0) {
      // A tetrahedron of the ball can belong to a hybrid element that does not have v among its
      // own vertices. No ideal place is defined then, and the vertex stays.
      if (!tfe_complex_has_vertex(mesh, complex, v)) return kOk;
      const PointSum points = tfe_complex_ideal_points(mesh, v, complex);
      ideal.sum += points.sum;
      ideal.count += points.count;
      among_hybrids = true;
    } else {
      const Tetra& tetra = mesh.tetras.vertices[t];
      // The order of a, b and c matters: the apex goes to the side of their normal, which has to
      // be the side of v.
      const auto [a, b, c] = inward_face(tetra, position_of(tetra, v));
      ideal.add(tfe_geom_ideal_apex(mesh.point(a), mesh.point(b), mesh.point(c)));
    }
  }
  if (ideal.count == 0) return kOk;
  const Vec3 target = ideal.sum / ideal.count;
  // Ends here without a move attempt, but the smoothing attempt has been counted.
  if (is_in_place(mesh, ball, target)) return kOk;

  TFE_TRY(tfe_op_move_vertex_toward(mesh, ball, target, opts, among_hybrids ? kAmongHybrids : kAmongTetrahedra, moved));
  if (moved) ++mesh.counters.smoothings.successes;
  return kOk;
}

}  // namespace tfe
