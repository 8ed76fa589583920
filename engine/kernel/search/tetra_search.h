// Finds the tetrahedra that hold an edge or a triangle, in the ball of its first vertex; 0 stands for none. With
// `global`, a search that finds that ball open goes on through the whole mesh.
//
// Each draws a fresh tetrahedron stamp and empties mesh.scratch, and fails without the stamps, the neighbours or the
// vertices' tetrahedra.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

[[nodiscard]] int tfe_mesh_find_tetra_of_edge(tfe_mesh_t& mesh, const Edge& edge, bool global, int& tetra);
[[nodiscard]] int tfe_mesh_find_tetra_of_triangle(tfe_mesh_t& mesh, const Triangle& face, bool global, int& tetra);

// The search of tfe_mesh_find_tetra_of_edge without `global`, which also lists in `read` the tetrahedra that it read,
// from the incident tetrahedron of edge[0] on; `read` is empty when there was no search. The search finds the same
// again while that tetrahedron is still the incident one, edge[1] still has one, and each tetrahedron read still has
// the corners and neighbours that it had.
[[nodiscard]] int tfe_mesh_find_tetra_of_edge_reading(tfe_mesh_t& mesh, const Edge& edge, int& tetra,
                                                      tfe_intlist_t& read);

// Whether one of the tetrahedra round an edge also holds `apex`, starting from `tetra`, which holds the edge. With the
// tetrahedron of the edge from tfe_mesh_find_tetra_of_edge, this tells what tfe_mesh_find_tetra_of_triangle without
// `global` tells of (edge[0], edge[1], apex), by turning round the edge in place of searching the whole ball.
bool tfe_mesh_edge_fan_holds(const tfe_mesh_t& mesh, int tetra, const Edge& edge, int apex);

// The tetrahedron that the triangle's normal points into, and the one behind it.
[[nodiscard]] int tfe_mesh_triangle_tetras(tfe_mesh_t& mesh, const Triangle& face, bool global, int& positive,
                                           int& negative);

// The same, with each rotation of the triangle starting the local search from another of its vertices until one finds a
// tetrahedron; `global` adds a search of the whole mesh when none of them does.
[[nodiscard]] int tfe_mesh_triangle_tetras_from_corners(tfe_mesh_t& mesh, const Triangle& face, bool global,
                                                        int& positive, int& negative);

// The tetrahedron on the one side of the triangle that has one, searched from its corners; 0 when both sides have one
// or neither has.
[[nodiscard]] int tfe_mesh_triangle_single_tet(tfe_mesh_t& mesh, const Triangle& face, bool global, int& tetra);

// The tetrahedron that the triangle's normal points into.
[[nodiscard]] int tfe_mesh_triangle_tetra_on_side(tfe_mesh_t& mesh, const Triangle& face, bool global, int& tetra);

}  // namespace tfe
