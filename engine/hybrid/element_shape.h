// Measures of the hybrid elements and quadrangles that the conformity code and the boundary layers build. Points are
// in the mesh's frame. The composite qualities and the quadrangle normal are the kernel's (kernel/quality/): this adds
// what judges an element before it exists, and a few lookups that those builders need. The local edge of a tetrahedron
// and the surface triangle on its face are the kernel's too (tfe_mesh_tetra_local_edge, tfe_mesh_tetra_face_id).
//
// Vertex orders: a hexahedron has its quadrangle p0 p1 p2 p3, then p4 p5 p6 p7 with p(i + 4) joined to p(i); a prism
// its triangle p0 p1 p2, then p3 p4 p5; a pyramid its base p0 p1 p2 p3, counter-clockwise seen from its apex p4.
#pragma once

#include <array>
#include <span>

#include "kernel/mesh/mesh.h"
#include "kernel/quality/hybrid_shape.h"

namespace tfe {

using Quadrangle = std::array<Vec3, 4>;

// The composite quality in [-1, 1]. `metric` may be null unless the weights need one.
double tfe_geom_hexa_quality(const std::array<Vec3, 8>& p, const Tensor* metric, const QualityWeights& weights);
double tfe_geom_prism_quality(const std::array<Vec3, 6>& p, const Tensor* metric, const QualityWeights& weights);
double tfe_geom_pyramid_quality(const std::array<Vec3, 5>& p, const Tensor* metric, const QualityWeights& weights);

// The pyramid shape alone, which decides where an apex may stand: positive for a pyramid that is not inverted.
inline double tfe_geom_pyramid_shape(const Quadrangle& base, const Vec3& apex) {
  return tfe_geom_pyramid_quality({base[0], base[1], base[2], base[3], apex}, nullptr, {.shape = 1});
}

// How good a pyramid this quadrangle could carry. The trial apex stands over its centroid at the largest squared side
// length (not the length) times the unnormalised mean of its corner normals, so the measure is not scale-free: callers
// compare quadrangles of one mesh. Reads the weights of shape and planarity, and corner_angle as the exponent of the
// quadrangle's corner angles. Never positive for a quadrangle that is not convex.
double tfe_geom_pyramid_quality_from_quad(const Quadrangle& q, const Tensor* metric, const QualityWeights& weights);

// How much the top grows over the bottom: the larger of the ratio of their areas and of any pair of matching sides.
double tfe_geom_hexa_area_ratio(const std::array<Vec3, 8>& p);
double tfe_geom_prism_area_ratio(const std::array<Vec3, 6>& p);

// The longest edge over the shortest, 0 when the shortest has no length.
double tfe_geom_prism_edge_ratio(const std::array<Vec3, 6>& p);
double tfe_geom_quad_side_ratio(const Quadrangle& q);

// The angle between the two triangles' planes in degrees, in [0, 90].
double tfe_geom_normal_angle_deg(const std::array<Vec3, 3>& first, const std::array<Vec3, 3>& second);

// How far the tips of the unit normals, set on the centroids, lie apart, over the distance of the centroids. Below 1
// when the normals point at each other.
double tfe_geom_triangle_pair_offset(const std::array<Vec3, 3>& first, const std::array<Vec3, 3>& second);

// +1 when the triple is a rotation of the triangle, -1 when it is one of the reversed triangle, 0 otherwise.
int tfe_triangle_same_orientation(const Triangle& triangle, const Triangle& triple);

// The face of the tetrahedron (0..3) whose vertices are those of the triple in any order; kNoPosition when none is.
int tfe_tet_face_index_of_triangle(const Tetra& tetra, const Triangle& triple);

// The unit direction whose dot product with each triangle's unit normal is nearest 1, over the directions that the
// normals span; the normals are taken in input units. The zero vector for no triangles.
Vec3 tfe_bl_vertex_normal(const tfe_mesh_t& mesh, std::span<const Triangle> triangles);

}  // namespace tfe
