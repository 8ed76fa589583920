#include "sizing/size_sources.h"

#include "kernel/geometry/metric.h"
#include "sizing/size_bounds.h"

namespace tfe {
namespace {

// The metrics of some vertices around a point. Vertices without a metric take no part.
class MetricSources {
 public:
  MetricSources(tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices)
      : mesh_(mesh), point_(p), vertices_(vertices) {}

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
    mesh_.metric.propagate(metric, way, norm(way), slope, carried_);
  }

  tfe_mesh_t& mesh_;
  Vec3 point_;
  std::span<const int> vertices_;
  tfe_metric_t carried_;
};

}  // namespace

void tfe_size_grade_metric(tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices, double slope, int attempts,
                           tfe_metric_t& metric) {
  MetricSources sources(mesh, p, vertices);
  if (tfe_metric_is_empty(metric)) sources.take_finest(slope, metric);

  const tfe_metric_t start = metric;
  for (int attempt = 1;; ++attempt) {
    sources.intersect_with_all(slope, metric);
    if (attempt >= attempts || sources.is_reachable(slope, metric)) return;
    slope = tfe_size_relaxed_slope(slope);
    metric = start;
  }
}

}  // namespace tfe
