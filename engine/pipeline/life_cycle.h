// The stages through which the driver takes a sub-domain: import, meshing, finishing, output and update.
#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

// A new sub-domain that holds the session's input mesh. The caller sets its part range. `root` is written only on
// success.
[[nodiscard]] int tfe_subdomain_create_root(Session& session, Owned<tfe_subdomain_t>& root);

// Meshes a leaf until its whole boundary is in place: inserts what is pending and runs the steps up to the recovery.
[[nodiscard]] int tfe_subdomain_final_mesh(tfe_subdomain_t& subdomain);

// Fills and optimises a meshed leaf, drops its excluded tetrahedra when the run asks for that, compacts it and brings
// it back to input units.
[[nodiscard]] int tfe_subdomain_finish(tfe_subdomain_t& subdomain);

// Entry k of the list is the input id of entity k + 1, which after the gathering is its global id; 0 for none.
[[nodiscard]] int tfe_subdomain_vertex_input_ids(const tfe_subdomain_t& subdomain, tfe_intlist_t& ids);
[[nodiscard]] int tfe_subdomain_edge_input_ids(const tfe_subdomain_t& subdomain, tfe_intlist_t& ids);
[[nodiscard]] int tfe_subdomain_triangle_input_ids(const tfe_subdomain_t& subdomain, tfe_intlist_t& ids);
[[nodiscard]] int tfe_subdomain_tet_input_ids(const tfe_subdomain_t& subdomain, tfe_intlist_t& ids);

// Rates every tetrahedron by each measure for which the run has a worst acceptable quality.
void tfe_subdomain_refresh_qualities(tfe_subdomain_t& subdomain);

// Updates a kept root: asks the host for the size of each vertex, by its global id, marks the vertices that got one,
// and runs the late steps again. A host function that fails ends the update with its status.
[[nodiscard]] int tfe_subdomain_refresh_vertex_sizes(tfe_subdomain_t& subdomain);

}  // namespace tfe
