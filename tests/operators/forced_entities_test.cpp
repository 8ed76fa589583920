/*
 * Marks edges and faces as modified, which makes them required, and lets the recovery flip the
 * mesh until they exist. A helper runs the recovery, checks the mesh and returns how many edges
 * and faces are still missing. The last test calls a single building block directly, a flip next
 * to a shell that must spare the shell's own edge.
 */
#include "operators/forced_entities.h"

#include "kernel/mesh/entity_sets.h"
#include "shell_fixtures.h"

namespace tfe::test {
namespace {

using Missing = std::array<int, 2>;

// The numbers of edges and of faces that stay missing, checked against the tetrahedra.
Missing force_all(tfe_mesh_t& mesh, int colour = 0) {
  const Snapshot before = snapshot_of(mesh);
  tfe_force_workspace_t workspace;
  Missing missing{};
  EXPECT_EQ(tfe_recover_force_required_edges(mesh, colour, workspace, missing[0], missing[1]), kOk);
  EXPECT_TRUE(is_valid(mesh, before));
  // Only the numbers of missing entities are known, not which ones, so the lists can be checked
  // only when nothing is missing.
  if (missing == Missing{}) {
    for (const auto [a, b] : mesh.modified->edges) EXPECT_TRUE(is_in_tetra(mesh, {a, b}));
    for (const auto [a, b, c] : mesh.modified->faces) EXPECT_TRUE(is_in_tetra(mesh, {a, b, c}));
  }
  return missing;
}

TEST(ForcedEntities, FlipsAFaceEvenAtALossButOnlyWithinTheColour) {
  const TestMesh mesh = make_bipyramid(5000);
  ASSERT_EQ(create_array(mesh->tetras, mesh->tetras.mark, 5), kOk);
  tfe_mesh_new_modified_sets(*mesh);
  ASSERT_EQ(tfe_mesh_mark_edge_modified(*mesh, {4, 5}), kOk);
  // All tetrahedra have colour 5. Colour 6 has to come first, as the edge would exist after a
  // successful run.
  EXPECT_EQ(force_all(*mesh, 6), (Missing{1, 0}));
  EXPECT_EQ(force_all(*mesh, 5), Missing{});
}

TEST(ForcedEntities, RemovesTheEdgeThroughAFaceUnlessThatIsRequiredToo) {
  for (const bool axis_required : {false, true}) {
    const TestMesh mesh = make_spindle(regular_ring(6));
    tfe_mesh_new_modified_sets(*mesh);
    // Every second vertex of the ring of six gives a triangle round the axis. The axis pierces it,
    // so the two cannot exist together.
    ASSERT_EQ(tfe_mesh_mark_face_modified(*mesh, {ring_id(0), ring_id(2), ring_id(4)}), kOk);
    if (axis_required) {
      ASSERT_EQ(tfe_mesh_mark_edge_modified(*mesh, {kSouth, kNorth}), kOk);
    }
    EXPECT_EQ(force_all(*mesh), (Missing{0, axis_required ? 1 : 0}));
    EXPECT_EQ(is_in_tetra(*mesh, {kSouth, kNorth}), axis_required);
  }
}

TEST(ForcedEntities, ClearsACrossedEdgeButNotAVertex) {
  const Lattice lattice{.cells = 2};
  const TestMesh mesh = make_lattice(lattice);
  tfe_mesh_new_modified_sets(*mesh);
  // In units of cells, this edge and the existing one from (0, 0, 1) to (1, 1, 1) cross at (0.5,
  // 0.5, 1).
  ASSERT_EQ(tfe_mesh_mark_edge_modified(*mesh, {lattice.vertex(1, 0, 1), lattice.vertex(0, 1, 1)}), kOk);
  EXPECT_EQ(force_all(*mesh), Missing{});
  // The long diagonal runs through the vertex at (1, 1, 1), which no flip can remove.
  ASSERT_EQ(tfe_mesh_mark_edge_modified(*mesh, {lattice.vertex(0, 0, 0), lattice.vertex(2, 2, 2)}), kOk);
  EXPECT_EQ(force_all(*mesh), (Missing{1, 0}));
}

TEST(ForcedEntities, FlipsAroundAShellWithoutTouchingItsEdge) {
  const Lattice lattice{.cells = 3, .jitter = 0.15};
  const TestMesh mesh = make_lattice(lattice);
  const Snapshot before = snapshot_of(*mesh);
  const Edge edge{lattice.vertex(1, 1, 1), lattice.vertex(2, 2, 2)};
  tfe_shell_t shell;
  ASSERT_TRUE(build_shell(*mesh, shell, edge));
  const int ring = shell.ring.count();
  bool done = false;
  ASSERT_EQ(tfe_recover_flip_around_shell(*mesh, shell, 0, kAnyValidChange, done), kOk);
  EXPECT_TRUE(done);
  EXPECT_TRUE(is_valid(*mesh, before));
  // The flip replaced tetrahedra of the shell, so the shell is built again. That it can be built
  // also shows that the edge is still there.
  ASSERT_TRUE(build_shell(*mesh, shell, edge));
  EXPECT_EQ(shell.ring.count(), ring + 1);
}

}  // namespace
}  // namespace tfe::test
