// The builders of the actions, run once for the whole surface from the topology records, the wires, the tags without
// layers and the heights of the first layer. Each appends to bl.actions and enters its actions in their map.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

struct tfe_bl_t;

// A prism on each side of every triangle that has a height on either side and belongs to no surface complex.
[[nodiscard]] int tfe_bl_actions_extrusion_prism(const tfe_mesh_t& mesh, tfe_bl_t& bl);

// A hexahedron on each side of every surface complex of two triangles, whatever their heights.
[[nodiscard]] int tfe_bl_actions_extrusion_hexa(const tfe_mesh_t& mesh, tfe_bl_t& bl);

// Where a ridge separates a layered triangle from an unlayered one whose tag carries no layer anywhere, and the two
// face each other across the side, the layer draws a quadrangle on the unlayered one. One action per edge and
// unlayered triangle.
[[nodiscard]] int tfe_bl_actions_imprint_quad(const tfe_mesh_t& mesh, tfe_bl_t& bl);

// Where a side's layered border turns away from a ridge that runs on between two unlayered surfaces, the extrusion of
// the vertex is drawn along that ridge. One action per ridge edge.
[[nodiscard]] int tfe_bl_actions_imprint_edge(const tfe_mesh_t& mesh, tfe_bl_t& bl);

}  // namespace tfe
