// Small geometric routines on boundary triangles that the surface operators and the boundary layers share.
#pragma once

#include "kernel/geometry/vec3.h"
#include "kernel/mesh/local_numbering.h"

namespace tfe {

// The unit vector in the plane of (p0, p1, p2) that is perpendicular to the edge (p0, p1) and points to p2's side.
Vec3 tfe_geom_edge_inplane_normal(const Vec3& p0, const Vec3& p1, const Vec3& p2);

// When the two triangles share exactly one edge, writes the second so that the edge runs the other way in it than in
// the first, and returns 1: the second as it is when it already does, else with its last two vertices exchanged.
// Otherwise writes {0, 0, 0} and returns 0.
int tfe_smo_orient_like(const Triangle& first, const Triangle& second, Triangle& oriented);

}  // namespace tfe
