// Lengths in the size field, where a segment of the wanted size has length 1. A size is one value in an isotropic mesh
// and six in an anisotropic one.
#pragma once

#include <span>

#include "kernel/geometry/tensor.h"
#include "kernel/mesh/mesh.h"
#include "sizing/host_sizes.h"

namespace tfe {

// The lengths in the size field that an edge may have and still comply: 1 / (1.01 sqrt 2) and 1.01 sqrt 2.
constexpr double kShortestComplyingEdge = 0.7001057239470767;
constexpr double kLongestComplyingEdge = 1.4283556979968262;

constexpr Tensor to_tensor(std::span<const double> values) {
  return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

// The length of a vector in one metric; 0 when the metric gives it no positive length.
inline double tfe_metric_vector_length(const Vec3& v, const Tensor& m) {
  return positive_root(squared_metric_length(m, v));
}

// The squared length of a segment in the mean of two metrics, whose infinite terms count as 0. Never negative.
inline double tfe_metric_mean_length2(const Vec3& p1, const Vec3& p2, const Tensor& m1, const Tensor& m2) {
  const auto bounded = [](double term) { return term < kInfinity ? term : 0; };
  Tensor mean;
  for (std::size_t i = 0; i < mean.size(); ++i) mean[i] = (bounded(m1[i]) + bounded(m2[i])) / 2;
  return std::max(0.0, squared_metric_length(mean, p2 - p1));
}

// The length of a segment whose size grows linearly from h1 to h2. A size that does not grow counts as h1 all along,
// so the result depends on the direction.
inline double tfe_size_linear_length(double euclidean_length, double h1, double h2) {
  constexpr double kLeastGrowth = 1e-6;
  if (h2 - h1 > kLeastGrowth) {
    const double length = euclidean_length * (std::log(h2) - std::log(h1)) / (h2 - h1);
    return length > 0 ? length : euclidean_length / (h1 != 0 ? h1 : h2);
  }
  return h1 == 0 ? 0 : euclidean_length / h1;
}

// The length by sampling the host's size function along the segment. A failure of the host is returned, and leaves
// `length` as it was.
[[nodiscard]] int tfe_size_edge_length_adaptive(const tfe_mesh_t& mesh, const Vec3& p1, std::span<const double> s1,
                                                const Vec3& p2, std::span<const double> s2, double& length);

// The length from the sizes at the two ends alone: with a host function, what sampling starts from.
inline double tfe_size_edge_length_from_ends(const tfe_mesh_t& mesh, const Vec3& p1, std::span<const double> s1,
                                             const Vec3& p2, std::span<const double> s2) {
  const bool sampled = tfe_size_has_host_function(mesh);
  if (s1.size() == 1) {
    if (!sampled) return tfe_size_linear_length(distance(p1, p2), s1[0], s2[0]);
    return s1[0] > 0 && s2[0] > 0 ? distance(p1, p2) * (1 / s1[0] + 1 / s2[0]) / 2 : 0;
  }
  const Tensor m1 = to_tensor(s1);
  const Tensor m2 = to_tensor(s2);
  if (sampled) return std::sqrt(tfe_metric_mean_length2(p1, p2, m1, m2));
  return (tfe_metric_vector_length(p2 - p1, m1) + tfe_metric_vector_length(p2 - p1, m2)) / 2;
}

// The length of the segment from p1, of size s1, to p2, of size s2. It fails only when the host's size function does,
// and then leaves `length` as it was.
[[nodiscard]] inline int tfe_size_edge_length(const tfe_mesh_t& mesh, const Vec3& p1, std::span<const double> s1,
                                              const Vec3& p2, std::span<const double> s2, double& length) {
  if (tfe_size_has_host_function(mesh)) return tfe_size_edge_length_adaptive(mesh, p1, s1, p2, s2, length);
  length = tfe_size_edge_length_from_ends(mesh, p1, s1, p2, s2);
  return kOk;
}

}  // namespace tfe
