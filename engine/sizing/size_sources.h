// The vertices from which a size spreads to a point.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// A vertex of an isotropic mesh, as seen from the point.
struct SizeSource {
  double size;
  double distance;

  // The range of sizes at the point that keeps to the slope.
  double largest(double slope) const { return size + slope * distance; }
  double smallest(double slope) const { return size - slope * distance; }
};

inline SizeSource size_source(const tfe_mesh_t& mesh, int v, const Vec3& p) {
  return {.size = mesh.vertices.size[v], .distance = distance(mesh.point(v), p)};
}

// The sizes at the point that keep to the slope with every source; there are none when `smallest` exceeds `largest`.
struct SizeRange {
  double smallest = 0;
  double largest = kInfinity;
};

inline SizeRange size_range(std::span<const SizeSource> sources, double slope) {
  SizeRange range;
  for (const SizeSource& source : sources) {
    range.largest = std::min(range.largest, source.largest(slope));
    range.smallest = std::max(range.smallest, source.smallest(slope));
  }
  return range;
}

// Makes `metric` the finest of itself and of what the metric objects of the vertices grow to at p; an empty one starts
// from the finest of those, and stays empty when no vertex has a metric. While the result could not have grown from
// each of the vertices, the slope is relaxed for another of at most `attempts` attempts. A positive `spacing` is that
// to which thin sizes grow back (tfe_metric_recover_thin_sizes); then a first attempt that fails is followed by the
// last, which is taken when it fails too.
void tfe_size_grade_metric(tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices, double slope, int attempts,
                           tfe_metric_t& metric, double spacing = 0);

// While thin sizes recover: the spacing of a vertex, 0 when it is not known.
double tfe_size_spacing_of(const tfe_mesh_t& mesh, int v);

// The spacing at p that the vertices allow under the slope; 0 when none has one.
double tfe_size_spacing_at(const tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices, double slope);

}  // namespace tfe
