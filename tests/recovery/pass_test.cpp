#include "recovery/pass.h"

#include "kernel/mesh/messages.h"
#include "recovery/recovery_fixture.h"

namespace tfe::test {
namespace {

// A triangle with an edge of the surface through it.
const HostMesh kPierced{.points = {{-2, -1, 0}, {2, -1, 0}, {0, 2.5, 0}, {0.25, 0.1, -1}, {0.25, 0.1, 1}},
                        .edges = {{{4, 5}}},
                        .triangles = {{{1, 2, 3}}}};

TEST(RecoveryPass, EndsEarlyOnceACrossingIsCounted) {
  const struct {
    Effort effort;
    bool abort;
    bool splitting_follows;  // a pass that may split the crossing entities, and so counts crossings anew
    int last_iteration;      // the one that is refused, unless the pass aborts
  } cases[] = {{Effort::Light, false, true, 12},
               {Effort::Standard, false, true, 22},
               {Effort::Standard, true, true, 1},
               // The crossing is bound to refuse the run: nothing later in the pass could change that.
               {Effort::Standard, false, false, 1}};
  for (const auto& [effort, abort, splitting_follows, last_iteration] : cases) {
    SCOPED_TRACE(last_iteration);
    Recovery run(kPierced);
    run.mesh.params.surface_insertion_effort = effort;
    run.mesh.params.abort_surface_insertion_on_intersection_detection = abort;
    run.mesh.params.resilient.intersect_surface_entities = splitting_follows;
    PassOutcome outcome;
    ASSERT_EQ(tfe_recover_run_pass(run.mesh, run.state, RecoveryPass::Main, outcome), kOk);
    EXPECT_FALSE(outcome.complete);
    EXPECT_TRUE(run.is_intact());
    EXPECT_EQ(outcome.iterations, last_iteration);
  }
}

TEST(RecoveryPass, AFailureNamesTheCrossingAndThenWhatIsMissing) {
  Recovery run(kPierced);
  EXPECT_EQ(tfe_recover_surface(run.mesh), kFailure);
  std::vector<int> expected{-kMessageEdgeIntersectsTriangle, -kMessageSurfaceIncomplete};
  expected.insert(expected.end(), run.missing_edges().size(), -kMessageMissingEdge);
  expected.insert(expected.end(), run.missing_triangles().size(), -kMessageMissingTriangle);
  std::vector<int> codes;
  for (const HostMessage& message : run.owner.messages()) codes.push_back(message.number);
  EXPECT_GT(expected.size(), 2U);
  EXPECT_EQ(codes, expected);
}

}  // namespace
}  // namespace tfe::test
