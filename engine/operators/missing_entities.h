// Which boundary edges and triangles no tetrahedron holds, and the reports on them.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Appends their ids in increasing order. An entity that repeats a vertex, has a twin that is present, or is an edge
// that recovery has split is not missing. Needs the edge and face hashes.
[[nodiscard]] int tfe_recover_list_missing(tfe_mesh_t& mesh, tfe_intlist_t& edges, tfe_intlist_t& faces);

// Sends one error for each, with its vertices.
[[nodiscard]] int tfe_recover_report_missing_messages(tfe_mesh_t& mesh);

// With the `debug` parameter, tells how many there are, if any.
void tfe_recover_debug_report_missing(tfe_mesh_t& mesh);

// Tells how often each local operator was tried and succeeded, when the mesh is at least this verbose.
void tfe_recover_print_op_counts(tfe_mesh_t& mesh, int verbosity);

}  // namespace tfe
