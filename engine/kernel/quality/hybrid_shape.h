// The quality of a pyramid, prism or hexahedron given as points. The base comes first, counter-clockwise as seen from
// the apex or from the top, whose corners follow in the same order. `metric` is read only when the weights need it.
#pragma once

#include "kernel/quality/quality_terms.h"

namespace tfe {

double tfe_quality_pyramid_kernel(const std::array<Vec3, 5>& p, const Tensor& metric, const QualityWeights& weights);
double tfe_quality_prism_kernel(const std::array<Vec3, 6>& p, const Tensor& metric, const QualityWeights& weights);
double tfe_quality_hexa_kernel(const std::array<Vec3, 8>& p, const Tensor& metric, const QualityWeights& weights);

// The normalised mean of the unit normals at the four corners; 0 for a degenerate quadrangle.
Vec3 tfe_quality_quad_mean_normal(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);

// 1 for a rectangle, falling to 0 as a corner angle nears 0 or 180 degrees.
double tfe_quality_quad_angle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);

}  // namespace tfe
