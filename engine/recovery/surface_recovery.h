#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Makes every boundary edge and triangle an edge or a face of the tetrahedra, which already hold the boundary's
// vertices. It fails, after one message for each entity, when some stay missing or the surface intersects itself. A
// resilient run instead splits the surface where it crosses itself, drops what stays missing and composes the domains.
[[nodiscard]] int tfe_recover_surface(tfe_mesh_t& mesh);

// Builds the arrays, lookups and measures that the recovery operators need.
[[nodiscard]] int tfe_recover_prepare_mesh(tfe_mesh_t& mesh);

// Merges duplicates and builds the further lookups that the splitting of surface entities needs.
[[nodiscard]] int tfe_recover_prepare_splitting(tfe_mesh_t& mesh);

}  // namespace tfe
