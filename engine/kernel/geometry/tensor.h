// Metrics as six bare values: building them, and measuring with them.
#pragma once

#include "kernel/geometry/metric_record.h"

namespace tfe {

// Stands for a missing bound: the size along a direction that a metric leaves free, or the weight of a size of 0.
constexpr double kUnbounded = 1e30;

constexpr double inverse_or_unbounded(double x) { return x > 0 ? 1 / x : kUnbounded; }

constexpr Vec3 tensor_times(const Tensor& m, const Vec3& v) {
  return {m[0] * v.x + m[1] * v.y + m[3] * v.z, m[1] * v.x + m[2] * v.y + m[4] * v.z,
          m[3] * v.x + m[4] * v.y + m[5] * v.z};
}

// e M e: the squared length of e in the metric. Rounding can make it negative.
constexpr double squared_metric_length(const Tensor& m, const Vec3& e) {
  return m[0] * e.x * e.x + 2 * m[1] * e.x * e.y + m[2] * e.y * e.y + 2 * m[3] * e.x * e.z + 2 * m[4] * e.y * e.z +
         m[5] * e.z * e.z;
}

constexpr double tensor_determinant(const Tensor& m) {
  return m[2] * (m[0] * m[5] - m[3] * m[3]) - m[0] * m[4] * m[4] - m[1] * m[1] * m[5] + 2 * m[1] * m[3] * m[4];
}

// The sum of weight x d d^T over three directions.
constexpr Tensor tensor_from_weights(const std::array<Vec3, 3>& directions, const std::array<double, 3>& weights) {
  Tensor m{};
  for (int k = 0; k < 3; ++k) {
    const Vec3& d = directions[k];
    const Vec3 weighted = weights[k] * d;
    m[0] += weighted.x * d.x;
    m[1] += weighted.x * d.y;
    m[2] += weighted.y * d.y;
    m[3] += weighted.x * d.z;
    m[4] += weighted.y * d.z;
    m[5] += weighted.z * d.z;
  }
  return m;
}

// Whether the values hold no metric.
constexpr bool tfe_metric_is_null(const Tensor& m) { return m[0] + m[2] + m[5] <= 0; }

constexpr Tensor tfe_metric_tensor_isotropic(double size) {
  const double weight = inverse_or_unbounded(square(size));
  return {weight, 0, weight, 0, 0, weight};
}

// The metric with these squared sizes along these unit directions.
constexpr Tensor tfe_metric_from_directions_sq(const std::array<Vec3, 3>& directions,
                                               const std::array<double, 3>& squared_sizes) {
  return tensor_from_weights(directions,
                             {inverse_or_unbounded(squared_sizes[0]), inverse_or_unbounded(squared_sizes[1]),
                              inverse_or_unbounded(squared_sizes[2])});
}

constexpr Tensor tfe_metric_from_directions(const std::array<Vec3, 3>& directions, const std::array<double, 3>& sizes) {
  return tfe_metric_from_directions_sq(directions, {square(sizes[0]), square(sizes[1]), square(sizes[2])});
}

// 1 / (v M v), or kUnbounded: for a unit v, the squared size along it.
constexpr double tfe_metric_length_factor(const Vec3& v, const Tensor& m) {
  return inverse_or_unbounded(squared_metric_length(m, v));
}

// The same from the directions and sizes.
constexpr double tfe_metric_length_factor_dirs(const Vec3& v, const std::array<Vec3, 3>& directions,
                                               const std::array<double, 3>& sizes) {
  double sum = 0;
  for (int k = 0; k < 3; ++k) sum += square(sizes[k] <= 0 ? kUnbounded : dot(directions[k], v) / sizes[k]);
  return inverse_or_unbounded(sum);
}

// The square of twice the triangle's area in the metric.
constexpr double tfe_geom_triangle_sq_double_area_metric(const Vec3& a, const Vec3& b, const Vec3& c, const Tensor& m) {
  const Vec3 u = b - a;
  const Vec3 v = c - a;
  return squared_metric_length(m, v) * squared_metric_length(m, u) - square(dot(u, tensor_times(m, v)));
}

}  // namespace tfe
