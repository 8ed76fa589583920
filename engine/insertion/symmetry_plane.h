// The side of a created box that lies on a symmetry plane, made to conform with the half model that the plane cuts.
// The box's triangles are already faces of the start mesh. Lattices of points go into that side, then the model's
// vertices and edges that lie in the plane, by the surface-mesh operators; last, the part of the side that the model's
// cut encloses is deleted, so that the model's surface and what is left of the box bound one closed domain.
#pragma once

#include <span>

#include "kernel/containers/list.h"
#include "kernel/containers/tuple_set.h"
#include "kernel/mesh/mesh.h"
#include "surface_optimisation/surface_operations.h"

namespace tfe {

// The whole job, for a mesh with `create_cfd_box` and a symmetry side; kOk without either. kFailure when the plane
// vertices or edges cannot all be brought in. Vertices and triangles are compacted afterwards.
[[nodiscard]] int tfe_box_insert_on_symmetry_plane(tfe_mesh_t& mesh);

// Puts each listed vertex that is not yet in the mesh into its nearest box triangle, or onto a side of it, then swaps
// box edges that are not plane edges while that improves the triangles. Drops the vertices that went in from the list
// and tells how many did not. Needs the surface connectivity with its incidence lists.
[[nodiscard]] int tfe_box_insert_vertices(tfe_mesh_t& mesh, tfe_smo_t& smo, tfe_intlist_t& vertices,
                                          const tfe_pairset_t& plane_edges, int& remaining);

// Delaunay insertion of each vertex, from no hint; a vertex already in the mesh gets its star rebuilt.
[[nodiscard]] int tfe_box_insert_points(tfe_mesh_t& mesh, std::span<const int> vertices);

// Makes the plane edges edges of the tetrahedra, by split and collapse of the box triangles round their ends and by
// swaps, and tells how many are still missing (an edge listed twice counts twice).
[[nodiscard]] int tfe_box_insert_edges(tfe_mesh_t& mesh, tfe_smo_t& smo, const tfe_pairset_t& plane_edges,
                                       int& missing);

// Deletes the part of the box side that the model's cut covers: the box triangles that are not reached from the box's
// corners, where crossing an edge of three or more triangles (a seam with the model) goes from outside the model to
// inside or back. Their surface vertices that no triangle holds any more become internal armor.
[[nodiscard]] int tfe_box_remove_internal(tfe_mesh_t& mesh);

}  // namespace tfe
