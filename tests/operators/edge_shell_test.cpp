/*
 * Builds the shell of an edge, meaning the tetrahedra round it and the ring of vertices they span,
 * and compares it with a plain scan of the mesh. The same shell object is reused between builds,
 * so its settings carry over while its results must be replaced. Small spindles then show which
 * limits, requests and damaged meshes make a build return false.
 */
#include "operators/edge_shell.h"

#include "kernel/mesh/element_geometry.h"
#include "shell_fixtures.h"

namespace tfe::test {
namespace {

void expect_ring_order(const tfe_mesh_t& mesh, const tfe_shell_t& shell) {
  // A closed ring has one vertex per tetrahedron. An open one needs one more, since its last
  // vertex does not lead back to the first.
  ASSERT_EQ(shell.ring.count(), shell.tetras.count() + (shell.open ? 1 : 0));
  for (int i = 0; i < shell.tetras.count(); ++i) {
    const Tetra ordered{shell.a, shell.b, shell.ring[i], shell.ring_after(i)};
    EXPECT_TRUE(std::ranges::is_permutation(ordered, mesh.tetras.vertices[shell.tetras[i]]));
    // The permutation test alone would also accept a ring that runs backwards; the positive
    // orientation fixes its direction.
    EXPECT_GT(tfe_geom_orient3d(mesh, ordered), 0);
  }
}

TEST(EdgeShell, HoldsEveryTetrahedronOfTheEdgeInRingOrderFromAnyStart) {
  const TestMesh mesh = make_listed_lattice({.cells = 2, .jitter = 0.1});
  tfe_shell_t shell;
  for (const int t : LiveIds(mesh->tetras)) {
    // Twelve rounds take the six edges in both directions: i = 7 is edge 1 with its ends swapped.
    for (int i = 0; i < 12; ++i) {
      Edge edge = tetra_edge(mesh->tetras.vertices[t], i % 6);
      if (i >= 6) std::swap(edge[0], edge[1]);
      const bool on_boundary = tfe_mesh_find_edge(*mesh, edge) != 0;
      shell.open_allowed = false;
      EXPECT_EQ(build_shell(*mesh, shell, edge, t), !on_boundary);
      shell.open_allowed = true;
      ASSERT_TRUE(build_shell(*mesh, shell, edge, t));
      EXPECT_TRUE(shell.complete);
      EXPECT_EQ(shell.open, on_boundary);
      expect_ring_order(*mesh, shell);
      for (const int other : LiveIds(mesh->tetras)) {
        const Tetra& corners = mesh->tetras.vertices[other];
        EXPECT_EQ(shell.tetras.contains(other), holds(corners, edge[0]) && holds(corners, edge[1]));
      }
    }
  }
}

TEST(EdgeShell, StopsAtAnotherColourOrAHighId) {
  const TestMesh mesh = make_spindle(regular_ring(4));
  ASSERT_EQ(tfe_mesh_alloc_tetra_mark(*mesh), kOk);
  mesh->tetras.mark.fill(4, 7);
  tfe_shell_t shell;
  shell.colour = 7;
  // The limit is inclusive: the four tetrahedra pass with 4, and 3 shuts out the last.
  shell.max_tetra = 4;
  EXPECT_TRUE(build_shell(*mesh, shell));
  shell.max_tetra = 3;
  EXPECT_FALSE(build_shell(*mesh, shell));
  shell.max_tetra = 0;
  mesh->tetras.mark[2] = 8;
  EXPECT_FALSE(build_shell(*mesh, shell));
  EXPECT_FALSE(shell.complete);
}

TEST(EdgeShell, SurvivesBadRequestsAndBadMeshes) {
  const TestMesh mesh = make_spindle(regular_ring(5));
  tfe_shell_t shell;
  EXPECT_FALSE(build_shell(*mesh, shell, {kSouth, kSouth}));
  EXPECT_FALSE(build_shell(*mesh, shell, {ring_id(0), ring_id(2)}, 1));
  // Tetrahedron 99 does not exist, so the start is only a hint and the edge is still found.
  EXPECT_TRUE(build_shell(*mesh, shell, {kSouth, kNorth}, 99));

  // Without triangles on it, a boundary edge has a ring but may not be changed.
  shell.open_allowed = true;
  EXPECT_TRUE(build_shell(*mesh, shell, {ring_id(0), kNorth}, 3));
  EXPECT_FALSE(shell.complete);

  // Swapping two corners along with their neighbours keeps the links consistent but turns
  // tetrahedron 3 inside out.
  std::swap(mesh->tetras.vertices[3][2], mesh->tetras.vertices[3][3]);
  std::swap(mesh->tetras.neighbours[3][2], mesh->tetras.neighbours[3][3]);
  EXPECT_FALSE(build_shell(*mesh, shell, {kSouth, kNorth}, 1));
}

}  // namespace
}  // namespace tfe::test
