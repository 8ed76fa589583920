// Operations on tfe_metric_t. Whatever needs the axes decomposes the metric once, and so takes it as non-const. An
// output may be one of the inputs.
#pragma once

#include "kernel/geometry/eigen.h"
#include "kernel/geometry/tensor.h"

namespace tfe {

struct MetricAxes {
  std::array<Vec3, 3> directions;
  std::array<double, 3> sizes;  // increasing
};

inline void tfe_metric_reset(tfe_metric_t& m) { m = {}; }

inline void tfe_metric_set_tensor(tfe_metric_t& m, const Tensor& tensor) {
  m.tensor = tensor;
  m.has_tensor = true;
  m.has_axes = false;
}

// Stores the unit directions with their sizes, by increasing size; equal sizes keep their order.
void tfe_metric_set_axes(tfe_metric_t& m, std::array<Vec3, 3> directions, std::array<double, 3> sizes);

inline void tfe_metric_set_isotropic(tfe_metric_t& m, double size) {
  tfe_metric_set_axes(m, kUnitAxes, {size, size, size});
}

inline const Tensor& tfe_metric_get_tensor(tfe_metric_t& m) {
  if (!m.has_tensor) {
    m.tensor = tfe_metric_from_directions(m.directions, m.sizes);
    m.has_tensor = true;
  }
  return m.tensor;
}

// Makes the directions and sizes current. Where the tensor is not positive the size is kUnbounded.
void tfe_metric_decompose(tfe_metric_t& m);

inline MetricAxes tfe_metric_get_directions_sizes(tfe_metric_t& m) {
  tfe_metric_decompose(m);
  return {m.directions, m.sizes};
}

inline double tfe_metric_min_size(tfe_metric_t& m) {
  tfe_metric_decompose(m);
  return m.sizes[0];
}

inline double tfe_metric_max_size(tfe_metric_t& m) {
  tfe_metric_decompose(m);
  return m.sizes[2];
}

// Whether the object holds no metric, or a null one.
inline bool tfe_metric_is_empty(const tfe_metric_t& m) {
  if (m.has_tensor) return tfe_metric_is_null(m.tensor);
  return !m.has_axes || m.sizes[0] + m.sizes[1] + m.sizes[2] <= 0;
}

// Whether the sizes differ by at most this length.
inline bool tfe_metric_is_isotropic(tfe_metric_t& m, double tolerance) {
  return tfe_metric_max_size(m) - tfe_metric_min_size(m) <= tolerance;
}

// The squared size along the unit vector v.
inline double tfe_metric_squared_size_along(const tfe_metric_t& m, const Vec3& v) {
  return m.has_axes ? tfe_metric_length_factor_dirs(v, m.directions, m.sizes) : tfe_metric_length_factor(v, m.tensor);
}

inline double tfe_metric_size_along(const tfe_metric_t& m, const Vec3& v) {
  return positive_root(tfe_metric_squared_size_along(m, v));
}

// Whether a is nowhere coarser than b along its own axes.
bool tfe_metric_is_finer(tfe_metric_t& a, const tfe_metric_t& b);

// Keeps the directions of b and takes along each the smaller of the two sizes.
void tfe_metric_intersect(tfe_metric_t& a, tfe_metric_t& b, tfe_metric_t& out);

// The coarsest metric that is at least as fine as both in every direction, by simultaneous reduction.
void tfe_metric_intersect_simultaneous(tfe_metric_t& a, tfe_metric_t& b, tfe_metric_t& out);

// The ways in which a metric grows from its point over `edge`. They keep its directions, and no size falls below 0.

// Every size grows by distance x factor.
void tfe_metric_propagate_all_directions(tfe_metric_t& source, const Vec3& edge, double distance, double factor,
                                         tfe_metric_t& out);

// Every size grows by factor x the extent of the edge along its direction.
void tfe_metric_propagate_in_direction(tfe_metric_t& source, const Vec3& edge, double distance, double factor,
                                       tfe_metric_t& out);

// The smallest size grows by distance x factor and lifts those it passes. A negative growth shrinks all three.
void tfe_metric_grow_sizes(tfe_metric_t& source, const Vec3& edge, double distance, double factor, tfe_metric_t& out);

// After `source` has grown over `distance` into `out` by one of the ways above: its sizes below `spacing` grow as fast
// as the distance, up to the spacing, so that a thin size reaches no farther from its point than a few times itself,
// while the sizes that the spacing bounds keep their gradation. With a negative factor, the way back, they shrink as
// fast.
void tfe_metric_recover_thin_sizes(tfe_metric_t& source, double distance, double factor, double spacing,
                                   tfe_metric_t& out);

// The parts of that recovery, for a caller that grows one source many times along the same axes: whether it does
// anything, the sizes of a metric along directions, and the recovery from the sizes of the source along the axes of a
// decomposed `out`.
constexpr bool tfe_metric_recovers_thin_sizes(double distance, double factor, double spacing) {
  return !(factor == 0 || distance <= 0 || spacing <= 0);
}
std::array<double, 3> tfe_metric_sizes_along(const tfe_metric_t& m, const std::array<Vec3, 3>& directions);
void tfe_metric_recover_thin_sizes_along(const std::array<double, 3>& own, double distance, double factor,
                                         double spacing, tfe_metric_t& out);

}  // namespace tfe
