/*
 * Casts a vertical ray from the bottom of a small lattice and checks where the walk ends. A search
 * over the tetrahedra supplies the start face, and each case then varies the ray's length or the
 * rule for passing triangles.
 */
#include "wrapping/ray_walk.h"

#include <gtest/gtest.h>

#include "kernel/mesh/tetra_links.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

bool passes_every_triangle(const tfe_mesh_t&, int) { return true; }

// The first face of a tetrahedron of the bottom z = 0 that carries a triangle, and the tetrahedron.
std::pair<int, int> bottom_face(tfe_mesh_t& mesh) {
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    for (int face = 0; face < 4; ++face) {
      if (tfe_mesh_tetra_face_id(mesh, t, face) == 0) continue;
      const Triangle f = inward_face(mesh.tetras.vertices[t], face);
      // Testing all three corners rules out side faces, which can touch z = 0 with only one or
      // two.
      if (mesh.point(f[0]).z == 0 && mesh.point(f[1]).z == 0 && mesh.point(f[2]).z == 0) return {t, face};
    }
  }
  // Tetrahedron ids start at 1, so 0 tells the caller that no such face exists.
  return {0, 0};
}

TEST(RayWalk, StopsAtTheFacingTriangleWithinItsLength) {
  constexpr double kSide = 2000;  // a lattice of 2 x 2 x 2 cells of 1000
  const struct {
    const char* name;
    double length;
    RayWalkOptions options;
    bool hit;
  } cases[] = {
      {"across", 1.5 * kSide, {}, true},
      {"short", 0.5 * kSide, {}, false},
      {"through every triangle", 1.5 * kSide, {.passes = passes_every_triangle}, false},
  };
  for (const auto& c : cases) {
    TestMesh owner = make_lattice();
    tfe_mesh_t& mesh = *owner;
    const auto [start, face] = bottom_face(mesh);
    ASSERT_NE(start, 0);
    const Vec3 origin{700, 300, 0};
    RayHit hit;
    tfe_intlist_t crossed;
    ASSERT_EQ(tfe_walk_ray(mesh, start, face, origin, {0, 0, 1}, c.length, c.options, hit, &crossed), kOk) << c.name;
    EXPECT_EQ(hit.found(), c.hit) << c.name;
    // The crossed list is checked on a miss too: it must begin with the start tetrahedron.
    ASSERT_FALSE(crossed.empty()) << c.name;
    EXPECT_EQ(crossed.front(), start) << c.name;
    if (!c.hit) continue;
    // The ray runs along +z, so -1 means the normal reported for the top points straight back at
    // it.
    EXPECT_DOUBLE_EQ(hit.cosine, -1) << c.name;
    EXPECT_DOUBLE_EQ(hit.point.z, kSide) << c.name;
    EXPECT_EQ(crossed.back(), hit.tetra) << c.name;
    EXPECT_NE(tfe_mesh_tetra_face_id(mesh, hit.tetra, hit.face), 0) << c.name;
  }
}

}  // namespace
}  // namespace tfe::test
