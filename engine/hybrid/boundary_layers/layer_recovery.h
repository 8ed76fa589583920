// The elements of a layer made of mesh entities: its quadrangles of triangles, its prisms and hexahedra of tetrahedra.
// And the colours that keep the layer's insertions off what must stay.
#pragma once

#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/boundary_layers/layer_work.h"

namespace tfe {

// Paints every live tetrahedron with the free colour, or the frozen one when it is excluded or in a complex.
void tfe_bl_color_tets(tfe_mesh_t& mesh, int free_colour, int frozen_colour);

// Inserts the surface complexes, then the complexes, of the current layer, and again those of the layer before that
// its insertions may have disturbed; each stage runs again while a pass inserts at least 5 % of what it tries.
[[nodiscard]] int tfe_bl_recover(tfe_mesh_t& mesh, const tfe_bl_t& bl, tfe_bl_work_t& work);

// Optimises the unlayered surfaces on which the layers drew quadrangles, keeping their vertices on the surface as the
// layers left it.
[[nodiscard]] int tfe_bl_finalise_imprint(tfe_mesh_t& mesh, const tfe_bl_t& bl);

}  // namespace tfe
