#include "recovery/pass.h"

#include <gmock/gmock.h>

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

// The same triangle, and a flat one whose middle vertex lies on their common edge.
const HostMesh kFlattened{.points = {{-2, -1, 0}, {2, -1, 0}, {0, 2.5, 0}, {0, -1, 0}},
                          .triangles = {{{1, 2, 3}}, {{1, 4, 2}}}};

// Stopped at a crossing unasked, recovery has not yet tried the rest in earnest: the crossing is named, and what is
// missing is listed only when it stopped as asked, or when no crossing could be named (a vertex on an edge is not).
// A resilient run names no crossing as it finds it, and leaves out what it could not recover: its refusal gives the
// cause at the end.
TEST(RecoveryPass, AFailureListsWhatIsMissingOnlyWhereItSaysMore) {
  const struct {
    const char* name;
    const HostMesh& surface;
    bool abort;
    bool resilient;          // without splitting the crossing entities
    std::vector<int> first;  // then the missing entities, when listed
    bool lists_missing;
  } cases[] = {
      {"a crossing", kPierced, false, false, {-kMessageEdgeIntersectsTriangle}, false},
      {"a crossing, asked to stop there", kPierced, true, false, {-kMessageEdgeIntersectsTriangle}, true},
      {"a vertex on an edge", kFlattened, false, false, {}, true},
      {"a crossing in a resilient run", kPierced, false, true, {kMessageSurfaceIncomplete, -kMessageError}, false},
  };
  for (const auto& [name, surface, abort, resilient, first, lists_missing] : cases) {
    SCOPED_TRACE(name);
    Recovery run(surface);
    run.mesh.params.surface_insertion_effort = Effort::Minimal;
    run.mesh.params.abort_surface_insertion_on_intersection_detection = abort;
    run.mesh.params.resilient_insertion = resilient;
    run.mesh.params.resilient.intersect_surface_entities = false;
    EXPECT_EQ(tfe_recover_surface(run.mesh), kFailure);
    std::vector<int> expected = first;
    if (lists_missing) {
      expected.push_back(-kMessageSurfaceIncomplete);
      expected.insert(expected.end(), run.missing_edges().size(), -kMessageMissingEdge);
      expected.insert(expected.end(), run.missing_triangles().size(), -kMessageMissingTriangle);
      EXPECT_GT(expected.size(), first.size() + 1);
    }
    std::vector<int> codes;
    for (const HostMessage& message : run.owner.messages()) codes.push_back(message.number);
    EXPECT_EQ(codes, expected);
    if (resilient && !codes.empty()) {
      EXPECT_THAT(run.owner.messages().back().text,
                  testing::HasSubstr("cuts itself at 1 edge and 1 triangle: set "
                                     "resilient_insertion_intersect_surface_entities to yes"));
    }
  }
}

}  // namespace
}  // namespace tfe::test
