// Delaunay insertion: find the cavity of a vertex, then replace the cavity by the vertex's star.
//
// The mesh needs its neighbours, a tetrahedron for each vertex, both stamp arrays and installed measures; the caches
// are used when they exist. A refusal returns kOk with `ok` false, leaves the mesh as it was, and may give a reason in
// ws.status.
#pragma once

#include "operators/insertion_workspace.h"
#include "operators/operation_options.h"

namespace tfe {

// Finds a cavity for ws.vertex that is star-shaped from it, is bounded by a sphere and respects the options. It starts
// from the tetrahedra that hold the point or, for a vertex of the mesh, from its ball. Changes only stamps and caches.
[[nodiscard]] int tfe_insert_find_cavity(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, const tfe_op_opts_t& opts, bool& ok);

// The same for a cavity that must hold the forced tetrahedra. `forced` must not be a list of the workspace.
[[nodiscard]] int tfe_insert_find_cavity_forced(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, std::span<const int> forced,
                                                const tfe_op_opts_t& opts, bool& ok);

// The same, searched from a start tetrahedron, as the surface operators and their repair call it. The failures that
// ws.record_failures lists are (tetrahedron, face) with the face counted from 0, as everywhere in this kernel. A colour
// other than 0 is only found on a mesh with the tetrahedron marks: without them every seed is refused, so a caller that
// passes a colour allocates the marks first.
[[nodiscard]] inline int tfe_insert_cavity_kernel(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, int start_tet,
                                                  std::span<const int> initial, const tfe_op_opts_t& opts, bool& ok) {
  ws.start_tet = start_tet;
  return tfe_insert_find_cavity_forced(mesh, ws, initial, opts, ok);
}

// Replaces the cavity just accepted by the star of the vertex, listed in ws.new_tets. Since the search, the mesh must
// not have changed and no stamp must have been drawn. A swallowed vertex is left without a tetrahedron.
[[nodiscard]] int tfe_insert_commit(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, bool& ok);

// The search, and the commit when it succeeds.
[[nodiscard]] int tfe_insert_point_commit(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, const tfe_op_opts_t& opts, bool& ok);
[[nodiscard]] int tfe_insert_point_commit_forced(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, std::span<const int> forced,
                                                 const tfe_op_opts_t& opts, bool& ok);

}  // namespace tfe
