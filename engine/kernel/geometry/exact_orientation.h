// The sign of an orientation determinant in exact arithmetic, for judging a result rather than for choosing a step:
// the operators work with plain doubles and tolerances, and this says whether what they left is truly positive.
#pragma once

#include "kernel/geometry/vec3.h"
#include "predicates/exact_predicates.h"

namespace tfe {

// +1 when d lies strictly on the side that the normal of (a, b, c) points to, -1 on the other side, 0 when the four
// points are coplanar, each exactly for the doubles given. Coordinates must be finite and their products must neither
// overflow nor fall below the normal range.
inline int tfe_geom_exact_orientation_sign(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  return tessiva::predicates::orientation_sign(to_array(a), to_array(b), to_array(c), to_array(d));
}

}  // namespace tfe
