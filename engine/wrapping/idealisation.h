// Idealisation: the thin parts of volume domains, thinner than idealisation_tolerance between two boundary triangles
// that face each other, join the domains beyond them. The triangles are rebuilt round what moved, and each domain that
// this cuts apart becomes one domain per part, every part with the tag of the domain it came from.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Treats every domain once, from the smallest volume to the largest, the exterior too unless
// idealisation_process_external_domain is off. Needs the domains of the tetrahedra. Edges and triangles are compacted
// afterwards, so their ids change. The first failure is returned once the mesh is tidied; the domains treated before
// keep their changes.
[[nodiscard]] int tfe_ideal_run(tfe_mesh_t& mesh);

}  // namespace tfe
