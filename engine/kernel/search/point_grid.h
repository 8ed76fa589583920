#pragma once

#include "kernel/mesh/mesh.h"
#include "kernel/search/box_grid.h"

namespace tfe {

// What the items of a point grid are the ids of.
enum class GridItems { MeshVertices, BackgroundVertices, BackgroundEdges, BackgroundTriangles };

// A grid whose items are placed by the coordinates of a mesh or of its background tessellation. It is filled and
// queried through BoxGrid: insert(id), remove(id), for_each_in_box, nearest_point.
struct tfe_pointgrid_t : BoxGrid {};

// An empty grid over the box, in the mesh's frame. The mesh must outlive it. Null when memory runs out.
Owned<tfe_pointgrid_t> tfe_pointgrid_new(const tfe_mesh_t& mesh, const Box& box, const GridSettings& settings,
                                         GridItems items = GridItems::MeshVertices);

}  // namespace tfe
