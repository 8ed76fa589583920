/*
 * Exercises backtracking, which connects a waiting vertex to wanted neighbours even if a recovered
 * face has to go. Shielded sets up one triangle between the new vertex and its target, and its
 * backtrack() also checks the status and the mesh after each call. The tests cover the outcomes
 * Inserted, Nothing, Partial and MadeRoom.
 */
#include "recovery/backtracking.h"

#include "kernel/mesh/entity_sets.h"
#include "recovery/recovery_fixture.h"

namespace tfe::test {
namespace {

constexpr Triangle kSheet = in_mesh(Triangle{1, 2, 3});
constexpr std::array kAbove = in_mesh(std::array{4});

// A triangle between two vertices, and a new vertex just below it that wants the upper one for a neighbour.
struct Shielded : Recovery {
  Shielded()
      : Recovery(HostMesh{.points = {{-1, -0.5, 0}, {1, -0.5, 0}, {0, 1, 0}, {0, 0, 1.5}, {0, 0, -1.5}},
                          .triangles = {{{1, 2, 3}}}},
                 {.at_resolution = true, .intersection_phase = true}) {}

  BacktrackResult backtrack(const BacktrackRequest& request) {
    BacktrackResult result = BacktrackResult::Nothing;
    EXPECT_EQ(tfe_recover_backtrack(mesh, vertex, request, state, result), kOk);
    EXPECT_TRUE(is_intact());
    return result;
  }

  // The segment from here to the upper vertex at (0, 0, 1.5) crosses z = 0 near (0.047, 0.019),
  // well inside the triangle. Being a member of the derived struct, it is added after the base has
  // built the mesh.
  const int vertex = add_vertex(mesh, mesh.frame.from_input(Vec3{0.05, 0.02, -0.1}), VertexKind::Steiner);
};

TEST(Backtracking, GivesUpATriangleInTheWayAndMakesItMissing) {
  Shielded run;
  ASSERT_TRUE(run.has(kSheet));
  EXPECT_EQ(run.backtrack({.vertices = kAbove}), BacktrackResult::Inserted);
  EXPECT_TRUE(run.has(Edge{run.vertex, kAbove[0]}));
  EXPECT_FALSE(run.has(kSheet));
  EXPECT_TRUE(run.state.missing.triangles.contains(1));
  EXPECT_EQ(run.state.missing.edges.live_count(), static_cast<int>(run.missing_edges().size()));
}

TEST(Backtracking, KeepsAModifiedFaceAndAcceptsALesserStarOnlyWhenAsked) {
  Shielded run;
  ASSERT_EQ(tfe_mesh_mark_face_modified(run.mesh, kSheet), kOk);
  const int tetras = run.mesh.tetras.count;
  // The face marked as modified may not be given up. Nothing must also mean no change: the same
  // tetra count, and a tetra entry of 0 for the vertex, which is still unconnected.
  EXPECT_EQ(run.backtrack({.vertices = kAbove, .extend = false}), BacktrackResult::Nothing);
  EXPECT_EQ(run.mesh.tetras.count, tetras);
  EXPECT_EQ(run.mesh.vertices.tetra[run.vertex], 0);

  EXPECT_EQ(run.backtrack({.vertices = kAbove, .partial = true}), BacktrackResult::Partial);
  EXPECT_NE(run.mesh.vertices.tetra[run.vertex], 0);
  EXPECT_TRUE(run.has(kSheet));
  EXPECT_EQ(run.state.missing.live_count(), 0);
}

// On an outer face the vertex has no cavity at all.
TEST(Backtracking, PutsSteinerVerticesWhereTheCavityIsBlocked) {
  const TestMesh owner = make_lattice({.boundary = false});
  tfe_mesh_t& mesh = *owner;
  // Taken before the vertex is added, so the later check compares against the untouched lattice.
  const Snapshot before = snapshot_of(mesh);
  const int v = add_vertex(mesh, {600, 300, 0}, VertexKind::Steiner);
  tfe_recovery_t state;
  const std::array corner{1};
  BacktrackResult result = BacktrackResult::Nothing;
  ASSERT_EQ(tfe_recover_backtrack(mesh, v, {.vertices = corner}, state, result), kOk);
  EXPECT_EQ(result, BacktrackResult::MadeRoom);
  EXPECT_TRUE(is_valid(mesh, before));
  EXPECT_GT(mesh.vertices.count, v);
  // The added vertices are connected, while v itself still waits: MadeRoom does not insert it.
  for (const int w : LiveIds(mesh.vertices)) EXPECT_EQ(mesh.vertices.tetra[w] == 0, w == v) << w;
}

}  // namespace
}  // namespace tfe::test
