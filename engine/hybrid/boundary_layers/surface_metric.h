// The metric of the surface vertices that carry boundary layers, set before the volume vertices are placed: the height
// of the first layer across the surface, and about the length of the surface edges along it.
#pragma once

#include "kernel/containers/tuple_set.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// Gives every surface vertex whose closed fan carries a first-layer height the metric of that height along its normal.
// Vertices on the border of the layered surface, and corners when the layers may branch, are bounded by their
// neighbours' metrics. Does nothing without layer constraints or in an isotropic mesh.
[[nodiscard]] int tfe_bl_compute_surface_metrics(tfe_mesh_t& mesh);

// The directions along the surface at vertex v of its fan, and the size along them: the shortest fan edge at v, and the
// fan edge nearest to the tangent plane. `normal` comes back of unit length, orthogonal to both.
struct SurfaceAxes {
  Vec3 first;
  Vec3 second;
  double size = 0;
};
SurfaceAxes tfe_bl_metric_from_heights(const tfe_mesh_t& mesh, const tfe_tripleset_t& fan, int v, Vec3& normal);

}  // namespace tfe
