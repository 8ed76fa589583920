// Scaffolding for the layers: before the first layer, an armor point in front of every base triangle keeps the
// tetrahedra there from spanning the layers to come; before each layer, the armor points are re-starred and the
// Steiner and provisional points left by earlier steps collapsed or smoothed.
#pragma once

#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/boundary_layers/layer_work.h"

namespace tfe {

// Places the armor points of layer 1, five longest edges in front of each base triangle. `count` is the number
// committed; a point whose cavity would reach a surface triangle within that distance stays out.
[[nodiscard]] int tfe_bl_insert_armor(tfe_mesh_t& mesh, const tfe_bl_t& bl, tfe_bl_work_t& work, int& count);

struct ArmorCleanup {
  int armor = 0;    // armor points visited
  int restar = 0;   // of those, re-inserted into their own star
  int steiner = 0;  // Steiner points visited
  int temp = 0;     // provisional points visited
  int collapse = 0;
};
[[nodiscard]] int tfe_bl_optimise_armor(tfe_mesh_t& mesh, tfe_bl_work_t& work, ArmorCleanup& counts);

}  // namespace tfe
