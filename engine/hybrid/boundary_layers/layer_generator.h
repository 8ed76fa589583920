// The boundary-layer generator: layers of prisms, and of hexahedra over quadrangles, grown from the boundary triangles
// that carry layer heights, one layer at a time until a layer extracts nothing.
#pragma once

#include "hybrid/boundary_layers/layer_work.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// Grows the layers into the tetrahedra of the free colour and leaves the mesh with its new vertices, its prism and
// hexahedron complexes and its quadrangle surface complexes, all stores compacted, in surface connectivity. The
// tetrahedra of the frozen colour are never taken; `transient_colour` is not used. Needs the neighbours, the
// vertices' tetrahedra, both stamps, the tetrahedron marks, the metric objects and the insertion octree. Polls the
// interrupt once per layer and per insertion pass.
[[nodiscard]] int tfe_bl_insert_layers(tfe_mesh_t& mesh, int free_colour, int transient_colour, int frozen_colour);

// The same with the options of the point insertions given, for those who need to compare them.
[[nodiscard]] int tfe_bl_insert_layers_with(tfe_mesh_t& mesh, int free_colour, int frozen_colour,
                                            const tfe_op_opts_t& point_insertion);

}  // namespace tfe
