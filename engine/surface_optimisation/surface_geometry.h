// Measures of surface triangles that the surface operators and the surface optimiser share. Points are in the mesh's
// frame unless said otherwise; angles are in degrees.
#pragma once

#include <optional>

#include "kernel/geometry/metric_record.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// The angle between the unit normals of two triangles, each taken in its own vertex order: 0 across a flat,
// consistently oriented surface, 180 for a triangle folded back onto the other.
double tfe_geom_dihedral_angle(const tfe_mesh_t& mesh, const Triangle& first, const Triangle& second);

// The value stored for the unordered pair in the mesh's protected edge pairs, 0 when the pair is absent or there is no
// such set. The operators create no edge whose pair is present.
int tfe_smo_is_excluded_pair(const tfe_mesh_t& mesh, int a, int b);

// Area over (sqrt(3) / 12 x longest side x perimeter): 1 for an equilateral triangle, 0 for one without area.
double tfe_geom_triangle_quality(const Vec3& p0, const Vec3& p1, const Vec3& p2);
inline double tfe_geom_triangle_quality(const tfe_mesh_t& mesh, const Triangle& f) {
  return tfe_geom_triangle_quality(mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]));
}

// The angle at which two neighbouring triangles of a consistently oriented surface meet: 180 degrees where it is flat,
// 0 where one lies folded onto the other.
inline double tfe_geom_opening_angle(const tfe_mesh_t& mesh, int first, int second) {
  return 180.0 - tfe_geom_dihedral_angle(mesh, mesh.triangles.vertices[first], mesh.triangles.vertices[second]);
}

// The triangle beside f across its side, read from the lists of the side's first end, as the optimiser runs without the
// edge hash; 0 unless the side is an edge with exactly two triangles.
int tfe_smo_triangle_beside(const tfe_mesh_t& mesh, int f, const Edge& side);

// The ridge edges at v, those whose two triangles lie in different patches of the background: their number, and the
// far ends of the first two and, when asked, the first two edges.
int tfe_smo_ridge_edges_at(const tfe_mesh_t& mesh, int v, std::array<int, 2>& far_ends,
                           std::array<int, 2>* edges = nullptr);

// How far a ridge that runs from one far end through v to the other turns at v, in degrees: 0 where it runs straight
// on, 180 where it comes back on itself, as round the tip of a needle.
double tfe_smo_ridge_bend(const tfe_mesh_t& mesh, int v, const std::array<int, 2>& far_ends);

// How tightly a change may make two neighbouring triangles meet, once they meet more tightly than before.
enum class FoldRule {
  Strict,       // never closer than a right angle
  TiltsRidges,  // the same, but for two triangles on either side of a ridge of the input (patches of the background
                // that make a sharp fold), which may come down to 20 degrees: along a curved ridge or a thin step the
                // angle there wavers as a vertex slides along it or a needle goes
};

// Whether, with v at x, two neighbouring triangles among `triangles` (those at v) and the triangles beside them fold
// together more tightly than they do, closer than `rule` allows. Triangles that also hold `kept` are passed over: a
// collapse of v onto `kept` removes them, and joins the triangles on either side of each, which are judged against the
// sharper of the two angles they met the removed one at. v is at its place on entry and on return.
bool tfe_smo_sharpens_a_fold(tfe_mesh_t& mesh, int v, const Vec3& x, const tfe_intset_t& triangles, int kept,
                             FoldRule rule);

// The unit vector in the triangle's plane that is perpendicular to the side (p0, p1) and points toward p2's side.
Vec3 tfe_geom_edge_inplane_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2);

// Whether two triangles that share exactly one side make a sharp fold along it: they lie on the same side of that side
// (folded by 90 degrees or more), or their planes meet at more than the ridge angle (`boundary_layer_ridge_angle`).
// The angle is judged in input units. False when they share no side, or two.
bool tfe_smo_check_adjacent_pair(const tfe_mesh_t& mesh, const Triangle& first, const Triangle& second);

// The second triangle wound so that the side it shares with the first runs the other way in it, as across a
// consistently oriented surface; nothing unless they share exactly one side.
std::optional<Triangle> tfe_smo_orient_like(const Triangle& first, const Triangle& second);

// The mean of two metrics, term by term; a term that is infinite or not a number counts as 0.
Tensor tfe_metric_average(const Tensor& first, const Tensor& second);

}  // namespace tfe
