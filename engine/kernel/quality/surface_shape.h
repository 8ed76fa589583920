// The quality of a triangle or quadrangle, given as points or as a surface complex.
#pragma once

#include "kernel/mesh/mesh.h"
#include "kernel/quality/hybrid_shape.h"

namespace tfe {

// The inradius over the longest side, scaled to 1 for an equilateral triangle; 0 for one without area.
double tfe_quality_triangle_shape(const Vec3& a, const Vec3& b, const Vec3& c);

// Reads the weights of shape, corner angles and planarity. 1 for a rectangle when shape has no weight; at most 0 for a
// folded quadrangle.
double tfe_quality_quad_shape(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                              const QualityWeights& weights);

// The shape of the surface complex without regard to any metric; 0 for a polygon.
double tfe_surface_complex_quality(const tfe_mesh_t& mesh, int s);

}  // namespace tfe
