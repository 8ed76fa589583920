/*
 * Parts surface entities that cross by moving their vertices slightly, and checks that the moves
 * can be taken back and that a whole pass built on them completes. The recovery state links the
 * steps: the same state goes from the perturbation to the restoration, and from the main pass to
 * the one that moves the surface. Its first positions are keyed by vertex id, so a compaction has
 * to renumber them along with the mesh.
 */
#include "recovery/perturbation.h"

#include "kernel/mesh/entity_hashes.h"
#include "recovery/crossing_grades.h"
#include "recovery/pass.h"
#include "recovery/recovery_fixture.h"

namespace tfe::test {
namespace {

// The frame's unit is about the resolution, so a vertex moves by some hundred-thousandths at first.
constexpr double kGraze = 1e-7;

// Two edges that cross in their middles.
HostMesh crossed_edges() {
  // The edges meet at the origin. The fifth point belongs to neither and is the only one off their
  // plane.
  return {.points = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0.3, 0.2, 1}}, .edges = {{{1, 2}}, {{3, 4}}}};
}

// An edge whose tip is just through a triangle.
HostMesh grazed_triangle() {
  // Point 4 lies 1e-7 below the plane of the triangle and point 5 lies above it, so lifting the
  // tip by little more than 1e-7 is enough to part them.
  return {.points = {{-2, -1, 0}, {2, -1, 0}, {0, 2.5, 0}, {0.1, 0.2, -kGraze}, {0.2, 0.1, 1}},
          .edges = {{{4, 5}}},
          .triangles = {{{1, 2, 3}}}};
}

// The surface decides the test: without triangles it is edge 1 against edge 2, otherwise edge 1
// against triangle 1.
double crossing_grade(const tfe_mesh_t& mesh) {
  const Edge& edge = mesh.edges.vertices[1];
  return mesh.triangles.count == 0 ? tfe_recover_segments_meet_grade(mesh, edge, mesh.edges.vertices[2])
                                   : tfe_recover_edge_face_intersection(mesh, edge, mesh.triangles.vertices[1]);
}

std::vector<Vec3> points_of(const tfe_mesh_t& mesh) {
  std::vector<Vec3> points;
  for (const int v : LiveIds(mesh.vertices)) points.push_back(mesh.point(v));
  return points;
}

TEST(Perturbation, EachPartsItsTwoEntitiesByASmallMoveThatTheRestorationTakesBack) {
  const struct {
    const char* name;
    HostMesh surface;
    decltype(&tfe_recover_perturb_near_edge) perturb;
    // The id of the second entity. The first has id 1 in each case, so the calls pair edge 1 with
    // edge 2, edge 1 with triangle 1, and triangle 1 with edge 1.
    int other;
  } cases[] = {{"edge against edge", crossed_edges(), tfe_recover_perturb_near_edge, 2},
               {"edge against triangle", grazed_triangle(), tfe_recover_perturb_near_edge_alt, 1},
               {"triangle against edge", grazed_triangle(), tfe_recover_perturb_near_face, 1}};
  for (const auto& [name, surface, perturb, other] : cases) {
    SCOPED_TRACE(name);
    Recovery run(surface);
    const std::vector<Vec3> first = points_of(run.mesh);
    const auto largest_shift = [&] {
      double largest = 0;
      for (const int v : LiveIds(run.mesh.vertices)) {
        // Vertex v is found at v - 1 only because the start mesh has no gaps in its ids and the
        // calls under test add no vertex.
        largest = std::max(largest, distance(run.mesh.point(v), first[v - 1]));
      }
      return largest;
    };
    ASSERT_EQ(crossing_grade(run.mesh), 1);

    bool weakened = false;
    ASSERT_EQ(perturb(run.mesh, 1, other, run.params, run.state, weakened), kOk);
    EXPECT_TRUE(weakened);
    EXPECT_EQ(crossing_grade(run.mesh), 0);
    EXPECT_TRUE(run.is_intact());
    // About 0.173, the diagonal of a cube with side 0.1.
    EXPECT_LT(largest_shift(), 0.1 * std::sqrt(3.0));

    ASSERT_EQ(tfe_recover_restore_perturbed(run.mesh, run.params, run.state), kOk);
    EXPECT_TRUE(run.is_intact());
    EXPECT_LT(largest_shift(), 1e-9);
  }
}

TEST(Perturbation, TheSurfaceMovePassRecoversWhatTheMainPassCannot) {
  for (const HostMesh& surface : {crossed_edges(), grazed_triangle()}) {
    Recovery run(surface);
    run.mesh.params.surface_insertion_effort = Effort::Minimal;
    PassOutcome outcome;
    ASSERT_EQ(tfe_recover_run_pass(run.mesh, run.state, RecoveryPass::Main, outcome), kOk);
    EXPECT_FALSE(outcome.complete);
    ASSERT_EQ(tfe_recover_run_pass(run.mesh, run.state, RecoveryPass::MoveSurface, outcome), kOk);
    EXPECT_TRUE(outcome.complete);
    EXPECT_TRUE(run.is_intact());
    EXPECT_TRUE(holds_its_surface(run.mesh));
  }
}

TEST(Perturbation, FirstPositionsFollowTheirVerticesThroughACompaction) {
  Recovery run(crossed_edges());
  tfe_mesh_t& mesh = run.mesh;
  const int first_added = mesh.vertices.count + 1;
  for (int i = 0; i < 20000; ++i) add_vertex(mesh, {}, VertexKind::Steiner);
  const int kept = add_vertex(mesh, {1, 2, 3}, VertexKind::Steiner);
  for (const int v : {first_added, kept}) {
    ASSERT_EQ(run.state.first_positions.set(v, {.position = mesh.point(v)}), kOk);
  }
  for (int v = first_added; v < kept; ++v) tfe_mesh_delete_vertex(mesh, v);

  ASSERT_EQ(tfe_recover_compact_vertices(mesh, run.state), kOk);
  ASSERT_EQ(run.state.first_positions.count(), 1);
  // The last vertex moves down by 20000 ids into the place of the first one deleted, whose entry
  // had the same key. The key alone would not show a stale entry, so the position is compared too:
  // {1, 2, 3}, not the origin.
  EXPECT_EQ(run.state.first_positions.key(1), first_added);
  EXPECT_EQ(run.state.first_positions.value(1).position, mesh.point(first_added));
}

}  // namespace
}  // namespace tfe::test
