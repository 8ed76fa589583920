// The local tools with which the insertion strategies clear the way for a complex. Private to the hybrid folder.
// Each works on the complex loaded in the workspace and within its colour.
#pragma once

#include "hybrid/complex_insertion.h"
#include "hybrid/conformity_options.h"

namespace tfe {

// The corners of a quadrangle (a, b, c, d) split along one diagonal: (a, b, c) and (c, d, a), then (d, a, b) and
// (b, c, d).
constexpr std::array<std::array<Triangle, 2>, 2> quadrangle_splits(const ComplexFace& q) {
  const auto [a, b, c, d] = q.ids;
  return {{{{{a, b, c}, {c, d, a}}}, {{{d, a, b}, {b, c, d}}}}};
}

Vec3 tfe_conform_centroid(const tfe_mesh_t& mesh, std::span<const int> vertices);

// Records the tetrahedra of the last match as the complex's.
[[nodiscard]] int tfe_conform_record_match(tfe_mesh_t& mesh, tfe_conform_ws_t& ws);

// Removes v by collapsing it onto its best neighbour, or onto `target`, clearing edges and moving it as needed. The
// collapses and moves take `ball_opts`.
[[nodiscard]] int tfe_conform_remove_vertex(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int v, int target, bool& done,
                                            const tfe_op_opts_t& ball_opts = kConformBall);

// Removes the edge by shell edge removal within the colour, from a tetrahedron that holds it or from 0.
[[nodiscard]] int tfe_conform_remove_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, int colour, const Edge& edge,
                                          int start_tetra, const tfe_shell_opts_t& opts, bool& removed);

// Edge removal on the edges at v, or at every vertex of the complex, under the workspace's target and skip.
[[nodiscard]] int tfe_conform_swap_around_vertex(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int v, int& removed);
[[nodiscard]] int tfe_conform_swap_around_complex(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int& removed);
[[nodiscard]] int tfe_conform_sweep(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, double target, double skip, int& removed);

// Removes the free vertices (inner armor, Steiner and provisional points) within the complex's reach.
[[nodiscard]] int tfe_conform_clear_free_vertices(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int& removed);

// Puts the complex's edges and triangles, or the four triangles of each of its quadrangles, into the modified sets.
[[nodiscard]] int tfe_conform_keep_complex_entities(tfe_mesh_t& mesh, const tfe_conform_ws_t& ws);
[[nodiscard]] int tfe_conform_keep_quad_triangles(tfe_mesh_t& mesh, const tfe_conform_ws_t& ws);

// Makes the edge (a, b) by walking along it and removing what it crosses, or by points inserted along it that are then
// collapsed onto its ends. `blocking` is a complex that stood in the way.
[[nodiscard]] int tfe_conform_walk_edge(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, const Edge& edge, int& blocking,
                                        bool& done);
[[nodiscard]] int tfe_conform_split_edge_path(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, const Edge& edge, int& blocking,
                                              bool& done);

// Makes a face of the complex present with at most one point at the complex's centroid.
[[nodiscard]] int tfe_conform_recover_face(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, const ComplexFace& face,
                                           bool& present);

// Matches, sweeping harder around the complex after each failure; records the match when found.
[[nodiscard]] int tfe_conform_match_with_swaps(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, bool& found);

// Whether the edge is an edge of some tetrahedron.
[[nodiscard]] int tfe_conform_has_edge(tfe_mesh_t& mesh, const Edge& edge, bool& present);

}  // namespace tfe
