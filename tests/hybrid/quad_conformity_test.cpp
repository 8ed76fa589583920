// The walk along the normal of a quadrangle's triangle, which bounds the height of a new apex by the free space.

#include "hybrid/quad_conformity.h"

#include <gtest/gtest.h>

#include "kernel/mesh/local_numbering.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

constexpr Lattice kLattice{.cells = 4};

// A tetrahedron of the lattice with a face on its bottom side z = 0, and that face.
std::pair<int, int> bottom_face(const tfe_mesh_t& mesh) {
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    for (int k = 0; k < 4; ++k) {
      const Triangle face = outward_face(mesh.tetras.vertices[t], k);
      if (std::ranges::all_of(face, [&](int v) { return mesh.point(v).z == 0; })) return {t, k};
    }
  }
  return {0, kNoPosition};
}

TEST(QuadConformity, TheWalkAlongANormalStopsAtTheTargetOrAtTheFirstTriangle) {
  const double top = kLattice.cells * kLattice.spacing;
  const struct {
    const char* where;
    double length;
    bool meets_triangle;
    double height;  // of the point where the walk stops, above the start
  } cases[] = {
      {"the target lies inside, past several faces", 1.5 * kLattice.spacing, false, 1.5 * kLattice.spacing},
      {"the top side is nearer than the target", 2 * top, true, top},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const TestMesh owner = make_lattice(kLattice);
    tfe_mesh_t& mesh = *owner;
    const auto [t, k] = bottom_face(mesh);
    ASSERT_NE(t, 0);
    const auto [a, b, d] = outward_face(mesh.tetras.vertices[t], k);
    const Vec3 start = (mesh.point(a) + mesh.point(b) + mesh.point(d)) / 3;

    NormalWalk walk;
    ASSERT_EQ(tfe_quadconf_walk_normal(mesh, t, k, start, {0, 0, 1}, c.length, walk), kOk);
    EXPECT_EQ(walk.met_triangle, c.meets_triangle);
    EXPECT_NEAR(distance(walk.point, start + Vec3{0, 0, c.height}), 0, 1e-9 * top);
  }
}

}  // namespace
}  // namespace tfe::test
