#pragma once

#include "kernel/geometry/vec3.h"

namespace tfe {

// How surely the segment pq crosses the triangle abc: 1 through its interior, 0 for a clear miss, and in between when
// it grazes a side or ends in the triangle's plane. The points are in the mesh's frame.
double tfe_geom_segment_cross_triangle(const Vec3& p, const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c);

}  // namespace tfe
