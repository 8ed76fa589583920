// The quality of a tetrahedron given as four points. `volume` is their tfe_geom_orient3d, which callers have at hand.
#pragma once

#include "kernel/quality/quality_terms.h"

namespace tfe {

// 2 sqrt(6): the longest edge of a regular tetrahedron over its inradius.
constexpr double kRegularAspectRatio = 4.898979485566356;

inline std::array<Vec3, 6> edge_vectors(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  return {b - a, c - b, a - c, d - a, d - b, d - c};
}

inline double longest_edge_length(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  return std::sqrt(std::max(std::max(std::max(squared_distance(a, b), squared_distance(b, c)),
                                     std::max(squared_distance(c, a), squared_distance(a, d))),
                            std::max(squared_distance(b, d), squared_distance(c, d))));
}

inline double doubled_surface_area(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  return tfe_geom_triangle_double_area(b, d, c) + tfe_geom_triangle_double_area(a, c, d) +
         tfe_geom_triangle_double_area(a, d, b) + tfe_geom_triangle_double_area(a, b, c);
}

// The inradius over the longest edge, scaled to 1 for a regular tetrahedron.
inline double tfe_quality_tetra_shape_measure(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                                              double volume) {
  const double extent = doubled_surface_area(a, b, c, d) * longest_edge_length(a, b, c, d);
  return extent == 0 ? 0 : clamp_quality(kRegularAspectRatio * volume / extent);
}

// The same, measured in a metric.
double tfe_quality_tetra_shape_measure_metric(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                                              const Tensor& metric, double volume);

// The same, lowered as the shortest edge strays from `size` or the longest exceeds twice it. A size of 0 has no effect.
double tfe_quality_tetra_shape_measure_sized(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, double size,
                                             double volume);

// Whether no edge, height or gap between opposite edges is as small as the resolution.
bool tfe_quality_tetra_check_resolution(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, double volume,
                                        double resolution);

double tetra_dihedral_term(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
double tetra_corner_angle_term(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);

// The weighted product of the terms; `metric` is read only when the weights need it. Always inlined, so that constant
// weights leave nothing of the terms they skip.
[[gnu::always_inline]] inline double tfe_quality_mixed_kernel(const Vec3& a, const Vec3& b, const Vec3& c,
                                                              const Vec3& d, const Tensor& metric, double volume,
                                                              const QualityWeights& weights) {
  constexpr double kRegularScale = 20.784609690826528;  // 12 sqrt(3)
  EdgeSums sums;
#pragma GCC unroll 6
  for (const Vec3& edge : edge_vectors(a, b, c, d)) sums.add(edge, metric, weights);

  double quality = 1;
  if (weights.metric_shape != 0) {
    const double cubed = sums.squared_metric * positive_root(sums.squared_metric);
    if (cubed <= 0) return 0;
    quality *=
        weighted(positive_root(tensor_determinant(metric)) * kRegularScale * volume / cubed, weights.metric_shape);
  }
  if (weights.shape != 0) {
    const double cubed = sums.squared * positive_root(sums.squared);
    if (cubed <= 0) return 0;
    quality *= weighted(kRegularScale * volume / cubed, weights.shape);
  }
  if (weights.edge_length != 0) quality *= weighted(1 - sums.misfit / 6, weights.edge_length);
  if (weights.corner_angle != 0) quality *= weighted(tetra_corner_angle_term(a, b, c, d), weights.corner_angle);
  if (weights.dihedral != 0) quality *= weighted(tetra_dihedral_term(a, b, c, d), weights.dihedral);

  if (!weights.sees_inversion() && volume <= 0 && quality > 0) quality = -quality;
  return clamp_quality(quality);
}

}  // namespace tfe
