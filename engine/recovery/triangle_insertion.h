#pragma once

#include "recovery/state.h"

namespace tfe {

// Covers a missing triangle, whose sides are in the mesh, with a patch of faces in its plane, and collapses the
// vertices inside the patch. In the intersection pass the patch may instead replace the triangle, which then counts as
// present. The second form is for runs that enforce the numerical resolution.
[[nodiscard]] int tfe_triins_insert(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params,
                                    tfe_recovery_t& state, bool& present);
[[nodiscard]] int tfe_triins_insert_numres(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params,
                                           tfe_recovery_t& state, bool& present);

}  // namespace tfe
