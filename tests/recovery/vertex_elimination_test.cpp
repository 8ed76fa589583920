/*
 * Eliminates a Steiner vertex from a random cloud by merging it into a neighbour, even one for
 * which a plain collapse would turn tetrahedra inside out. The result names the vertex merged
 * into, and 0 means that the vertex stayed. Both variants of the operator have to meet the same
 * demands, so they run through one loop.
 */
#include "recovery/vertex_elimination.h"

#include <random>

#include "kernel/mesh/entity_sets.h"
#include "kernel/quality/tetra_measures.h"
#include "recovery/recovery_fixture.h"

namespace tfe::test {
namespace {

constexpr int kVertex = vertex_of_point(0);

// A Steiner vertex at the origin, among vertices of one kind at random.
struct Cloud : Recovery {
  static constexpr int kPoints = 40;

  // The base first builds the mesh from the points, and only then can their vertices be given
  // kinds. Point 0 is the vertex to eliminate, so the others count from 1.
  Cloud(unsigned seed, VertexKind others) : Recovery(points(seed)) {
    for (int i = 1; i <= kPoints; ++i) mesh.vertices.set_kind(vertex_of_point(i), others);
    mesh.vertices.set_kind(kVertex, VertexKind::Steiner);
    require(tfe_mesh_mark_vertex_modified(mesh, kVertex));
  }

  // Static, because it runs before the base is constructed.
  static HostMesh points(unsigned seed) {
    HostMesh surface{.points = {{0, 0, 0}}};
    std::mt19937 random(seed);
    // The values run from -1 to 0.9998 in steps of 0.0002; a remainder of 7500 gives 0.5. The
    // standard fixes the sequence of mt19937, so a seed gives the same cloud everywhere.
    const auto draw = [&] { return static_cast<double>(random() % 10000) / 5000 - 1; };
    for (int i = 0; i < kPoints; ++i) surface.points.push_back({draw(), draw(), draw()});
    return surface;
  }

  // The neighbour from which the ball is hardest to see: it lies behind the most faces of the link.
  int hardest_target() {
    tfe_ball_t ball;
    bool collected = false;
    require(tfe_mesh_collect_ball_of(mesh, ball, kVertex, collected));
    const auto hidden_faces = [&](int w) {
      return std::count_if(ball.tetras.begin(), ball.tetras.end(), [&](int t) {
        const Tetra& tetra = mesh.tetras.vertices[t];
        // A tetrahedron that holds w would vanish in the collapse and cannot stand in the way. Any
        // other would get w in place of the vertex, and a volume of 0 or less means that it ends
        // up flat or inverted.
        return !holds(tetra, w) && tfe_mesh_volume(mesh, with_replaced(tetra, kVertex, w)) <= 0;
      });
    };
    return *std::max_element(ball.vertices.begin(), ball.vertices.end(),
                             [&](int a, int b) { return hidden_faces(a) < hidden_faces(b); });
  }
};

TEST(VertexElimination, ForcesACollapseThatIsRefusedAtFirstAndDeletesTheVertex) {
  for (const auto eliminate : {tfe_recover_eliminate_vertex, tfe_recover_eliminate_vertex_alt}) {
    for (const VertexKind others : {VertexKind::Surface, VertexKind::Steiner}) {
      for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(others) << ", seed " << seed);
        Cloud run(seed, others);
        const std::array targets{run.hardest_target()};
        ASSERT_EQ(tfe_mesh_mark_vertex_modified(run.mesh, targets[0]), kOk);

        int merged_into = -1;
        // With no budget the call succeeds but must leave the vertex alone. Starting from -1 shows
        // that the result is really written.
        ASSERT_EQ(eliminate(run.mesh, kVertex, {.targets = targets, .budget = 0}, run.params, run.state, merged_into),
                  kOk);
        ASSERT_EQ(merged_into, 0);

        constexpr int kSplits = 11;
        const int vertices = run.mesh.vertices.count;
        ASSERT_EQ(eliminate(run.mesh, kVertex, {.targets = targets, .max_splits = kSplits}, run.params, run.state,
                            merged_into),
                  kOk);
        EXPECT_EQ(merged_into, targets[0]);
        EXPECT_TRUE(run.is_intact());
        EXPECT_TRUE(run.mesh.vertices.is_deleted(kVertex));
        // The splits may add vertices, but no more than the request allows.
        EXPECT_LE(run.mesh.vertices.count, vertices + kSplits);
        // An entry of 0 would leave a live vertex without a tetrahedron from which to start a
        // walk.
        for (const int v : LiveIds(run.mesh.vertices)) EXPECT_NE(run.mesh.vertices.tetra[v], 0) << v;
      }
    }
  }
}

TEST(VertexElimination, TakesAnyNeighbourOnlyWhenAskedAndDropsAVertexOutsideTheMesh) {
  Cloud run(1, VertexKind::Surface);
  const auto merged_into = [&](int v, const EliminationRequest& request) {
    int result = -1;
    EXPECT_EQ(tfe_recover_eliminate_vertex(run.mesh, v, request, run.params, run.state, result), kOk);
    EXPECT_TRUE(run.is_intact());
    return result;
  };
  // The order matters: the refusal has to come first, since the next call uses up the vertex.
  EXPECT_EQ(merged_into(kVertex, {}), 0);
  EXPECT_GT(merged_into(kVertex, {.final_collapse = true}), 0);
  // This vertex was added to the store but belongs to no tetrahedron. It is dropped even without a
  // final collapse, and the result is 1.
  EXPECT_EQ(merged_into(add_vertex(run.mesh, {1, 1, 1}, VertexKind::Steiner), {}), 1);
  EXPECT_EQ(run.steiner_vertices(), 0);
}

}  // namespace
}  // namespace tfe::test
