// The sources that decide, in the external wrap, which undecided tetrahedra belong to the outside (class 2) and which
// to the wrapped solid (class 3). A tetrahedron goes outside as soon as one of its sample points does.
#pragma once

#include <array>

#include "wrapping/voxel_bridge.h"
#include "wrapping/wrap_context.h"

namespace tfe {

// The barycentric weights of the 15 sample points of a tetrahedron: corners, edge midpoints, face centroids, centroid.
extern const std::array<std::array<double, 4>, 15> kTetraSamples;

// Classes 2 and 3 from the input wrapped surface, for every tetrahedron of class 2 or 3: outside when a sample point
// lies in a cell of a grid over the input box that the outside reaches without meeting a triangle of that surface or of
// the mesh. The grid's cells are as fine as the voxels of the shrink-wrap, at most 1000 per axis. kNoMemory when the
// grid cannot be made.
[[nodiscard]] int tfe_wrap_classify_from_surface(tfe_mesh_t& mesh, tfe_wrap_t& wrap);

// Keeps class 2 only on the tetrahedra that the anchors reach through class 2 without crossing an input triangle; the
// others become class 3.
[[nodiscard]] int tfe_wrap_flood_from_class1(tfe_mesh_t& mesh, tfe_wrap_t& wrap);

// The sizes that the voxel shrink-wrap gets, in the mesh's frame, from the wrap's parameters.
VoxelSizes tfe_wrap_voxel_sizes(const tfe_mesh_t& mesh, const tfe_wrap_t& wrap);

// Classes 2 and 3 from the voxel shrink-wrap of the mesh's triangles, for every tetrahedron of class 2 or 3. kFailure
// when the envelope fails, kNoMemory when its grid would be too large.
[[nodiscard]] int tfe_wrap_classify_vsw(tfe_mesh_t& mesh, tfe_wrap_t& wrap);

}  // namespace tfe
