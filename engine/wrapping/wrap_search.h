// The search of the exact wrap: iterations over the vertices of the wrapped surface that flip groups of tetrahedra,
// release gap tetrahedra and split creases, committing improvements and perturbing out of local minima. Its length is
// bounded by its steps alone; it does not poll the interrupt.
#pragma once

#include "wrapping/exact_wrap.h"

namespace tfe {

// Runs the three steps. The committed classes hold the result.
[[nodiscard]] int tfe_wrap_optimize_surface(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact);

// Stamps vertices of the list for the next iteration: one at a random position, each other with probability p; they
// move to the head. Returns how many.
int tfe_wrap_random_pick(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, double p);

// Splits the edge of the built shell at its midpoint when the wrapped surface folds there by at least the angle of
// wrap_smooth_surface_angle.
[[nodiscard]] int tfe_wrap_exact_smooth(tfe_mesh_t& mesh, tfe_wrap_exact_t& exact, tfe_shell_t& shell, bool& done);

// The iterations of a step; effort is wrap_optimisation_effort. Large efforts are clamped.
int tfe_wrap_step_iterations(int step, double effort);

}  // namespace tfe
