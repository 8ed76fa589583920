// The sizes that the input suggests by the spacing of its own vertices, and the host's in their place. The pending
// points get theirs in input units, the vertices of the mesh in its frame. The run's bounds must be set.
#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

// Give every pending point its weight, and a size or a metric. The references must be plain point numbers.
[[nodiscard]] int tfe_import_remaining_weights_iso(tfe_subdomain_t& subdomain);
[[nodiscard]] int tfe_import_remaining_weights_aniso(tfe_subdomain_t& subdomain);

// Give a scalar size, and a size or a metric, to the vertices of the mesh that have none. Off the surface a size comes
// from the tetrahedra, while a metric stays null.
[[nodiscard]] int tfe_import_surface_weights_iso(tfe_subdomain_t& subdomain);
[[nodiscard]] int tfe_import_surface_weights_aniso(tfe_subdomain_t& subdomain);

}  // namespace tfe
