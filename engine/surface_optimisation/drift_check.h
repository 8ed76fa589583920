// A debugging aid of the optimiser: after each surface operation, how far the vertices it placed lie from the input
// surface (the background tessellation) and how sharp the surface around them has become. It runs only at verbose
// 10 or more while a background exists, and only reports: it changes nothing.
#pragma once

#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {

// Whether the check runs.
bool tfe_so_drift_checked(const tfe_mesh_t& mesh);

// The smallest dihedral angle, in degrees (180 flat, 0 folded), between two neighbouring surface triangles that touch
// the vertices; 180 when the check does not run.
double tfe_so_sharpest_near(const tfe_mesh_t& mesh, std::initializer_list<int> vertices);

// Reports the vertex when it lies farther than a thousandth of the input's diagonal from the input, or when the surface
// around it has become sharper than both `sharpest_before` and 20 degrees. The report precedes the pass's line.
void tfe_so_check_drift(const tfe_mesh_t& mesh, tfe_so_t& so, const char* operation, int v, double sharpest_before);

}  // namespace tfe
