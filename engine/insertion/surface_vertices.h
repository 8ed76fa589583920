#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Inserts the free surface and input vertices into the start mesh, under options that relax from pass to pass. Edges
// and triangles are left to boundary recovery. Vertices that stay outside are merged into their neighbours in a
// resilient run and reported in any other, where one that is indispensable gives kFailure. Compacts the tetrahedra.
[[nodiscard]] int tfe_insert_surface_vertices(tfe_mesh_t& mesh);

}  // namespace tfe
