/*
 * Runs two operators that remove an edge, one by flips under a budget and one guided by an
 * optional barrier, and compares what they report with the mesh they leave. Each trial works on a
 * mesh of its own: it builds the shell of one edge, passes it to the operator, then searches the
 * tetrahedra for the edge, so the verdict doesn't lean on the links the operator updates.
 */
#include "operators/shell_reduction.h"

#include "operators/edge_removal.h"
#include "shell_fixtures.h"

namespace tfe::test {
namespace {

TEST(ShellReduction, FlipsWithinItsBudgetUntilTheRingFits) {
  struct Case {
    int ring;
    bool force;
    int budget;
    int changes;
    bool removed;
  };
  // The removal counts as a change too: a ring of 20 reaches the limit of 6 in 14 flips, and the
  // removal makes 15. A ring of 5 already fits, so it needs force and then takes one change.
  for (const Case& c : {Case{5, false, 111, 0, false}, Case{5, true, 111, 1, true}, Case{5, true, 0, 0, false},
                        Case{20, false, 111, 15, true}, Case{21, false, 10, 10, false}}) {
    SCOPED_TRACE(testing::Message() << "ring " << c.ring << ", budget " << c.budget);
    const TestMesh mesh = make_spindle(regular_ring(c.ring));
    const Snapshot before = snapshot_of(*mesh);
    tfe_shell_opts_t opts = kAnyValidChange;
    opts.max_ring = 6;
    tfe_shell_t shell;
    ASSERT_TRUE(build_shell(*mesh, shell));
    int changes = 0;
    bool done = false;
    ASSERT_EQ(tfe_shell_reduce_and_remove_edge(*mesh, shell, opts, c.force, c.budget, changes, done), kOk);
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(done, c.removed);
    EXPECT_EQ(is_in_tetra(*mesh, {kSouth, kNorth}), !c.removed);
    EXPECT_TRUE(is_valid(*mesh, before));
  }
}

TEST(GuidedRemoval, RemovesEdgesThatResistAndKeepsVerticesBehindTheBarrier) {
  const Lattice lattice{.cells = 3, .jitter = 0.1};
  const TestMesh reference = make_lattice(lattice);
  const Snapshot before = snapshot_of(*reference);
  const int centre = lattice.vertex(1, 1, 1);
  const double wall = reference->point(centre).x + 1;
  const std::optional<std::array<Vec3, 3>> barrier({{{wall, 0, 0}, {wall, 1, 0}, {wall, 0, 1}}});
  tfe_shell_opts_t opts = kAnyValidChange;
  opts.max_ring = 3;

  int removed = 0;
  int crossed_without_barrier = 0;
  for (const int other : LiveIds(reference->vertices)) {
    for (const bool with_barrier : {false, true}) {
      // The untouched reference picks the edges, so vertex ids must agree between it and the fresh
      // lattice built for each trial.
      if (other == centre || !is_in_tetra(*reference, {centre, other})) continue;
      const TestMesh mesh = make_lattice(lattice);
      tfe_shell_t shell;
      ASSERT_TRUE(build_shell(*mesh, shell, {centre, other}));
      bool changed = false;
      bool done = false;
      ASSERT_EQ(tfe_shell_remove_edge_guided(*mesh, shell, with_barrier ? barrier : std::nullopt, opts, changed, done),
                kOk);
      ASSERT_TRUE(is_valid(*mesh, before));
      EXPECT_EQ(is_in_tetra(*mesh, {centre, other}), !done);
      EXPECT_TRUE(changed || !done);
      // A removal without a successful move doesn't count, so the final check proves that moving
      // vertices helped.
      removed += done && mesh->counters.moves.successes > 0 ? 1 : 0;
      const bool crossed = mesh->point(centre).x >= wall;
      EXPECT_FALSE(with_barrier && crossed);
      crossed_without_barrier += crossed ? 1 : 0;
    }
  }
  EXPECT_GT(removed, 0);
  EXPECT_GT(crossed_without_barrier, 0);
}

}  // namespace
}  // namespace tfe::test
