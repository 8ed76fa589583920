/*
 * Cuts a square inside an octahedron along the diagonal that its tetrahedra lack, and checks when
 * the flip turns it to theirs. The two triangles are registered as halves of a quadrangle, which
 * is what lets the flip treat them as a pair. An input edge on the diagonal, or a further triangle
 * attached to it, must prevent the turn.
 */
#include "recovery/quad_diagonals.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/surface_complexes.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

enum class Diagonal { Plain, InputEdge, UnderThirdTriangle };

TEST(QuadDiagonals, AQuadrangleTakesTheDiagonalOfTheTetrahedraUnlessItsOwnIsNeeded) {
  for (const Diagonal diagonal : {Diagonal::Plain, Diagonal::InputEdge, Diagonal::UnderThirdTriangle}) {
    SCOPED_TRACE(static_cast<int>(diagonal));
    // An octahedron whose tetrahedra lie round (2, 4), and the square in its middle cut along (1, 3).
    const TestMesh owner = make_mesh({{9, 0, 0}, {0, 9, 0}, {-9, 0, 0}, {0, -9, 0}, {0, 0, 9}, {0, 0, -9}},
                                     {{1, 2, 4, 5}, {2, 3, 4, 5}, {2, 1, 4, 6}, {3, 2, 4, 6}}, {.boundary = false});
    tfe_mesh_t& mesh = *owner;
    // Both halves run counterclockwise seen from +z; the normals checked at the end rely on it.
    const std::array halves{add_triangle(mesh, {1, 2, 3}), add_triangle(mesh, {1, 3, 4})};
    int quadrangle = 0;
    ASSERT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
    ASSERT_EQ(tfe_surface_complex_add(mesh, SurfaceComplexKind::Quadrangle, std::array{1, 2, 3, 4}, quadrangle), kOk);
    ASSERT_EQ(tfe_surface_complex_set_triangles(mesh, quadrangle, halves), kOk);
    if (diagonal == Diagonal::InputEdge) mesh.edges.set(add_edge(mesh, {1, 3}), EdgeFlag::Input);
    if (diagonal == Diagonal::UnderThirdTriangle) add_triangle(mesh, {1, 3, 5});

    ASSERT_EQ(tfe_recover_flip_quad_diagonals(mesh), kOk);

    EXPECT_TRUE(is_valid(mesh));
    const bool turned = diagonal == Diagonal::Plain;
    EXPECT_EQ(tfe_mesh_find_edge(mesh, {2, 4}) != 0, turned);
    EXPECT_EQ(tfe_mesh_find_edge(mesh, {1, 3}) != 0, !turned);
    // The tetrahedra have the edge (2, 4) but not (1, 3), so the surface is held only after a
    // turn.
    EXPECT_EQ(bool(holds_its_surface(mesh)), turned);
    for (const int f : halves) EXPECT_GT(tfe_geom_triangle_normal(mesh, mesh.triangles.vertices[f]).z, 0);
  }
}

}  // namespace
}  // namespace tfe::test
