// Looks again for thin parts once idealisation is done, with the rays of the search, and counts the tetrahedra that
// still lie between facing triangles closer than the tolerance. It changes nothing but the connectivity that it
// builds and the face cache that it fills.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// `total` is minus the number of such tetrahedra, 0 when there are none. Tolerance in the mesh frame.
[[nodiscard]] int tfe_ideal_check(tfe_mesh_t& mesh, double tolerance, int& total);

}  // namespace tfe
