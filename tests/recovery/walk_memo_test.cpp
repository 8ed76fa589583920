#include "recovery/walk_memo.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/mesh/compaction.h"
#include "operators/face_flip.h"
#include "operators/shell_fixtures.h"

namespace tfe::test {
namespace {

struct Links {
  std::vector<int> vertices;
  std::vector<int> vertex_tetras;

  bool operator==(const Links&) const = default;
};

Links links_of(const tfe_ball_t& ball) {
  return {{ball.vertices.begin(), ball.vertices.end()}, {ball.vertex_tetras.begin(), ball.vertex_tetras.end()}};
}

std::pair<std::vector<int>, std::vector<int>> ring_of(const tfe_shell_t& shell) {
  return {{shell.tetras.begin(), shell.tetras.end()}, {shell.ring.begin(), shell.ring.end()}};
}

Links links_of(const BallLinks& links) {
  return {{links.vertices.begin(), links.vertices.end()}, {links.vertex_tetras.begin(), links.vertex_tetras.end()}};
}

const Lattice kLattice{.cells = 3, .jitter = 0.1};

// Only their balls are closed.
const std::vector<int> kInnerVertices{kLattice.vertex(1, 1, 1), kLattice.vertex(2, 1, 1), kLattice.vertex(1, 2, 1),
                                      kLattice.vertex(2, 2, 1), kLattice.vertex(1, 1, 2), kLattice.vertex(2, 1, 2),
                                      kLattice.vertex(1, 2, 2), kLattice.vertex(2, 2, 2)};

// Asks the memo for the ball of every vertex and for its edges to the inner vertices with their shells, and compares
// each answer with a fresh walk's, which it then keeps. Returns how many balls were recalled.
int expect_fresh_answers(tfe_mesh_t& mesh, WalkMemo& memo) {
  tfe_shell_t fresh_shell;
  tfe_shell_t shell;
  fresh_shell.open_allowed = shell.open_allowed = true;
  int recalled = 0;
  for (const int v : LiveIds(mesh.vertices)) {
    tfe_ball_t fresh;
    bool collected = false;
    EXPECT_EQ(tfe_mesh_collect_ball_of(mesh, fresh, v, collected), kOk);
    if (const std::optional<BallLinks> kept = memo.recall_links(mesh, v)) {
      ++recalled;
      EXPECT_TRUE(collected) << v;
      EXPECT_EQ(links_of(*kept), links_of(fresh)) << v;
    }
    if (collected) memo.keep_ball(mesh, fresh);

    for (const int w : kInnerVertices) {
      int expected = 0;
      int found = 0;
      EXPECT_EQ(tfe_mesh_find_tetra_of_edge(mesh, {v, w}, /*global=*/false, expected), kOk);
      EXPECT_EQ(memo.find_tetra_of_edge(mesh, {v, w}, found), kOk);
      EXPECT_EQ(found, expected) << v << " " << w;
      if (expected == 0) continue;

      bool built_fresh = false;
      bool built = false;
      EXPECT_EQ(tfe_shell_build(mesh, fresh_shell, v, w, expected, built_fresh), kOk);
      EXPECT_EQ(memo.build_shell(mesh, shell, v, w, expected, built), kOk);
      EXPECT_EQ(built, built_fresh) << v << " " << w;
      EXPECT_EQ(ring_of(shell), ring_of(fresh_shell)) << v << " " << w;
      EXPECT_EQ(shell.complete, fresh_shell.complete);
      EXPECT_EQ(shell.open, fresh_shell.open);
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
