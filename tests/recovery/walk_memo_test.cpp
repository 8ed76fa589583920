#include "recovery/walk_memo.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/mesh/compaction.h"
#include "operators/face_flip.h"
#include "operators/shell_fixtures.h"

namespace tfe::test {
namespace {

struct BallLists {
  std::vector<int> tetras;
  std::vector<int> vertices;
  std::vector<int> vertex_tetras;

  bool operator==(const BallLists&) const = default;
};

BallLists lists_of(const tfe_ball_t& ball) {
  return {{ball.tetras.begin(), ball.tetras.end()},
          {ball.vertices.begin(), ball.vertices.end()},
          {ball.vertex_tetras.begin(), ball.vertex_tetras.end()}};
}

const Lattice kLattice{.cells = 3, .jitter = 0.1};

// Only their balls are closed.
const std::vector<int> kInnerVertices{kLattice.vertex(1, 1, 1), kLattice.vertex(2, 1, 1), kLattice.vertex(1, 2, 1),
                                      kLattice.vertex(2, 2, 1), kLattice.vertex(1, 1, 2), kLattice.vertex(2, 1, 2),
                                      kLattice.vertex(1, 2, 2), kLattice.vertex(2, 2, 2)};

// Asks the memo for the ball of every vertex and for its edges to the inner vertices, and compares each answer with a
// fresh walk's, which it then keeps. Returns how many balls were recalled.
int expect_fresh_answers(tfe_mesh_t& mesh, WalkMemo& memo) {
  int recalled = 0;
  for (const int v : LiveIds(mesh.vertices)) {
    tfe_ball_t fresh;
    bool collected = false;
    EXPECT_EQ(tfe_mesh_collect_ball_of(mesh, fresh, v, collected), kOk);
    tfe_ball_t kept;
    bool hit = false;
    EXPECT_EQ(memo.recall_ball(mesh, v, kept, hit), kOk);
    if (hit) {
      ++recalled;
      EXPECT_TRUE(collected) << v;
      EXPECT_EQ(lists_of(kept), lists_of(fresh)) << v;
      EXPECT_TRUE(kept.has(BALL_COMPLETE));
    }
    if (collected) memo.keep_ball(mesh, fresh);

    for (const int w : kInnerVertices) {
      int expected = 0;
      int found = 0;
      EXPECT_EQ(tfe_mesh_find_tetra_of_edge(mesh, {v, w}, /*global=*/false, expected), kOk);
      EXPECT_EQ(memo.find_tetra_of_edge(mesh, {v, w}, found), kOk);
      EXPECT_EQ(found, expected) << v << " " << w;
    }
  }
  return recalled;
}

TEST(WalkMemo, AnswersAsAFreshWalkWhileTheMeshChangesUnderIt) {
  const TestMesh owner = make_lattice(kLattice);
  tfe_mesh_t& mesh = *owner;
  const int inner = std::ssize(kInnerVertices);

  WalkMemo memo;
  EXPECT_EQ(expect_fresh_answers(mesh, memo), 0);
  EXPECT_EQ(expect_fresh_answers(mesh, memo), inner);

  // Each flip changes the balls of its five corners, and the edges around them.
  int flips = 0;
  for (int t = 1; t <= mesh.tetras.count && flips < 3; t += 7) {
    for (int face = 0; face < 4 && !mesh.tetras.is_deleted(t); ++face) {
      std::vector<int> incident(mesh.vertices.count + 1);
      for (const int v : LiveIds(mesh.vertices)) incident[v] = mesh.vertices.tetra[v];
      bool flipped = false;
      ASSERT_EQ(tfe_flip_face23(mesh, t, face, kAnyValidChange, flipped), kOk);
      if (!flipped) continue;
      ++flips;
      // Where the incident tetrahedron stayed, it is kept: then only what the memo kept of a ball or an edge tells it
      // of the flip.
      for (const int v : LiveIds(mesh.vertices)) {
        const int before = incident[v];
        if (!mesh.tetras.is_deleted(before) && holds(mesh.tetras.vertices[before], v)) mesh.vertices.tetra[v] = before;
      }
      EXPECT_LT(expect_fresh_answers(mesh, memo), inner);
      break;
    }
  }
  EXPECT_EQ(flips, 3);

  // Compaction gives the tetrahedra other ids.
  ASSERT_EQ(tfe_mesh_compress_tetra_all(mesh), kOk);
  expect_fresh_answers(mesh, memo);
  EXPECT_EQ(expect_fresh_answers(mesh, memo), inner);
}

}  // namespace
}  // namespace tfe::test
