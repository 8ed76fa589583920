// The wrap with which boundary recovery closes a domain that a partial recovery left open: which tetrahedra belong to
// the domain's inside, from the tetrahedra just inside and just outside the part of its boundary that is in the mesh.
#pragma once

#include "wrapping/wrap_context.h"

namespace tfe {

// A context whose seed side is the inside. Every triangle stops it, and it creates nothing. The lists must outlive it.
tfe_wrap_t tfe_wrap_context_new_corrective(const tfe_mesh_t& mesh, const tfe_intlist_t& seeds,
                                           const tfe_intlist_t& opposite);

// Classifies every live tetrahedron. With no seed, the seed side is empty.
[[nodiscard]] int tfe_wrap_run_corrective(tfe_mesh_t& mesh, tfe_wrap_t& wrap);

}  // namespace tfe
