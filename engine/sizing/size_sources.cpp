#include "sizing/size_sources.h"

#include "kernel/geometry/metric.h"
#include "sizing/size_bounds.h"

namespace tfe {
namespace {

// The metrics of some vertices around a point. Vertices without a metric take no part.
//
// Each attempt grows every vertex's metric to the point again under another slope, and shrinks the result back to
// every vertex. Growing and shrinking keep the axes of a metric, so the sizes of the grown or shrunk metric along them,
// which the recovery of thin sizes reads, are kept while the axes stay; what the metrics grow to under the first slope
// is kept for the first attempt.
class MetricSources {
 public:
  MetricSources(tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices, double spacing)
      : mesh_(mesh), point_(p), vertices_(vertices), spacing_(spacing) {}

  void take_finest(double slope, tfe_metric_t& metric) {
    double finest = kUnbounded;
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
      if (!has_metric(vertices_[i])) continue;
      grow_source(i, slope);
      if (i < kept_.size()) kept_[i].first = carried_;
      if (const double size = tfe_metric_min_size(carried_); size < finest) {
        finest = size;
        metric = carried_;
      }
    }
    first_slope_ = slope;
    first_count_ = std::min(vertices_.size(), kept_.size());
  }

  void intersect_with_all(double slope, tfe_metric_t& metric) {
    const std::size_t first = slope == first_slope_ ? first_count_ : 0;
    for (std::size_t i = 0; i < vertices_.size(); ++i) {
      if (!has_metric(vertices_[i])) continue;
      if (i < first) {
        mesh_.metric.intersect(kept_[i].first, metric, metric);
      } else {
        grow_source(i, slope);
        mesh_.metric.intersect(carried_, metric, metric);
      }
    }
  }

  // Whether the metric, shrunk back to each vertex, is finer than the vertex's own.
  bool is_reachable(double slope, tfe_metric_t& metric) {
    SizesAlongAxes shrunk;
    return std::ranges::all_of(vertices_, [&](int v) {
      if (!has_metric(v)) return true;
      const auto [way, distance] = way_from(v);
      mesh_.metric.propagate(metric, way, distance, -slope, carried_);
      recover_thin_sizes(metric, distance, -slope, shrunk);
      return tfe_metric_is_finer(carried_, mesh_.vertices.metric[v]);
    });
  }

 private:
  // The sizes of a metric along the axes of what it grew to.
  struct SizesAlongAxes {
    std::array<Vec3, 3> axes{};
    std::array<double, 3> sizes{};
    bool known = false;
  };

  // What is kept of the metric of one vertex.
  struct Kept {
    tfe_metric_t first;  // grown under the first slope
    SizesAlongAxes along;
  };

  struct Way {
    Vec3 way;
    double distance;
  };

  bool has_metric(int v) const { return !tfe_metric_is_empty(mesh_.vertices.metric[v]); }

  Way way_from(int v) const {
    const Vec3 way = point_ - mesh_.point(v);
    return {way, norm(way)};
  }

  // The metric of the i-th vertex grown to the point, into carried_.
  void grow_source(std::size_t i, double slope) {
    const int v = vertices_[i];
    tfe_metric_t& source = mesh_.vertices.metric[v];
    const auto [way, distance] = way_from(v);
    mesh_.metric.propagate(source, way, distance, slope, carried_);
    if (i < kept_.size()) {
      recover_thin_sizes(source, distance, slope, kept_[i].along);
    } else {
      tfe_metric_recover_thin_sizes(source, distance, slope, spacing_, carried_);
    }
  }

  // tfe_metric_recover_thin_sizes of carried_, grown from the source, with the sizes of the source along the axes
  // kept while they stay the same.
  void recover_thin_sizes(const tfe_metric_t& source, double distance, double slope, SizesAlongAxes& along) {
    if (!tfe_metric_recovers_thin_sizes(distance, slope, spacing_)) return;
    tfe_metric_decompose(carried_);
    const std::array<Vec3, 3>& axes = carried_.directions;
    if (!along.known || along.axes != axes) {
      along = {.axes = axes, .sizes = tfe_metric_sizes_along(source, axes), .known = true};
    }
    tfe_metric_recover_thin_sizes_along(along.sizes, distance, slope, spacing_, carried_);
  }

  tfe_mesh_t& mesh_;
  Vec3 point_;
  std::span<const int> vertices_;
  double spacing_;
  tfe_metric_t carried_;
  std::array<Kept, 8> kept_;  // room for the corners of a tetrahedron and four more
  std::size_t first_count_ = 0;
  double first_slope_ = 0;
};

}  // namespace

void tfe_size_grade_metric(tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices, double slope, int attempts,
                           tfe_metric_t& metric, double spacing) {
  MetricSources sources(mesh, p, vertices, spacing);
  if (tfe_metric_is_empty(metric)) sources.take_finest(slope, metric);

  const tfe_metric_t start = metric;
  const auto grade_under = [&](double under) {
    metric = start;
    sources.intersect_with_all(under, metric);
  };
  for (int attempt = 1;; ++attempt) {
    grade_under(slope);
    if (attempt >= attempts || sources.is_reachable(slope, metric)) return;
    // Thin sizes grow back under a slope of their own, which relaxing the gradation leaves as it is: where the first
    // attempt fails, those between nearly always fail too, so the last one is tried next, and taken when it fails.
    if (attempt == 1 && spacing > 0) {
      double last = slope;
      for (int later = 2; later <= attempts; ++later) last = tfe_size_relaxed_slope(last);
      grade_under(last);
      if (!sources.is_reachable(last, metric)) return;
    }
    slope = tfe_size_relaxed_slope(slope);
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
