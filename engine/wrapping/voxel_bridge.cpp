/*
 * Passes the wrap's calls on to the voxel_wrap library and turns its results into plain integers.
 * An envelope is created, given its triangles and run, and only then asked for the state of
 * points.
 */
#include "wrapping/voxel_bridge.h"

#include <voxel_wrap/shrink_wrap.h>

namespace tfe {

// Defined here because deleting needs the complete class, which the header only declares.
void VoxelWrapDeleter::operator()(tfe_vsw_t* wrap) const { std::default_delete<tfe_vsw_t>()(wrap); }

VoxelWrap tfe_vsw_new(const VoxelSizes& sizes) {
  // The pointer changes owner to take on VoxelWrapDeleter; a null one stays null.
  return VoxelWrap(voxel_wrap::ShrinkWrap::create({.voxel = sizes.voxel,
                                                   .hole = sizes.hole,
                                                   .penetration = sizes.penetration,
                                                   .minimum_penetration = sizes.minimum_penetration,
                                                   .gap = sizes.gap})
                       .release());
}

int tfe_vsw_add_triangles(tfe_vsw_t& wrap, std::span<const double> coordinates) {
  return wrap.add_triangles(coordinates);
}

int tfe_vsw_run(tfe_vsw_t& wrap) {
  switch (wrap.run()) {
    case voxel_wrap::RunStatus::Ok:
      return 0;
    case voxel_wrap::RunStatus::TooLarge:
      return kVoxelGridTooLarge;
    case voxel_wrap::RunStatus::NoMemory:
      // Falls out to 1, which stays distinct from kVoxelGridTooLarge.
      break;
  }
  return 1;
}

int tfe_vsw_voxel_state(const tfe_vsw_t& wrap, const Vec3& point) {
  const double xyz[3] = {point.x, point.y, point.z};
  // The envelope numbers its states from 0 for the outside; the wrap from 1.
  return static_cast<int>(wrap.state(xyz)) + 1;
}

}  // namespace tfe
