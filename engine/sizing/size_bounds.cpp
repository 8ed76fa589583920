/*
 * Clamps a metric along its principal axes and tells which points are exempt from the upper
 * limits. Callers negate tfe_vertex_is_unsizable into `apply_upper`, so a vertex outside the model
 * keeps the lower bound and is spared the upper one.
 */
#include "sizing/size_bounds.h"

#include "kernel/geometry/metric.h"
#include "kernel/search/voxel_grid.h"

namespace tfe {

void tfe_metric_clamp(const tfe_mesh_t& mesh, tfe_metric_t& metric, double lo, double hi, bool apply_upper) {
  const MeshParameters& params = mesh.params;
  auto [directions, sizes] = tfe_metric_get_directions_sizes(metric);

  const double smallest = std::max({params.min_size, lo, 0.0});
  for (double& size : sizes) size = std::max(size, smallest);

  if (apply_upper) {
    const double largest = std::min(params.max_size, hi);
    for (double& size : sizes) size = std::min(size, largest > 0 ? largest : kUnbounded);
    // sizes[0] is already clamped here and sets the cap for the other two: sizes 1, 2 and 10 under
    // a ratio of 3 become 1, 2 and 3.
    if (params.anisotropic_ratio > 0) {
      // Below 1 the ratio would shrink the metric at every clamp, and the filling would never end.
      const double longest = std::max(params.anisotropic_ratio, 1.0) * sizes[0];
      sizes[1] = std::min(sizes[1], longest);
      sizes[2] = std::min(sizes[2], longest);
    }
  }
  if (sizes != metric.sizes) tfe_metric_set_axes(metric, directions, sizes);
}

// The grid is looked up in the input frame, so p has to be converted first.
bool tfe_size_is_exterior(const tfe_mesh_t& mesh, const Vec3& p) {
  return mesh.voxel_grid && tfe_voxgrid_is_exterior(*mesh.voxel_grid, mesh.frame.to_input(p));
}

bool tfe_vertex_is_unsizable(const tfe_mesh_t& mesh, int v) {
  const VertexKind kind = mesh.vertices.kind(v);
  return kind == VertexKind::CubeCorner || kind == VertexKind::OuterArmor || !mesh.input_box.contains(mesh.point(v)) ||
         tfe_size_is_exterior(mesh, mesh.point(v));
}

}  // namespace tfe
