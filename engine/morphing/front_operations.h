// The small operations with which the crack front is moved and freed: surface collapses and splits named by their
// vertices, the triangles and the folds around a vertex, and volume vertices pushed along.
//
// Every call of a surface operation resets the context first and sets the tolerance 1e-8. "Tags kept" turns on the
// refusal of an edge between two triangle tags.
#pragma once

#include "kernel/constraints/morphing_specification.h"
#include "morphing/front_records.h"
#include "morphing/vertex_edges.h"
#include "surface_optimisation/surface_operations.h"

namespace tfe {

// The cosine of the angle at a between a->b and a->c; kFailure, and 0, when b or c lies within 1e-8 of a.
[[nodiscard]] int tfe_morph_face_check(const tfe_mesh_t& mesh, int a, int b, int c, double& cosine);

// The two corners of the triangle other than v, in stored order; false when v is not on it exactly once.
bool tfe_morph_corners_besides(const Triangle& f, int v, Edge& corners);

// Appends the triangles on v's edges, each once, under a fresh triangle stamp.
[[nodiscard]] int tfe_morph_collect_vertex_triangles(tfe_mesh_t& mesh, int v, tfe_intlist_t& triangles);

// Whether some edge of v carries more than two triangles.
bool tfe_morph_on_nonmanifold_edge(const tfe_mesh_t& mesh, int v);

// Whether the edge carries a crack-front tag of the specification.
bool tfe_morph_is_front_edge(const tfe_mesh_t& mesh, const MorphingSpecification& specification, int e);

// Resets the context for one operator call: tolerance 1e-8, the dihedral limit (0 for none), and tags kept when asked.
void tfe_morph_prepare_operator(tfe_smo_t& smo, double max_dihedral_angle, bool keep_tags);

// Collapses (removed, kept), removing the first, tags kept. With an end record, an edge from a non-manifold edge to a
// vertex that is neither, or back, is left unless the kept vertex is an end. `new_id` is the kept vertex when done.
[[nodiscard]] int tfe_morph_collapse_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphEnds* ends, int removed,
                                          int kept, double max_dihedral_angle, bool& done, int& new_id);

// Splits (p, q) at the point with a new surface vertex, dihedral limit 15 degrees; the new vertex takes the size
// (1 - ratio) size(p) + ratio size(q). `new_vertex` is the vertex made for the split, 0 only when none could be made;
// when no tetrahedron holds the edge (kOk) or the split is refused (kFailure) it stays in the mesh without elements,
// until the pass drops what no tetrahedron holds.
[[nodiscard]] int tfe_morph_split_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, const Edge& edge, const Vec3& point,
                                       double ratio, int& new_vertex);

// Moves the volume vertex u by the displacement, or by 0.9, 0.8, ... 0.1 of it, at the first position that keeps its
// ball valid.
[[nodiscard]] int tfe_morph_try_displacement(tfe_mesh_t& mesh, int u, const Vec3& displacement, bool& moved);

// Swaps, or collapses into v when the swap is refused, the longest edge of v that folds its two triangles by more than
// the angle (degrees), as often as v has edges.
[[nodiscard]] int tfe_morph_swap_for_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphEnds* ends, int v,
                                            double angle, bool& done);

// Splits each edge of v that is no front edge a third of the way from v.
[[nodiscard]] int tfe_morph_split_edges_around(tfe_mesh_t& mesh, tfe_smo_t& smo, int v, bool& split);

}  // namespace tfe
