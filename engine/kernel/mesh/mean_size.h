// Means of the sizes or metrics of several vertices.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// The mean of the vertex metrics of any element of an anisotropic mesh. An infinite term counts as 0.
inline Tensor tfe_metric_average_element(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  Tensor mean{};
  for (const int v : vertices) {
    const Tensor& metric = mesh.vertices.tensor[v];
    for (std::size_t i = 0; i < mean.size(); ++i) mean[i] += metric[i] < kInfinity ? metric[i] : 0;
  }
  for (double& term : mean) term *= 1.0 / static_cast<double>(vertices.size());
  return mean;
}

// Gives v the mean size or metric of the sources, or a null one when there are none. Fails on a mesh without sizes.
[[nodiscard]] int tfe_mesh_vertex_metric_average(tfe_mesh_t& mesh, int v, std::span<const int> sources);

}  // namespace tfe
