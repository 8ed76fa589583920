// The wrap's view of the voxel shrink-wrap: which points lie outside a shrink-wrapped envelope of the triangles.
#pragma once

#include <memory>
#include <span>

#include "kernel/geometry/vec3.h"

namespace voxel_wrap {
class ShrinkWrap;
}

namespace tfe {

// The state of a point as the wrap reads it: only kVoxelOutside matters, every other value means not outside.
constexpr int kVoxelOutside = 1;

// The envelope refused a grid of more voxels than it allows.
constexpr int kVoxelGridTooLarge = 2;

struct VoxelSizes {
  double voxel;
  double hole;
  double penetration;
  double minimum_penetration;
  double gap;
};

using tfe_vsw_t = voxel_wrap::ShrinkWrap;
struct VoxelWrapDeleter {
  void operator()(tfe_vsw_t* wrap) const;
};
using VoxelWrap = std::unique_ptr<tfe_vsw_t, VoxelWrapDeleter>;

// Null for unusable sizes or when memory runs out. Lengths in the mesh's frame.
VoxelWrap tfe_vsw_new(const VoxelSizes& sizes);

// Copies the triangles, nine coordinates each. Non-zero when memory runs out.
[[nodiscard]] int tfe_vsw_add_triangles(tfe_vsw_t& wrap, std::span<const double> coordinates);

// 0, kVoxelGridTooLarge, or another non-zero value for a failure.
[[nodiscard]] int tfe_vsw_run(tfe_vsw_t& wrap);

// Constant time; valid after a successful run.
int tfe_vsw_voxel_state(const tfe_vsw_t& wrap, const Vec3& point);

}  // namespace tfe
