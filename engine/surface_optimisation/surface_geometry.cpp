#include "surface_optimisation/surface_geometry.h"

#include <cmath>

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/incidence_lists.h"

namespace tfe {
namespace {

constexpr double kEquilateralFactor = 0.14433756729740646;  // sqrt(3) / 12
constexpr double kStraightAngle = 180.0;
constexpr double kPi = 3.14159265359;

}  // namespace

double tfe_geom_dihedral_angle(const tfe_mesh_t& mesh, const Triangle& first, const Triangle& second) {
  const double cosine = dot(tfe_geom_triangle_normal(mesh, first), tfe_geom_triangle_normal(mesh, second));
  return std::acos(std::clamp(cosine, -1.0, 1.0)) * kDegreesPerRadian;
}

int tfe_smo_triangle_beside(const tfe_mesh_t& mesh, int f, const Edge& side) {
  for (const int e : tfe_mesh_vertex_edges(mesh, side[0])) {
    const Edge& ends = mesh.edges.vertices[e];
    if (mesh.edges.is_deleted(e) || (ends[0] != side[1] && ends[1] != side[1])) continue;
    const Incident faces = tfe_mesh_edge_faces(mesh, e);
    if (faces.count() != 2) return 0;
    return faces.item(0) == f ? faces.item(1) : faces.item(0);
  }
  return 0;
}

int tfe_smo_ridge_edges_at(const tfe_mesh_t& mesh, int v, std::array<int, 2>& far_ends, std::array<int, 2>* edges) {
  const auto patch_of = [&](int f) { return mesh.triangles.background_link.value_or(f, 0); };
  int count = 0;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (mesh.edges.is_deleted(e)) continue;
    const Incident faces = tfe_mesh_edge_faces(mesh, e);
    if (faces.count() != 2 || patch_of(faces.item(0)) == patch_of(faces.item(1))) continue;
    const Edge& ends = mesh.edges.vertices[e];
    if (count < 2) {
      far_ends[count] = ends[0] == v ? ends[1] : ends[0];
      if (edges != nullptr) (*edges)[count] = e;
    }
    ++count;
  }
  return count;
}

double tfe_smo_ridge_bend(const tfe_mesh_t& mesh, int v, const std::array<int, 2>& far_ends) {
  return 180.0 - tfe_geom_angle(mesh.point(far_ends[0]), mesh.point(v), mesh.point(far_ends[1]));
}

bool tfe_smo_sharpens_a_fold(tfe_mesh_t& mesh, int v, const Vec3& x, const tfe_intset_t& triangles, int kept,
                             FoldRule rule) {
  constexpr double kFold = 90.0;       // degrees: two triangles closer than this fold onto the same side of their edge
  constexpr double kRidgeFold = 20.0;  // degrees: the tightest that triangles across a ridge of the input may meet
  const Vec3 origin = mesh.point(v);
  const auto vanishes = [&](int f) {
    const Triangle& corners = mesh.triangles.vertices[f];
    return kept != 0 && holds(corners, kept) && holds(corners, v);
  };
  // Two patches of the input meet at a ridge when their triangles make a sharp fold, not merely where a tag changes.
  const auto across_a_ridge = [&](int f, int g) {
    const int patch = mesh.triangles.background_link.value_or(f, 0);
    const int other = mesh.triangles.background_link.value_or(g, 0);
    return patch != 0 && other != 0 && patch != other &&
           tfe_smo_check_adjacent_pair(mesh, mesh.triangles.vertices[f], mesh.triangles.vertices[g]);
  };
  for (const int f : triangles) {
    if (vanishes(f)) continue;
    for (const Edge& side : opposite_sides_of(mesh.triangles.vertices[f])) {
      const int g = tfe_smo_triangle_beside(mesh, f, side);
      if (g == 0) continue;
      double before = tfe_geom_opening_angle(mesh, f, g);
      int neighbour = g;
      int met = f;  // the triangle that meets `neighbour` across their edge before the change
      if (vanishes(g)) {
        // g is (v, kept, w): once it is gone, f meets across (kept, w) the triangle that was beyond g there.
        const int w = side[0] == v ? side[1] : side[0];
        neighbour = tfe_smo_triangle_beside(mesh, g, {kept, w});
        if (neighbour == 0 || neighbour == f || vanishes(neighbour)) continue;
        before = std::min(before, tfe_geom_opening_angle(mesh, g, neighbour));
        met = g;
      }
      const double bound = rule == FoldRule::TiltsRidges && across_a_ridge(met, neighbour) ? kRidgeFold : kFold;
      mesh.vertices.point[v] = x;
      const double after = tfe_geom_opening_angle(mesh, f, neighbour);
      mesh.vertices.point[v] = origin;
      if (after < bound && after < before) return true;
    }
  }
  return false;
}

int tfe_smo_is_excluded_pair(const tfe_mesh_t& mesh, int a, int b) {
  if (!mesh.protected_sets) return 0;
  const tfe_pairset_t& pairs = mesh.protected_sets->edges;
  return pairs.find({a, b});
}

double tfe_geom_triangle_quality(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const double area = tfe_geom_triangle_area(p0, p1, p2);
  if (!(area > 0)) return 0;
  const double l1 = distance(p0, p1);
  const double l2 = distance(p1, p2);
  const double l3 = distance(p2, p0);
  return area / (kEquilateralFactor * std::max({l1, l2, l3}) * (l1 + l2 + l3));
}

Vec3 tfe_geom_edge_inplane_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  const Vec3 normal = tfe_geom_triangle_normal(p0, p1, p2);
  const Vec3 across = normalized(cross(p1 - p0, normal));
  const Vec3 towards_p2 = (p0 + p1 + p2) / 3 - (p0 + p1) / 2;
  return dot(towards_p2, across) < 0 ? -across : across;
}

bool tfe_smo_check_adjacent_pair(const tfe_mesh_t& mesh, const Triangle& first, const Triangle& second) {
  Edge shared;
  if (tfe_mesh_triangle_shared_edges(first, second, shared) != 1) return false;
  const auto input_point = [&](int v) { return mesh.frame.to_input(mesh.point(v)); };
  const Vec3 p = input_point(shared[0]);
  const Vec3 q = input_point(shared[1]);
  // A triangle that repeats a vertex has no vertex off the edge, and folds nowhere.
  const int apex1 = vertex_off(first, shared);
  const int apex2 = vertex_off(second, shared);
  if (apex1 == 0 || apex2 == 0) return false;
  const Vec3 r1 = input_point(apex1);
  const Vec3 r2 = input_point(apex2);

  // Two triangles on the same side of their common side are folded onto each other, however parallel their planes.
  if (dot(tfe_geom_edge_inplane_normal(p, q, r1), tfe_geom_edge_inplane_normal(p, q, r2)) >= 0) return true;

  const auto unit_normal = [&](const Triangle& f) {
    return tfe_geom_triangle_normal(input_point(f[0]), input_point(f[1]), input_point(f[2]));
  };
  const double cosine = std::min(1.0, std::abs(dot(unit_normal(first), unit_normal(second))));
  return std::acos(cosine) / kPi * kStraightAngle > mesh.params.boundary_layer.ridge_angle;
}

std::optional<Triangle> tfe_smo_orient_like(const Triangle& first, const Triangle& second) {
  Edge shared;
  if (tfe_mesh_triangle_shared_edges(first, second, shared) != 1) return std::nullopt;
  // The side as the first triangle runs along it.
  for (const Edge& side : sides_of(first)) {
    if (!holds(second, side[0]) || !holds(second, side[1])) continue;
    for (const Edge& other : sides_of(second)) {
      if (other == side) return Triangle{second[0], second[2], second[1]};
    }
    return second;
  }
  return std::nullopt;
}

Tensor tfe_metric_average(const Tensor& first, const Tensor& second) {
  const auto finite_or_zero = [](double term) { return term < kInfinity ? term : 0.0; };
  Tensor mean{};
  for (std::size_t i = 0; i < mean.size(); ++i) mean[i] = (finite_or_zero(first[i]) + finite_or_zero(second[i])) / 2;
  return mean;
}

}  // namespace tfe
