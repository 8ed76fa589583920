// Keeping the end vertices of a crack front on the outer surface of the body while they move: a goal is replaced by
// its projection onto the outer triangle around the vertex that the move heads into, or onto the triangle that a walk
// across the outer surface reaches.
#pragma once

#include "kernel/mesh/mesh.h"
#include "morphing/front_records.h"

namespace tfe {

// Whether the direction leaves the plane of the triangle at v by less than about 20 degrees, and its projection onto
// that plane points into the triangle's corner at v.
bool tfe_morph_heads_into_corner(const tfe_mesh_t& mesh, int v, int f, const Vec3& direction);

// Writes the slid goal. kFailure when the goal lies within 1e-8 of the vertex, or no outer triangle surrounds it.
[[nodiscard]] int tfe_morph_check_move(tfe_mesh_t& mesh, const MorphEnds& ends, int v, const Vec3& goal, Vec3& slid);

// The orthogonal projection of the point onto the triangle's plane, whether it falls inside the triangle, and else the
// outer triangle across the side beyond which it falls (0 for none). kFailure for a triangle that the locator cannot
// place the projection against.
[[nodiscard]] int tfe_morph_project_on_triangle(const tfe_mesh_t& mesh, const MorphEnds& ends, const Vec3& point,
                                                int triangle, Vec3& projection, bool& inside, int& next);

// Where p lies against the triangle (a, b, c), its plane assumed: 1 inside, within the tolerance of a corner or for a
// degenerate triangle; -1, -2 or -3 beyond the side opposite a, b or c.
int tfe_morph_point_near_triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p, double tolerance);

}  // namespace tfe
