// Questions to the host. Arguments and results are in the mesh's frame; the host sees input units.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Whether the host gives sizes at any point, and not just at the input vertices.
inline bool tfe_size_has_host_function(const tfe_mesh_t& mesh) { return static_cast<bool>(mesh.params.size_function); }

// The host's size or metric at p, unclamped; 0 or empty when it has no opinion or fails. They need a host function and
// return its status.
[[nodiscard]] int tfe_size_ask_host(const tfe_mesh_t& mesh, const Vec3& p, double& size);
[[nodiscard]] int tfe_size_ask_host(const tfe_mesh_t& mesh, const Vec3& p, tfe_metric_t& metric);

// Whether the mesh's vertex filter, if it has one, refuses a vertex at p with this size (one value or six).
bool tfe_size_candidate_rejected(const tfe_mesh_t& mesh, const Vec3& p, std::span<const double> values);

}  // namespace tfe
