// The background tessellation: a frozen copy of the surface mesh with its decomposition into patches, feature curves
// and corners, and search trees over the copy (kernel/mesh/mesh.h holds the record). The final smoothing of the
// surface optimiser projects moved vertices back onto it.
//
// A patch is grown across edges with two triangles of the same tag that make no sharp fold; a curve is a connected
// chain of edges with the same patches on their sides; a corner is a vertex where curve edges of different curves meet.
// While it exists, every mesh vertex, edge and triangle names its corner, curve or patch in `background_link`; those
// made later have none.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Builds the topology and the copy. Releases a previous background first; after a failure, what was made stays for
// tfe_so_background_free.
[[nodiscard]] int tfe_so_background_build(tfe_mesh_t& mesh);

// Builds the three trees over the copy's vertices, edges and triangles.
[[nodiscard]] int tfe_so_background_octrees(tfe_mesh_t& mesh);

// Releases the copy, its topology, its trees and the links of the mesh's entities.
void tfe_so_background_free(tfe_mesh_t& mesh);

// The two ends of a run of the optimiser's stages over the surface as it stands: the copy and its trees are made, with
// their counts and the time taken reported, and released again.
[[nodiscard]] int tfe_so_background_create(tfe_mesh_t& mesh);
void tfe_so_background_release(tfe_mesh_t& mesh);

inline bool tfe_so_has_background(const tfe_mesh_t& mesh) { return mesh.vertices.background_link.exists(); }

// The length of the diagonal of the copy's bounding box, in the mesh's frame; 0 without a copy.
double tfe_so_background_diagonal(const tfe_mesh_t& mesh);

}  // namespace tfe
