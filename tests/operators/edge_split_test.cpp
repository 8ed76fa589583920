/*
 * Splits an edge at a vertex that is already in the mesh's list but in no tetrahedron yet, first
 * inside a spindle and then on the boundary of a lattice. A local helper builds the shell, tries
 * the split and checks the mesh whether or not the split went through. Refused attempts must leave
 * everything in place, so later attempts go on with the same mesh and vertex.
 */
#include "operators/edge_split.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_sets.h"
#include "shell_fixtures.h"

namespace tfe::test {
namespace {

bool split(tfe_mesh_t& mesh, tfe_shell_t& shell, const Edge& edge, int v, const tfe_shell_opts_t& opts) {
  const Snapshot before = snapshot_of(mesh);
  bool done = false;
  EXPECT_TRUE(build_shell(mesh, shell, edge));
  EXPECT_EQ(tfe_shell_split_edge(mesh, shell, v, opts, done), kOk);
  // With an open shell the split also replaces boundary triangles, so only the volume can be
  // compared there.
  EXPECT_TRUE(is_valid(mesh, before, shell.open ? Keep::Volume : Keep::VolumeAndBoundary));
  EXPECT_EQ(is_in_tetra(mesh, {edge[0], edge[1]}), !done);
  return done;
}

TEST(EdgeSplit, HalvesEveryTetrahedronOrNamesTheOneThatResists) {
  const TestMesh mesh = make_spindle(regular_ring(4));
  const Edge axis{kSouth, kNorth};
  tfe_shell_t shell;
  shell.collect_rejected = true;
  // This point lies far off the axis towards one side of the ring, so only tetrahedron 1 resists
  // and is listed.
  const int v = add_vertex(*mesh, {600, 600, 0});
  EXPECT_FALSE(split(*mesh, shell, axis, v, kAnyValidChange));
  ASSERT_EQ(shell.rejected.count(), 1);
  EXPECT_EQ(shell.rejected[0], 1);

  mesh->vertices.point[v] = {50, 0, 100};
  tfe_shell_opts_t demanding = kAnyValidChange;
  demanding.quality_factor = 2;
  EXPECT_FALSE(split(*mesh, shell, axis, v, demanding));
  // The mark on the axis stays set for the successful split below; only the options differ between
  // the two.
  tfe_mesh_new_modified_sets(*mesh);
  ASSERT_EQ(tfe_mesh_mark_edge_modified(*mesh, axis), kOk);
  EXPECT_FALSE(split(*mesh, shell, axis, v, kAnyValidChange));

  ASSERT_TRUE(split(*mesh, shell, axis, v, with_flags(0)));
  EXPECT_TRUE(shell.rejected.empty());
  ASSERT_EQ(shell.new_tetras.count(), 8);
  // Each of the four tetrahedra yields two halves in a row, the even entry at the south end and
  // the odd one at the north end.
  for (int i = 0; i < 8; ++i) {
    const Tetra& half = mesh->tetras.vertices[shell.new_tetras[i]];
    EXPECT_TRUE(holds(half, v) && holds(half, axis[i % 2]));
  }
}

TEST(EdgeSplit, SplitsABoundaryEdgeWithItsTriangles) {
  const Lattice lattice{.cells = 2, .jitter = 0.1};
  const Edge edge{lattice.vertex(1, 1, 0), lattice.vertex(0, 0, 0)};
  for (const bool ridge : {false, true}) {
    const TestMesh mesh = make_listed_lattice(lattice);
    const int e = tfe_mesh_find_edge(*mesh, edge);
    // A ridge carries tag 6 and is not generated; a plain surface edge is the reverse, with tag 0.
    // Both halves must inherit the tag.
    mesh->edges.set(e, EdgeFlag::Generated, !ridge);
    ASSERT_EQ(mesh->edges.tag.set(e, ridge ? 6 : 0), kOk);
    const int v = add_vertex(*mesh, {500, 500, 0}, VertexKind::Surface);
    const int triangles = mesh->triangles.count - mesh->triangles.deleted;
    tfe_shell_t shell;
    shell.open_allowed = true;
    EXPECT_FALSE(split(*mesh, shell, edge, v, kAnyValidChange));
    ASSERT_TRUE(split(*mesh, shell, edge, v, with_flags(SHELL_SURFACE_SWAP_OK)));

    EXPECT_TRUE(holds_its_surface(*mesh));
    // Two triangles meet at the edge and each becomes two, which adds two live ones.
    EXPECT_EQ(mesh->triangles.count - mesh->triangles.deleted, triangles + 2);
    for (const int end : edge) {
      const int half = tfe_mesh_find_edge(*mesh, {end, v});
      ASSERT_NE(half, 0);
      EXPECT_EQ(mesh->edges.tag[half], ridge ? 6 : 0);
      EXPECT_EQ(tfe_mesh_edge_faces(*mesh, half).count(), 2);
      for (const int f : tfe_mesh_edge_faces(*mesh, half)) {
        EXPECT_EQ(mesh->triangles.tag[f], 1);
        // The edge lies on the side z = 0, whose outside faces negative z, so the new triangles
        // must keep that winding.
        EXPECT_LT(tfe_geom_triangle_normal(*mesh, mesh->triangles.vertices[f]).z, 0);
      }
    }
  }
}

}  // namespace
}  // namespace tfe::test
