/*
 * Averages the sizes or metrics of the source vertices term by term and stores the result on one
 * vertex.
 */
#include "kernel/mesh/mean_size.h"

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/vertex_size_access.h"

namespace tfe {

int tfe_mesh_vertex_metric_average(tfe_mesh_t& mesh, int v, std::span<const int> sources) {
  if (!mesh.vertices.size.exists() && !mesh.vertices.tensor.exists()) return kFailure;

  Tensor mean{};
  for (const int source : sources) {
    const std::span<const double> values = tfe_mesh_vertex_size_ptr(mesh, source);
    for (std::size_t i = 0; i < values.size(); ++i) mean[i] += values[i] / static_cast<double>(sources.size());
  }
  // Written only after the loop, so v may be among its own sources.
  tfe_mesh_set_vertex_size(mesh, v, mean);
  return kOk;
}

}  // namespace tfe
