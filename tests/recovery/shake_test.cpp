/*
 * Shakes a mesh by removing edges from its tetrahedra and compares the edges before and after. The
 * first test goes vertex by vertex and sees that each call removes at most one edge, and no
 * protected one. The second shakes around what is missing and sees that no recovered triangle is
 * lost.
 */
#include "recovery/shake.h"

#include <set>

#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_sets.h"
#include "recovery/recovery_fixture.h"

namespace tfe::test {
namespace {

std::set<Edge> edges_of_tetrahedra(const tfe_mesh_t& mesh) {
  std::set<Edge> edges;
  for (const int t : LiveIds(mesh.tetras)) {
    for (int k = 0; k < 6; ++k) {
      const auto [a, b] = tetra_edge(mesh.tetras.vertices[t], k);
      // Neighbouring tetrahedra may name a shared edge in either direction. Sorting the ends makes
      // (7, 3) and (3, 7) one entry.
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  }
  return edges;
}

// Every edge is tried, and any valid removal is taken.
struct Shaky : Recovery {
  Shaky() : Recovery(twisted(12)) {
    params.shake.quality_factor = params.shake.skip_quality = 0;
    params.shake_neighbour_count = 0;
  }
};

TEST(Shake, RemovesOneEdgeAtTheVertexButNoneOfTheSurfaceOrOfAChain) {
  Shaky run;
  const std::set<Edge> start = edges_of_tetrahedra(run.mesh);
  std::vector<Edge> kept;
  int position = 0;
  for (const Edge& edge : start) {
    // Positions 4, 8, 12 and so on in the sorted set are marked as modified, which must protect
    // them just as lying on the surface does.
    const bool in_chain = ++position % 4 == 0;
    if (in_chain) Recovery::require(tfe_mesh_mark_edge_modified(run.mesh, edge));
    if (in_chain || tfe_mesh_find_surface_edge(run.mesh, edge) != 0) kept.push_back(edge);
  }

  int shaken = 0;
  for (const int v : LiveIds(run.mesh.vertices)) {
    // Taken anew for each vertex, since the shake before may have changed the mesh.
    const std::set<Edge> before = edges_of_tetrahedra(run.mesh);
    bool changed = false;
    ASSERT_EQ(tfe_recover_shake_vertex(run.mesh, v, run.params, run.state, changed), kOk);
    ASSERT_TRUE(run.is_intact());
    int lost = 0;
    for (const Edge& edge : before) {
      if (run.has(edge)) continue;
      ++lost;
      EXPECT_TRUE(holds(edge, v));
    }
    EXPECT_EQ(lost, changed ? 1 : 0);
    shaken += lost;
  }
  // Without this the test would also pass if no vertex were ever shaken.
  EXPECT_GT(shaken, 0);
  for (const Edge& edge : kept) EXPECT_TRUE(run.has(edge));
}

TEST(Shake, OfWhatIsMissingFollowsItsProbabilityAndUndoesNoRecovery) {
  for (const double probability : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(probability);
    Shaky run;
    run.params.missing_shake_probability = probability;
    const std::set<Edge> before = edges_of_tetrahedra(run.mesh);
    bool changed = false;
    ASSERT_EQ(tfe_recover_shake_missing(run.mesh, run.params, run.state, changed), kOk);
    EXPECT_TRUE(run.is_intact());
    EXPECT_EQ(changed, probability > 0);
    EXPECT_EQ(changed, edges_of_tetrahedra(run.mesh) != before);
    for (const int f : LiveIds(run.mesh.triangles)) {
      // A triangle that is not listed as missing counts as recovered, so the tetrahedra must still
      // have it.
      EXPECT_TRUE(run.state.missing.triangles.contains(f) || run.has(run.mesh.triangles.vertices[f]));
    }
  }
}

}  // namespace
}  // namespace tfe::test
