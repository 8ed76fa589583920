// Before the points of a layer go in, the extrusion directions are corrected so that its elements come out usable:
// smoothed per action, then repaired where an element would leave the domain, come out poor, or be inverted.
#pragma once

#include "hybrid/boundary_layers/layer_context.h"

namespace tfe {

// On layer 1 the imprint_quad extrusions are laid into the plane of the unlayered surface; then, with a layer
// constraint and boundary_layer_smoothing, every valid action smooths its own directions.
struct SmoothingCounts {
  int tried = 0;
  int smoothed = 0;
};
[[nodiscard]] int tfe_bl_smooth_actions(const tfe_mesh_t& mesh, tfe_bl_t& bl, SmoothingCounts& counts);

// With a layer constraint and boundary_layer_smoothing: stops the actions that would grow out of the domain on layer
// 1, re-aims the extrusions of poor prisms and hexahedra, and splits predicted-inverted hexahedra into two prisms on
// layer 1. Then counts the actions whose predicted shape is bad (below 0.5) or inverted, whatever the settings.
struct RepairCounts {
  int outside = 0;
  int split = 0;
  int bad = 0;
  int inverted = 0;
  int examined = 0;
};
[[nodiscard]] int tfe_bl_repair_actions(tfe_mesh_t& mesh, tfe_bl_t& bl, RepairCounts& counts);

}  // namespace tfe
