// Keeps the missing entities of a recovery in step with the mesh.
#pragma once

#include "recovery/state.h"

namespace tfe {

// Lists them anew from the mesh.
[[nodiscard]] int tfe_recover_collect_missing(tfe_mesh_t& mesh, tfe_missing_set_t& missing);

// Compacts the vertices when that is worthwhile, and renumbers those that the state holds.
[[nodiscard]] int tfe_recover_compact_vertices(tfe_mesh_t& mesh, tfe_recovery_t& state);

// The same for tetrahedra and vertices. The second form does it at every period-th item of a loop but the first.
[[nodiscard]] int tfe_recover_compact(tfe_mesh_t& mesh, tfe_recovery_t& state);
[[nodiscard]] int tfe_recover_compact_periodically(tfe_mesh_t& mesh, tfe_recovery_t& state, int item, int period);

// The share of the surface's area that is missing; 1 for a surface without area.
double tfe_recover_missing_area_ratio(const tfe_mesh_t& mesh, const tfe_recovery_t& state);

// Gives `to` the flags, the background link and the tag of `from`.
[[nodiscard]] int tfe_recover_copy_edge_attributes(tfe_mesh_t& mesh, int from, int to);

// Makes `ends` an edge with the attributes of `whole`. One that exists already gets the tags of both.
[[nodiscard]] int tfe_recover_add_edge_piece(tfe_mesh_t& mesh, int whole, const Edge& ends);

// Splits a boundary edge at v. The edge stays, linked to v, beside its two halves, and its triangles become missing.
[[nodiscard]] int tfe_recover_split_missing_edge(tfe_mesh_t& mesh, int edge, int v, tfe_recovery_t& state);

// Flags as intersecting each missing triangle with a side that is.
void tfe_recover_mark_intersecting_triangles(tfe_mesh_t& mesh, const tfe_recovery_t& state);

// Deletes a triangle that was inserted as pieces.
void tfe_recover_mark_triangle_recovered(tfe_mesh_t& mesh, tfe_recovery_t& state, int triangle);

// Deletes a triangle that bounds no domain, with the sides that only it had; a corner left without edges becomes a
// Steiner vertex. Needs the edge-to-triangle and vertex-to-edge lists.
void tfe_recover_mark_triangle_composed(tfe_mesh_t& mesh, tfe_recovery_t& state, int triangle);

// Makes the edges and triangles missing that an insertion in collect mode has removed.
[[nodiscard]] int tfe_recover_restore_missing(tfe_recovery_t& state, const tfe_insert_ws_t& ws);

}  // namespace tfe
