#include "hybrid/boundary_layers/surface_metric.h"

#include "hybrid/boundary_layers/layer_heights.h"
#include "hybrid/boundary_layers/surface_topology.h"
#include "hybrid/element_shape.h"
#include "kernel/containers/keyed_table.h"
#include "kernel/geometry/metric.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/tetra_links.h"

namespace tfe {
namespace {

// Across the layer the size is its height; along a ridge, or where the layers may branch, the third size stays near
// that height so that the extrusions can turn; elsewhere it stays below the surface size.
constexpr double kBranchingHeightFactor = 1.1;
constexpr double kSurfaceSizeFactor = 0.9;

struct SurfaceTables {
  tfe_bl_heights_t heights;
  tfe_pair_to_ints_t edge_triangles{1};  // by edge of a live triangle, its triangles in id order
  tfe_keytable_t vertex_triangles{1};    // by vertex, its triangles in id order
  tfe_int_to_pairs_t vertex_ridges{1};   // by vertex, its ridge edges
  tfe_intset_t open_vertices;            // whose triangles make no closed fan
};

// Multinormal layers may branch at any ridge vertex. An imprint does not branch them: it draws them onto the surface
// beside them at the vertices it places there, and a ridge kept near the height would fill the volume along it.
bool layers_may_branch(const tfe_mesh_t& mesh) { return mesh.params.boundary_layer.multinormal; }

int collect_incidences(const tfe_mesh_t& mesh, SurfaceTables& tables) {
  for (const int t : LiveIds(mesh.triangles)) {
    if (repeats_a_vertex(mesh.triangles.vertices[t])) continue;  // it has no side for a layer to grow on
    for (const Edge& side : opposite_sides_of(mesh.triangles.vertices[t])) {
      TFE_TRY(tables.edge_triangles.insert(side, t));
      for (const int v : side) TFE_TRY(tables.vertex_triangles.insert(v, t));
    }
  }
  return kOk;
}

int collect_ridges(const tfe_mesh_t& mesh, SurfaceTables& tables) {
  const tfe_pairset_t& edges = tables.edge_triangles.keys();
  for (int entry = 1; entry <= edges.count(); ++entry) {
    std::array<int, 2> pair{};
    int count = 0;
    for (const int t : tables.edge_triangles.values_at(entry)) {
      if (count < 2) pair[count] = t;
      ++count;
    }
    if (count != 2) continue;
    if (!tfe_bl_edge_is_ridge(mesh, mesh.triangles.vertices[pair[0]], mesh.triangles.vertices[pair[1]])) continue;
    const Edge& edge = edges.key(entry);
    for (const int v : edge) TFE_TRY(tables.vertex_ridges.insert(v, edge));
  }
  return kOk;
}

// The smallest first-layer height among the triangles, 0 for none.
double smallest_height(const tfe_mesh_t& mesh, const tfe_bl_heights_t& heights, const tfe_tripleset_t& triangles) {
  double smallest = 0;
  for (const Triangle& f : triangles) {
    const double h = tfe_bl_triangle_height(mesh, heights, f).height;
    if (h > 0 && (smallest == 0 || h < smallest)) smallest = h;
  }
  return smallest;
}

std::array<Edge, 2> first_two_ridges(const SurfaceTables& tables, int v) {
  std::array<Edge, 2> ridges{};
  int count = 0;
  for (const Edge& ridge : tables.vertex_ridges.values_of(v)) {
    if (count == 2) break;
    ridges[count++] = ridge;
  }
  return ridges;
}

int ridge_count(const SurfaceTables& tables, int v) {
  int count = 0;
  for ([[maybe_unused]] const Edge& ridge : tables.vertex_ridges.values_of(v)) ++count;
  return count;
}

tfe_metric_t metric_of(const tfe_mesh_t& mesh, int v) {
  tfe_metric_t metric;
  tfe_metric_set_tensor(metric, mesh.vertices.tensor[v]);
  return metric;
}

void set_metric(tfe_mesh_t& mesh, int v, std::array<Vec3, 3> axes, std::array<double, 3> sizes) {
  tfe_metric_t metric;
  tfe_metric_set_axes(metric, axes, sizes);
  tfe_mesh_set_vertex_size(mesh, v, tfe_metric_get_tensor(metric));
}

int set_vertex_metric(tfe_mesh_t& mesh, SurfaceTables& tables, int v, tfe_tripleset_t& star, tfe_tripleset_t& fan) {
  star.clear();
  for (const int t : tables.vertex_triangles.values_of(v)) TFE_TRY(star.append(mesh.triangles.vertices[t]));
  TFE_TRY(tfe_bl_vertex_triangle_fans(star, v, fan));
  if (fan.empty()) return tables.open_vertices.insert(v);

  const double h = smallest_height(mesh, tables.heights, star);
  if (h == 0) return kOk;
  Vec3 normal = tfe_bl_vertex_normal(mesh, {fan.begin(), fan.end()});

  const int ridges = ridge_count(tables, v);
  SurfaceAxes along;
  if (ridges == 2) {
    // Along a ridge line the size is half the span of the vertex's two neighbours on it.
    const auto [r1, r2] = first_two_ridges(tables, v);
    const Vec3 span = mesh.point(r2[0] == v ? r2[1] : r2[0]) - mesh.point(r1[0] == v ? r1[1] : r1[0]);
    std::array<Vec3, 3> axes{normal, normalized(span), normalized(cross(normal, span))};
    tfe_metric_orthonormalise(axes);
    normal = axes[0];
    along = {axes[1], axes[2], norm(span) / 2};
  } else {
    along = tfe_bl_metric_from_heights(mesh, fan, v, normal);
  }
  const bool near_height = ridges > 0 && layers_may_branch(mesh);
  double first = along.size;
  double third = near_height ? kBranchingHeightFactor * h : kSurfaceSizeFactor * along.size;
  if (!tfe_metric_is_null(mesh.vertices.tensor[v])) {
    // Along the surface, no finer than the surface's own metric asks, which the shortest edge may be far below.
    tfe_metric_t surface = metric_of(mesh, v);
    first = std::max(first, tfe_metric_size_along(surface, along.first));
    if (!near_height) third = std::max(third, tfe_metric_size_along(surface, along.second));
  }
  set_metric(mesh, v, {normal, along.first, along.second}, {h, first, third});
  return kOk;
}

// An open vertex, or a corner where the layers may branch, takes no larger size than its layered neighbours allow.
void bound_by_neighbours(tfe_mesh_t& mesh, const SurfaceTables& tables) {
  const auto is_bounded = [&](int u) {
    return tables.open_vertices.contains(u) || (ridge_count(tables, u) > 2 && layers_may_branch(mesh));
  };
  const tfe_pairset_t& edges = tables.edge_triangles.keys();
  for (int entry = 1; entry <= edges.count(); ++entry) {
    const Edge& edge = edges.key(entry);
    int count = 0;
    for ([[maybe_unused]] const int t : tables.edge_triangles.values_at(entry)) ++count;
    if (count < 2) continue;
    for (const int t : tables.edge_triangles.values_at(entry)) {
      const Triangle& f = mesh.triangles.vertices[t];
      if (tfe_bl_triangle_height(mesh, tables.heights, f).height == 0) continue;
      tfe_metric_t apex = metric_of(mesh, vertex_off(f, edge));
      for (const int u : edge) {
        if (!is_bounded(u)) continue;
        tfe_metric_t own = metric_of(mesh, u);
        tfe_metric_intersect(apex, own, own);
        tfe_mesh_set_vertex_size(mesh, u, tfe_metric_get_tensor(own));
      }
    }
  }
}

}  // namespace

int tfe_bl_compute_surface_metrics(tfe_mesh_t& mesh) {
  if (!tfe_mesh_has_layer_constraints(mesh) || !mesh.params.is_anisotropic()) return kOk;
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));

  SurfaceTables tables;
  TFE_TRY(tfe_bl_heights_new(mesh, tables.heights));
  TFE_TRY(tfe_bl_compute_heights(mesh, tables.heights, 1));
  TFE_TRY(collect_incidences(mesh, tables));
  TFE_TRY(collect_ridges(mesh, tables));

  tfe_tripleset_t star;
  tfe_tripleset_t fan;
  const tfe_intset_t& vertices = tables.vertex_triangles.keys();
  for (int entry = 1; entry <= vertices.count(); ++entry) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, entry));
    TFE_TRY(set_vertex_metric(mesh, tables, vertices.key(entry), star, fan));
  }
  bound_by_neighbours(mesh, tables);
  return kOk;
}

SurfaceAxes tfe_bl_metric_from_heights(const tfe_mesh_t& mesh, const tfe_tripleset_t& fan, int v, Vec3& normal) {
  normal = normalized(normal);
  SurfaceAxes axes;
  Vec3 flattest;
  bool first = true;
  for (const Triangle& f : fan) {
    if (tfe_mesh_find_surface_triangle(mesh, f) == 0) continue;
    for (const Edge& side : opposite_sides_of(f)) {
      if (!holds(side, v)) continue;
      const Vec3 arm = mesh.point(side[0] == v ? side[1] : side[0]) - mesh.point(v);
      double length = norm(arm);
      if (!(length > 0)) length = 1;
      const Vec3 e = arm / length;
      if (first || length < axes.size) axes.size = length;
      if (first || std::abs(dot(flattest, normal)) > std::abs(dot(e, normal))) flattest = e;
      first = false;
    }
  }
  std::array<Vec3, 3> frame{normal, flattest, normalized(cross(normal, flattest))};
  tfe_metric_orthonormalise(frame);
  normal = frame[0];
  axes.first = frame[1];
  axes.second = frame[2];
  return axes;
}

}  // namespace tfe
