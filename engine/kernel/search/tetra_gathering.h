// Lists the tetrahedra around vertices and edges. Needs the neighbours and the tetrahedron stamps.
#pragma once

#include <cstdint>
#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Appends and stamps the tetrahedra around v, breadth first from `start`, which holds v. One that carries `stamp` or
// more is left out and, but for the start, not crossed.
[[nodiscard]] int tfe_locate_gather_vertex_tetras(tfe_mesh_t& mesh, int v, int start, std::uint32_t stamp,
                                                  tfe_intlist_t& list);

// Appends and stamps the tetrahedra around the edge that carry less than `stamp`, turning forward from `start`, which
// holds the edge. An open shell goes on from its other end.
[[nodiscard]] int tfe_locate_gather_edge_tetras(tfe_mesh_t& mesh, const Edge& edge, int start, std::uint32_t stamp,
                                                tfe_intlist_t& list);

// Makes `around` the given tetrahedra, followed by those reached from them that touch one of their vertices. `edges`
// and `faces` become the edges and faces among those vertices that the added tetrahedra were the first to bring, and
// that so exist outside the given ones. Draws fresh tetrahedron and vertex stamps, and fails without their arrays.
[[nodiscard]] int tfe_mesh_vertex_balls_of_tets(tfe_mesh_t& mesh, std::span<const int> tetras, tfe_pairset_t& edges,
                                                tfe_tripleset_t& faces, tfe_intlist_t& around);

}  // namespace tfe
