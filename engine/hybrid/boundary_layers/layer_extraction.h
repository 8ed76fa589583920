// Three steps that tie the actions to their extrusions and turn them into elements, layer after layer.
#pragma once

#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/boundary_layers/layer_work.h"

namespace tfe {

// Binds each slot of every action to the extrusion that supplies its point, and lists the action with it. A slot
// whose vertex has no record, or whose side has no extrusion, stays empty and leaves its action invalid.
[[nodiscard]] int tfe_bl_selecter(const tfe_mesh_t& mesh, tfe_bl_t& bl);

// Starts a layer: the tops of the last one become the bottoms, and what the last layer marked goes. A prism keeps its
// last located tetrahedron when it still carries the frozen colour.
void tfe_bl_layer_reset(const tfe_mesh_t& mesh, tfe_bl_t& bl, int frozen_colour);

// Tests each action whose points are all in and, when it passes, flags it extracted and makes its complex or surface
// complex, with the layer as priority; every other action stops for good, and withdraws the extracted ones next to it.
[[nodiscard]] int tfe_bl_extract(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work);

}  // namespace tfe
