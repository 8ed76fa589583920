#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// The law that sizes obey somewhere in the mesh, in its frame. A bound of 0 is not set.
struct SizeBounds {
  double slope = 0;  // growth of the size per unit of distance
  double min = 0;
  double max = 0;

  // The upper bound comes last, and holds only inside the model.
  double clamp(double size, bool apply_upper) const {
    if (min > 0 && size < min) size = min;
    if (apply_upper && max > 0 && size > max) size = max;
    return size;
  }
};

// The law of the run, where no domain has its own.
inline SizeBounds tfe_size_global_bounds(const tfe_mesh_t& mesh) {
  return {.slope = mesh.params.log_gradation, .min = mesh.params.min_size, .max = mesh.params.max_size};
}

// Whether the gradation also holds where the host gives sizes.
inline bool tfe_size_gradation_enforced(const tfe_mesh_t& mesh) {
  return mesh.params.gradation > 0 && mesh.params.gradation_mode == GradationMode::Always;
}

// The next slope to try when the sizes around a point cannot all be met under this one.
constexpr double tfe_size_relaxed_slope(double slope) {
  constexpr double kGrowth = 1.1;
  constexpr double kFirstSlope = 0.0001;
  return slope > 0 ? kGrowth * slope : kFirstSlope;
}

// Raises the principal sizes to `lo` and the mesh's minimum size. With `apply_upper`, also lowers them to `hi`, the
// mesh's maximum size and the anisotropic ratio. A metric within the bounds keeps its tensor.
void tfe_metric_clamp(const tfe_mesh_t& mesh, tfe_metric_t& metric, double lo, double hi, bool apply_upper);

// Whether a point of the mesh's frame lies in an exterior cell of the voxel grid, when there is such a grid.
bool tfe_size_is_exterior(const tfe_mesh_t& mesh, const Vec3& p);

// Whether the vertex lies outside the region in which sizes are bounded from above and smoothed.
bool tfe_vertex_is_unsizable(const tfe_mesh_t& mesh, int v);

}  // namespace tfe
