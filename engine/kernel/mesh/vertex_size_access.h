// Reading the size of a vertex as one value, or as six in an anisotropic mesh.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// The tensor of a vertex of an anisotropic mesh, first refreshed from its metric record when the mesh has those.
const Tensor& tfe_mesh_vertex_tensor(tfe_mesh_t& mesh, int v);

// The size or the refreshed tensor, in the mesh's frame. Good until the vertices grow.
inline std::span<const double> tfe_mesh_vertex_size_ptr(tfe_mesh_t& mesh, int v) {
  if (mesh.params.is_anisotropic()) return tfe_mesh_vertex_tensor(mesh, v);
  return {&mesh.vertices.size[v], 1};
}

// Writes the size, or the six stored terms, in input units at the start of `out`.
void tfe_mesh_vertex_size_scaled(const tfe_mesh_t& mesh, int v, std::span<double> out);

}  // namespace tfe
