// The sources that decide, in the external wrap, which undecided tetrahedra belong to the outside (class 2) and which
// to the wrapped solid (class 3). A tetrahedron goes outside as soon as one of its sample points does.
#pragma once

#include <array>

#include "wrapping/voxel_bridge.h"
#include "wrapping/wrap_context.h"

namespace tfe {

// The barycentric weights of the 15 sample points of a tetrahedron: corners, edge midpoints, face centroids, centroid.
extern const std::array<std::array<double, 4>, 15> kTetraSamples;

// The sizes that the voxel shrink-wrap gets, in the mesh's frame, from the wrap's parameters.
VoxelSizes tfe_wrap_voxel_sizes(const tfe_mesh_t& mesh, const tfe_wrap_t& wrap);

// Classes 2 and 3 from the voxel shrink-wrap of the mesh's triangles, for every tetrahedron of class 2 or 3. kFailure
// when the envelope fails, kNoMemory when its grid would be too large.
[[nodiscard]] int tfe_wrap_classify_vsw(tfe_mesh_t& mesh, tfe_wrap_t& wrap);

}  // namespace tfe
