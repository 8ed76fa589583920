#include "sizing/size_sources.h"

#include "kernel/geometry/metric.h"
#include "sizing/size_bounds.h"

namespace tfe {
namespace {

// The metrics of some vertices around a point. Vertices without a metric take no part.
class MetricSources {
 public:
  MetricSources(tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices, double spacing)
      : mesh_(mesh), point_(p), vertices_(vertices), spacing_(spacing) {}

  void take_finest(double slope, tfe_metric_t& metric) {
    double finest = kUnbounded;
    for (const int v : vertices_) {
      if (!has_metric(v)) continue;
      carry(mesh_.vertices.metric[v], v, slope);
      if (const double size = tfe_metric_min_size(carried_); size < finest) {
        finest = size;
        metric = carried_;
      }
    }
  }

  void intersect_with_all(double slope, tfe_metric_t& metric) {
    for (const int v : vertices_) {
      if (!has_metric(v)) continue;
      carry(mesh_.vertices.metric[v], v, slope);
      mesh_.metric.intersect(carried_, metric, metric);
    }
  }

  // Whether the metric, shrunk back to each vertex, is finer than the vertex's own.
  bool is_reachable(double slope, tfe_metric_t& metric) {
    return std::ranges::all_of(vertices_, [&](int v) {
      if (!has_metric(v)) return true;
      carry(metric, v, -slope);
      return tfe_metric_is_finer(carried_, mesh_.vertices.metric[v]);
    });
  }

 private:
  bool has_metric(int v) const { return !tfe_metric_is_empty(mesh_.vertices.metric[v]); }

  void carry(tfe_metric_t& metric, int v, double slope) {
    const Vec3 way = point_ - mesh_.point(v);
    const double distance = norm(way);
    mesh_.metric.propagate(metric, way, distance, slope, carried_);
    tfe_metric_recover_thin_sizes(metric, distance, slope, spacing_, carried_);
  }

  tfe_mesh_t& mesh_;
  Vec3 point_;
  std::span<const int> vertices_;
  double spacing_;
  tfe_metric_t carried_;
};

}  // namespace

void tfe_size_grade_metric(tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices, double slope, int attempts,
                           tfe_metric_t& metric, double spacing) {
  MetricSources sources(mesh, p, vertices, spacing);
  if (tfe_metric_is_empty(metric)) sources.take_finest(slope, metric);

  const tfe_metric_t start = metric;
  for (int attempt = 1;; ++attempt) {
    sources.intersect_with_all(slope, metric);
    if (attempt >= attempts || sources.is_reachable(slope, metric)) return;
    slope = tfe_size_relaxed_slope(slope);
    metric = start;
  }
}

double tfe_size_spacing_of(const tfe_mesh_t& mesh, int v) {
  const IdArray<double>& spacing = mesh.thin_sizes.spacing;
  if (spacing.covers(v) && spacing[v] > 0) return spacing[v];
  // The largest size of a surface vertex's metric is the spacing along the surface; a point of a layer stands for the
  // surface vertex under it. The metrics of other vertices made before may have been drawn from the thin sizes.
  const int base = mesh.vertices.layer_root.value_or(v, 0);
  const int surface = base > 0 ? base : v;
  if (!mesh.vertices.is_surface(surface)) return 0;
  tfe_metric_t metric = mesh.vertices.metric[surface];
  return tfe_metric_is_empty(metric) ? 0 : tfe_metric_max_size(metric);
}

double tfe_size_spacing_at(const tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices, double slope) {
  double spacing = kInfinity;
  for (const int v : vertices) {
    const double own = tfe_size_spacing_of(mesh, v);
    if (own > 0) {
      spacing = std::min(spacing, SizeSource{.size = own, .distance = distance(mesh.point(v), p)}.largest(slope));
    }
  }
  return spacing < kInfinity ? spacing : 0;
}

}  // namespace tfe
