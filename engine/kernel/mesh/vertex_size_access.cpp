/*
 * Gives a vertex's size in mesh or input units. A tensor read in the mesh's frame is first
 * recomputed from the metric record and stored; the scaled reading converts what is stored,
 * without refreshing it.
 */
#include "kernel/mesh/vertex_size_access.h"

#include <algorithm>

#include "kernel/geometry/metric.h"

namespace tfe {

const Tensor& tfe_mesh_vertex_tensor(tfe_mesh_t& mesh, int v) {
  VertexStore& vertices = mesh.vertices;
  if (vertices.metric.exists()) vertices.tensor[v] = tfe_metric_get_tensor(vertices.metric[v]);
  return vertices.tensor[v];
}

void tfe_mesh_vertex_size_scaled(const tfe_mesh_t& mesh, int v, std::span<double> out) {
  assert(std::ssize(out) >= mesh.params.metric_width());
  if (mesh.params.is_anisotropic()) {
    std::ranges::copy(mesh.frame.to_input(mesh.vertices.tensor[v]), out.begin());
  } else {
    // At scale 0.1, a stored size of 0.5 reads as 5.
    out[0] = mesh.vertices.size[v] / mesh.frame.scale;
  }
}

}  // namespace tfe
