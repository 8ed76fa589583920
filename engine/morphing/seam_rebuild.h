// Cutting the mesh open again along a sealed seam, and opening the lips.
#pragma once

#include "kernel/mesh/parameters.h"
#include "morphing/seam_crack.h"

namespace tfe {

// Moves a vertex towards a point in the mesh's frame when the mesh allows it, and tells whether it did. The opening
// moves the lips through it; a morphing pass hands in the guarded surface move of seam_relaxation.h.
using SeamVertexMove = Callback<int (*)(tfe_mesh_t& mesh, int vertex, const Vec3& target, bool& moved, void* data)>;

// Rebuilds the lips of a Closed seam from the tags: cleans the front, gives every seam vertex off the front a copy,
// moves the tetrahedra of one side onto the copies and cuts them from the other side, adds the second lip with the
// surf2 tag, re-points that side's boundary triangles and tagged edges, rebuilds the connectivity and opens the crack.
// Needs the volume connectivity and what the tetrahedron searches need; leaves the mesh without hashes or incidence
// lists. kFailure for a wrong state or an inconsistent seam; after a failure the mesh may be partly split.
[[nodiscard]] int tfe_seam_build(tfe_mesh_t& mesh, tfe_seam_crack_t& seam, const SeamVertexMove& move);

// Moves the side-1 vertices off the front along their mean normal, into their own side, and their copies the other
// way: each by 1.5 proximity tolerances on the first opening, which stores the gap, and by half the stored gap later.
// Leaves the lips closed, with status kOk, when a seam triangle has no tetrahedron. Needs the volume connectivity.
[[nodiscard]] int tfe_seam_open(tfe_mesh_t& mesh, tfe_seam_crack_t& seam, const tfe_intset_t& split_vertices,
                                const SeamVertexMove& move);

}  // namespace tfe
