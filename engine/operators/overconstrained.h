// A tetrahedron is over-constrained when it has several boundary faces, or an inner edge between two surface vertices:
// a solver has then no free node to work with. The vertices need not form a tetrahedron of the mesh.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// How many of the four faces are mesh triangles.
int tfe_mesh_count_tet_triangles(const tfe_mesh_t& mesh, const Tetra& tetra);

// With `check_faces`, the mesh triangles among its faces beyond the first; plus, with `check_edges`, its edges that
// join two surface vertices and are no mesh edge.
int tfe_mesh_count_edge_faces(const tfe_mesh_t& mesh, const Tetra& tetra, bool check_edges, bool check_faces);

}  // namespace tfe
