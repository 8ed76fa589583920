/*
 * Replaces the goal of a front end vertex by a point in the plane of an outer triangle.
 * tfe_morph_check_move gathers the triangles at the vertex and looks for an outer one whose corner
 * the move heads into; that triangle alone then decides the projection. Without one, it starts at
 * the first outer triangle found and walks from neighbour to neighbour, projecting the original
 * goal anew on each, until the projection falls inside or no unvisited outer neighbour is left.
 * Triangle stamps keep that walk from circling.
 */
#include "morphing/end_sliding.h"

#include <cmath>

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/stamps.h"
#include "morphing/front_operations.h"
#include "morphing/vertex_edges.h"

namespace tfe {
namespace {

constexpr double kCoincidence = 1e-8;
constexpr double kLocatorTolerance = 1e-8;
constexpr double kMaxNormalCosine = 0.342;   // the move leaves the triangle's plane by less than about 20 degrees
constexpr double kCornerAngleSlack = 0.349;  // radians, by which the split angles may miss the corner's angle
constexpr double kAcosBound = 0.999999;

bool is_outer(const tfe_mesh_t& mesh, const MorphEnds& ends, int f) {
  return ends.outer_tags.contains(mesh.triangles.tag[f]);
}

double clamped_acos(double cosine) {
  return std::acos(std::abs(cosine) > 1 ? std::copysign(kAcosBound, cosine) : cosine);
}

}  // namespace

// The direction must have unit length, since its products are read as cosines. A direction inside
// the corner splits the corner's angle in two: for a 60-degree corner and a move along its middle,
// 60 - 30 - 30 gives 0.
bool tfe_morph_heads_into_corner(const tfe_mesh_t& mesh, int v, int f, const Vec3& direction) {
  const Triangle& corners = mesh.triangles.vertices[f];
  const Vec3 n = tfe_geom_triangle_normal(mesh, corners);
  const double c = dot(direction, n);
  if (std::abs(c) >= kMaxNormalCosine) return false;
  Edge others{};
  if (!tfe_morph_corners_besides(corners, v, others)) return false;
  // p keeps its shortened length, and the slack makes up for it: with c = 0.3, a move along e1
  // gives c1 = 0.954, hence 0.305 radians instead of 0, still under 0.349.
  const Vec3 p = direction - c * n;
  const Vec3 e1 = normalized(mesh.point(others[0]) - mesh.point(v));
  const Vec3 e2 = normalized(mesh.point(others[1]) - mesh.point(v));
  const double c1 = dot(p, e1);
  const double c2 = dot(p, e2);
  if (c1 < 0 && c2 < 0) return false;
  const double c12 = dot(e1, e2);
  if (c12 > 0 && (c1 < 0 || c2 < 0)) return false;
  return std::abs(clamped_acos(c12) - clamped_acos(c1) - clamped_acos(c2)) < kCornerAngleSlack;
}

int tfe_morph_point_near_triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, double tolerance) {
  const double t2 = tolerance * tolerance;
  if (squared_distance(p, a) < t2 || squared_distance(p, b) < t2 || squared_distance(p, c) < t2) return 1;
  const Vec3 u = b - a;
  const Vec3 w = c - a;
  const Vec3 q = p - a;
  const double d11 = dot(u, u);
  const double d22 = dot(w, w);
  const double d12 = dot(u, w);
  const double den = d12 * d12 - d11 * d22;
  if (std::abs(den) < t2) return 1;
  // With a = (0,0), b = (1,0), c = (0,1) and p = (1,1), den is -1, s and t are both 1 and the
  // weight of a is -1, so the result is -1.
  const double s = (dot(q, w) * d12 - dot(q, u) * d22) / den;  // the weight of b
  if (s <= -t2) return -2;
  const double t = (dot(q, u) * d12 - dot(q, w) * d11) / den;  // the weight of c
  if (t <= -t2) return -3;
  return 1 - s - t > -t2 ? 1 : -1;
}

int tfe_morph_project_on_triangle(const tfe_mesh_t& mesh, const MorphEnds& ends, const Vec3& point, int triangle,
                                  Vec3& projection, bool& inside, int& next) {
  inside = false;
  next = 0;
  const Triangle& corners = mesh.triangles.vertices[triangle];
  const Vec3& a = mesh.point(corners[0]);
  const Vec3 n = tfe_geom_triangle_normal(mesh, corners);
  projection = point - dot(point - a, n) * n;

  const int code =
      tfe_morph_point_near_triangle(a, mesh.point(corners[1]), mesh.point(corners[2]), projection, kLocatorTolerance);
  if (code == 1) {
    inside = true;
    return kOk;
  }
  if (code < -3 || code > -1) return kFailure;
  const Edge side = opposite_sides_of(corners)[-code - 1];
  const int e = tfe_morph_edge_between(mesh, side[0], side[1]);
  if (e == 0) return kOk;
  for (const int f : tfe_mesh_edge_faces(mesh, e)) {
    if (f != triangle && is_outer(mesh, ends, f)) {
      next = f;
      return kOk;
    }
  }
  return kOk;
}

int tfe_morph_check_move(tfe_mesh_t& mesh, const MorphEnds& ends, int v, const Vec3& goal, Vec3& slid) {
  Vec3 direction = goal - mesh.point(v);
  if (squared_norm(direction) < square(kCoincidence)) return kFailure;
  direction = normalized(direction);

  tfe_intlist_t around;
  TFE_TRY(tfe_morph_collect_vertex_triangles(mesh, v, around));
  int fallback = 0;
  int chosen = 0;
  for (const int f : around) {
    if (!is_outer(mesh, ends, f)) continue;
    if (fallback == 0) fallback = f;
    if (tfe_morph_heads_into_corner(mesh, v, f, direction)) chosen = f;
  }
  if (chosen == 0 && fallback == 0) return kFailure;

  // Drawn after the collection, which marks the same triangles with a stamp of its own. Marking
  // the start here keeps the walk from coming back to it.
  const std::uint32_t stamp = tfe_mesh_next_face_stamp(mesh);
  int triangle = chosen != 0 ? chosen : fallback;
  mesh.triangles.stamp[triangle] = stamp;
  bool inside = false;
  int next = 0;
  TFE_TRY(tfe_morph_project_on_triangle(mesh, ends, goal, triangle, slid, inside, next));
  // The plane of a chosen triangle is final, even when the projection falls outside the triangle.
  if (chosen != 0) return kOk;
  while (next != 0 && mesh.triangles.stamp.first_visit(next, stamp)) {
    triangle = next;
    TFE_TRY(tfe_morph_project_on_triangle(mesh, ends, goal, triangle, slid, inside, next));
  }
  return kOk;
}

}  // namespace tfe
