// After its thin parts have moved away, a domain may have fallen apart. Each face-connected part becomes a domain of
// its own, with the tag of the domain it came from. The seeds map each domain to one of its tetrahedra, 0 for a domain
// left without any.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// The part found first keeps the domain; the others get new records that name it as their child. `domains` grows by
// the number of parts. A failure keeps the parts split before.
[[nodiscard]] int tfe_ideal_split_domain(tfe_mesh_t& mesh, int domain, int& domains, tfe_intmap_t& seeds);

// The exterior keeps the parts round the start cube; every pocket that no longer reaches it becomes a domain with a
// new tag, to be meshed.
[[nodiscard]] int tfe_ideal_split_external_domain(tfe_mesh_t& mesh, tfe_intmap_t& seeds);

}  // namespace tfe
