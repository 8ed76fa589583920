/*
 * Checks that the editor remembers when re-inserting a vertex was refused, and that it forgets
 * this as soon as the refusal might no longer hold. Whether it remembered is read from the counter
 * of cavity builds, which grows only when a search takes place. Each test first collects the
 * refused vertices, which fills the memo, then asks again under the same or changed conditions.
 */
#include "optimisation/restar_memo.h"

#include <vector>

#include "operators/face_flip.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_smoothing.h"
#include "optimisation/region_editor.h"
#include "optimisation/rough_meshes.h"
#include "optimisation/schedules.h"

namespace tfe::test {
namespace {

// The mesh is declared before the editor, which refers to it and so must be built after it and
// destroyed before it.
struct Restars {
  TestMesh mesh = make_rough_lattice(3);
  RegionEditor editor{*mesh, 0};
  tfe_op_opts_t opts = TFE_SCHED_BAND.insert_opts;

  Restars() { EXPECT_EQ(editor.prepare(), kOk); }

  // Whether the editor searched for the cavity, rather than recall a refusal.
  bool searches(int v, int t = 0, bool holding = false) {
    const std::int64_t before = mesh->counters.cavity_builds.attempts;
    bool done = false;
    EXPECT_EQ(holding ? editor.restar_holding(v, t, opts, done) : editor.restar(v, t, opts, done), kOk);
    return mesh->counters.cavity_builds.attempts > before;
  }

  // The inner vertices whose re-insertion is refused, as the mesh is now.
  std::vector<int> refused() {
    std::vector<int> found;
    for (const int v : LiveIds(mesh->vertices)) {
      if (mesh->vertices.is_surface(v)) continue;
      bool done = false;
      EXPECT_EQ(editor.restar(v, 0, opts, done), kOk);
      // Starts over after each success. The list is complete only when one whole sweep over the
      // inner vertices finds nothing to do.
      if (done) return refused();  // the mesh changed: earlier refusals no longer count
      found.push_back(v);
    }
    return found;
  }

  // Moves an inner vertex other than v, and returns whether one moved.
  bool move_a_vertex_but(int v) {
    // Returns at the first success, because going on would iterate over a mesh that has changed.
    for (const int w : LiveIds(mesh->vertices)) {
      if (w == v || mesh->vertices.is_surface(w)) continue;
      bool collected = false;
      bool moved = false;
      EXPECT_EQ(editor.collect(editor.ball, w, Balls::Closed, collected), kOk);
      if (collected) {
        EXPECT_EQ(tfe_op_smooth_vertex(*mesh, editor.ball, TFE_SCHED_BAND.move_opts, moved), kOk);
      }
      if (moved) return true;
    }
    return false;
  }

  bool flip_a_face() {
    for (const int t : LiveIds(mesh->tetras)) {
      for (int face = 0; face < 4; ++face) {
        bool flipped = false;
        // A neighbour of 0 means a face on the boundary, which has no second tetrahedron to flip
        // with.
        if (mesh->tetras.neighbours[t][face] == 0) continue;
        EXPECT_EQ(tfe_flip_face23(*mesh, t, face, TFE_SCHED_BAND.swap_opts, flipped), kOk);
        if (flipped) return true;
      }
    }
    return false;
  }
};

TEST(RestarMemo, RecallsARefusalOnlyWhereAFreshSearchIsRefusedToo) {
  Restars restars;
  const std::vector<int> refused = restars.refused();
  ASSERT_GT(refused.size(), 3U);
  for (const int v : refused) {
    EXPECT_FALSE(restars.searches(v));
    tfe_insert_ws_t ws;
    ws.vertex = v;
    bool ok = true;
    // Calls the search itself, past the editor and its memo, to show that the recalled refusal is
    // still right.
    ASSERT_EQ(tfe_insert_find_cavity(*restars.mesh, ws, restars.opts, ok), kOk);
    EXPECT_FALSE(ok);
  }
}

TEST(RestarMemo, SearchesAgainForOtherTermsAndAfterAnyChange) {
  Restars restars;
  const std::vector<int> refused = restars.refused();
  ASSERT_FALSE(refused.empty());
  const int v = refused.front();
  const int t = restars.mesh->vertices.tetra[v];
  // The refusal was recorded for t = 0. Naming a tetrahedron makes it another question, even for
  // the same vertex.
  EXPECT_TRUE(restars.searches(v, t));
  EXPECT_FALSE(restars.searches(v, t));
  // Holding the tetrahedron is a separate question again, so the answer just stored for restar
  // must not serve it.
  EXPECT_TRUE(restars.searches(v, t, /*holding=*/true));
  EXPECT_FALSE(restars.searches(v, t, /*holding=*/true));

  // The options are part of the terms too; here only the smallest volume changes.
  restars.opts.min_volume *= 2;
  EXPECT_TRUE(restars.searches(v));
  EXPECT_FALSE(restars.searches(v));

  // The change is made at a different vertex, since any change of the mesh has to void the
  // refusals, not just one at v.
  ASSERT_TRUE(restars.move_a_vertex_but(v));
  EXPECT_TRUE(restars.searches(v));
  EXPECT_FALSE(restars.searches(v));

  // A flip moves no vertex, so this covers a change of connectivity alone.
  ASSERT_TRUE(restars.flip_a_face());
  EXPECT_TRUE(restars.searches(v));
}

}  // namespace
}  // namespace tfe::test
