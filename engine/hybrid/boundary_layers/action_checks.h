// The judgements of one action: whether the element that its points made is good enough to extract, the withdrawal of
// the extracted elements next to one that is not, and the corrections of its extrusion directions before a layer.
#pragma once

#include "hybrid/boundary_layers/layer_context.h"

namespace tfe {

// Extracts the hexahedron of an action whose points are in, when it is neither inverted nor grown too much nor, away
// from a mandatory layer, badly shaped: flags it extracted and makes its hexahedron complex (with a layer constraint).
[[nodiscard]] int tfe_bl_check_hexa_extraction(tfe_mesh_t& mesh, tfe_bl_action_t& hexa, const tfe_bl_t* bl);

// The same for the quadrangle of an imprint_quad action, made a quadrangle surface complex.
[[nodiscard]] int tfe_bl_check_quad_extraction(tfe_mesh_t& mesh, tfe_bl_action_t& quad, const tfe_bl_t* bl);

// Which extracted neighbours an action that was not extracted takes with it.
enum class WithdrawalReach {
  Sides,        // those that share two of its extrusions: a side
  Corners,      // all those that share one of its extrusions
  LongestSide,  // those that share the two extrusions at the ends of its longest side (a prism's; else as Sides)
};

// For an action that was not extracted in this layer, and was not stopped before it: the extracted prisms, hexahedra
// and quadrangles within its reach lose their element and stop.
void tfe_bl_withdraw_extracted_neighbours(tfe_mesh_t& mesh, const tfe_bl_action_t& action, WithdrawalReach reach);

// Whether the base triangle of a prism action is narrower than the numerical resolution, and so counts as a segment:
// one corner lies on its longest side, and the prisms beside its two short sides meet the one beside its longest side
// across it, with no room between them.
bool tfe_bl_has_no_width(const tfe_mesh_t& mesh, const tfe_bl_action_t& action);

// Before the points of a layer go in: the prism or hexahedron across the longest side of a triangle without width and
// narrower than the layer over it is high, with the quadrangles imprinted beside it, stops for good and withdraws
// nothing. It cannot stand beside the prisms over that triangle's short sides, and the corner on its longest side
// extrudes into the room it would take: once its tetrahedra were located, the point of that corner could not go in,
// and the prisms of every triangle round the corner would fail with it.
void tfe_bl_yield_to_triangles_without_width(const tfe_mesh_t& mesh, tfe_bl_t& bl);

// Stops, on layer 1, a prism or hexahedron whose side of the surface is outside the domains (`outside`). Otherwise,
// for a poor predicted shape, aims its extrusions along the normal of its base when that improves the worst element
// round it; a predicted-inverted prism then tries blends of the old directions towards the normal.
[[nodiscard]] int tfe_bl_repair_prism_direction(tfe_mesh_t& mesh, tfe_bl_action_t& prism, const tfe_bl_t* bl,
                                                bool& outside);
[[nodiscard]] int tfe_bl_repair_hexa_direction(tfe_mesh_t& mesh, tfe_bl_action_t& hexa, const tfe_bl_t* bl,
                                               bool& outside);

// Pulls the directions of a prism's extrusions towards one another, the more the better its predicted shape; those on
// ridges stay. `changed` when any moved.
[[nodiscard]] int tfe_bl_smooth_prism_action(const tfe_mesh_t& mesh, tfe_bl_action_t& prism, const tfe_bl_t& bl,
                                             bool& changed);

// The same for the two extrusions of an imprint_quad action, ridges included.
[[nodiscard]] int tfe_bl_smooth_action_tets(const tfe_mesh_t& mesh, tfe_bl_action_t& quad, bool& changed);

}  // namespace tfe
