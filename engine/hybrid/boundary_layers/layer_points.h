// The points of one layer: every vertex extrusion gets the height of the layer over its side, and the actions ask for
// the points of their extrusions. Extrusion points are new volume vertices above the bottom of each extrusion; imprint
// points are new surface vertices beside the layer, on the surface that carries none. Each goes into the tetrahedral
// mesh by Delaunay insertion restricted to the free colour.
#pragma once

#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/boundary_layers/layer_work.h"
#include "kernel/mesh/entity_hashes.h"
#include "sizing/point_size.h"

namespace tfe {

// Gives each extrusion the smallest height of the layer over the triangles of its side, and marks it mandatory where
// the layer lies within the first segment of a growth law there. kFailure when a record has no extrusion list.
[[nodiscard]] int tfe_bl_assign_layer_heights(const tfe_mesh_t& mesh, tfe_bl_t& bl);

// The insertion passes of a layer: kFirstPass takes the imprints and the extrusions, each with the tetrahedra that its
// elements will replace forced into its cavity; kRetryPass takes the extrusions again without them, and removes edges
// round the bottom to make room when a cavity is refused.
enum class PointPass { First = 0, Retry = 2 };
[[nodiscard]] int tfe_bl_insert_points_pass(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, PointPass pass);

// What the layer's points came to: each extrusion counted once by status and by flag, and the actions whose points
// are all in, by kind.
struct LayerOutcome {
  ExtrusionCounts extrusions;
  int imprint_edge = 0;
  int imprint_quad = 0;
  int extrusion_prism = 0;
  int extrusion_hexa = 0;
};
[[nodiscard]] int tfe_bl_count_actions(const tfe_mesh_t& mesh, tfe_bl_t& bl, LayerOutcome& outcome);

// The metric at p, carried from the bottom of the extrusion along its direction with the growth ratio r (a logarithm).
// Left as it is when p is the bottom.
void tfe_bl_point_metric(const tfe_mesh_t& mesh, const tfe_bl_ve_t& ve, double r, const Vec3& p, tfe_metric_t& metric);

}  // namespace tfe

namespace tfe {

// The point of an imprint_edge extrusion: walked along the wire from the bottom for the height, and split into the
// ridge edge there. Rejects the extrusion when the wire bends away from the straight height by more than 1 %.
[[nodiscard]] int tfe_bl_insert_ve_point(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, tfe_bl_ve_t& ve,
                                         const tfe_bl_wire_t& wire);

// The point of an imprint_quad extrusion: projected onto the unlayered surface, whose unit normal is given, and
// inserted into the triangle there. `layered_normal` aims the snapping.
[[nodiscard]] int tfe_bl_insert_ve_point_checked(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, tfe_bl_ve_t& ve,
                                                 const Vec3& layered_normal, const Vec3& unlayered_normal);

// Whether the vertex is live and in a tetrahedron.
inline bool tfe_bl_vertex_in_mesh(const tfe_mesh_t& mesh, int v) {
  return v >= 1 && v <= mesh.vertices.count && !mesh.vertices.is_deleted(v) && mesh.vertices.tetra[v] != 0;
}

// Whether the three vertices are surface vertices of a triangle of the mesh.
inline bool tfe_bl_is_surface_triangle(const tfe_mesh_t& mesh, const Triangle& f) {
  return std::ranges::all_of(f, [&](int v) { return mesh.vertices.is_surface(v); }) && tfe_mesh_find_face(mesh, f) != 0;
}

// Shared by the points of both kinds. The size of a point at p of the extrusion: the size field's, or for an
// extrusion that must keep its height (`carried`) the metric of its bottom carried to p.
[[nodiscard]] int tfe_bl_point_size(tfe_mesh_t& mesh, const tfe_bl_ve_t& ve, double r, const Vec3& p, bool carried,
                                    tfe_point_size_t& size);
void tfe_bl_mark_base(tfe_mesh_t& mesh, int base);
double tfe_bl_growth_ratio(const tfe_bl_ve_t& ve);
[[nodiscard]] int tfe_bl_ve_snap(tfe_mesh_t& mesh, tfe_bl_work_t& work, tfe_bl_ve_t& ve, const Vec3& aim);
// Stops the extrusion for this layer; `reason` is None when no layer is asked here.
void tfe_bl_reject(tfe_bl_ve_t& ve, LayerStop reason);

// Takes the vertex out of the way: collapsed onto a neighbour, or freed of its edges one by one until it collapses or
// nothing more can go; the balls and shells keep to the colour, 0 for any. The vertex is flagged deleted when it goes.
[[nodiscard]] int tfe_bl_clear_close_vertex(tfe_mesh_t& mesh, tfe_bl_work_t& work, int w, int colour);

}  // namespace tfe
