// The quadrangles of the boundary: which are capped and which go, and the walk along the normal of a quadrangle's
// triangle, which bounds the height of a new apex by the free space.

#include "hybrid/quad_conformity.h"

#include <gtest/gtest.h>

#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/local_numbering.h"
#include "kernel/mesh/surface_complexes.h"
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

// The complexes of the mesh that are pyramids.
int pyramid_count(const tfe_mesh_t& mesh) {
  int pyramids = 0;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    pyramids += !tfe_complex_is_deleted(mesh, c) && tfe_complex_type(mesh, c) == ComplexType::Pyramid ? 1 : 0;
  }
  return pyramids;
}

// The bottom of the first cell of the lattice is a quadrangle of the boundary, its two triangles split along the
// cell's diagonal; its top lies between two cells, as a quadrangle between two domains does. One that a layer
// imprinted (priority 1) is the side of a layer element: with that element gone it goes too, where a pyramid on it
// would stand for a layer that is not there, and its other side is passed over once it is gone. A quadrangle of the
// input is capped, and one in front of its element stays as it is.
TEST(QuadConformity, AQuadrangleOfTheLayersGoesWithItsElement) {
  const struct {
    const char* name;
    int priority;
    bool element_behind;  // the cell over it is a hexahedron
    bool between_cells;   // the top of the cell, with tetrahedra on both sides, and not its bottom
    bool stays;
    int pyramids;
  } cases[] = {
      {"a layer's quadrangle whose element is gone", 1, false, false, false, 0},
      {"a layer's quadrangle between two cells whose element is gone", 1, false, true, false, 0},
      {"a quadrangle of the input", 0, false, false, true, 1},
      {"a layer's quadrangle in front of its element", 1, true, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Lattice lattice{.cells = 2};
    const TestMesh owner = make_lattice(lattice);
    tfe_mesh_t& mesh = *owner;
    mesh.params.complex_enforce_face_conformity = true;
    const auto corner = [&](int bits) { return lattice.vertex(bits % 2, bits / 2 % 2, bits / 4); };
    ASSERT_EQ(tfe_complex_store_create(mesh), kOk);
    ASSERT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);

    const int z = c.between_cells ? 4 : 0;
    const std::array<int, 4> quadrangle{corner(z), corner(z + 2), corner(z + 3), corner(z + 1)};
    const auto face_of = [&](const Triangle& t) {
      const int f = tfe_mesh_find_face(mesh, t);
      return f != 0 || !c.between_cells ? f : add_triangle(mesh, t);
    };
    const std::array<int, 2> triangles{face_of({corner(z), corner(z + 3), corner(z + 1)}),
                                       face_of({corner(z), corner(z + 2), corner(z + 3)})};
    ASSERT_NE(triangles[0], 0);
    ASSERT_NE(triangles[1], 0);
    int s = 0;
    ASSERT_EQ(tfe_surface_complex_add(mesh, SurfaceComplexKind::Quadrangle, quadrangle, s), kOk);
    ASSERT_EQ(tfe_surface_complex_set_triangles(mesh, s, triangles), kOk);
    mesh.surface_complexes.groups[s].priority = c.priority;
    if (c.element_behind) {
      const std::array<int, 8> cell{corner(0), corner(1), corner(3), corner(2),
                                    corner(4), corner(5), corner(7), corner(6)};
      std::vector<int> tetras;
      for (int t = 1; t <= mesh.tetras.count; ++t) {
        if (std::ranges::all_of(mesh.tetras.vertices[t], [&](int v) { return holds(cell, v); })) tetras.push_back(t);
      }
      ASSERT_EQ(tetras.size(), 6U);
      int hexahedron = 0;
      ASSERT_EQ(tfe_complex_add(mesh, ComplexType::Hexahedron, cell, hexahedron), kOk);
      ASSERT_EQ(tfe_complex_set_tetras(mesh, hexahedron, tetras), kOk);
    }

    ASSERT_EQ(tfe_quadconf_enforce(mesh), kOk);
    EXPECT_EQ(!tfe_surface_complex_is_deleted(mesh, s), c.stays);
    EXPECT_EQ(pyramid_count(mesh), c.pyramids);
  }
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
