// Long random sequences of the shell and face operators, which meet shapes that no fixture foresees.
#include <random>

#include "kernel/mesh/growth.h"
#include "operators/edge_removal.h"
#include "operators/edge_split.h"
#include "operators/face_flip.h"
#include "operators/face_split.h"
#include "operators/flip_enabling.h"
#include "operators/shell_reduction.h"
#include "shell_fixtures.h"
#include "support/failing_allocator.h"

namespace tfe::test {
namespace {

// kOperatorCount must stay last, since it sizes the success counters and ends the loops. A new
// operator also needs its own branch in apply, which otherwise treats it as an edge split.
enum Operator { kFlip, kFlipWithMoves, kFaceSplit, kRemoval, kReduction, kGuidedRemoval, kEdgeSplit, kOperatorCount };

// Works on face `place % 4` or edge `place % 6` of t. A split uses the vertex v.
int apply(tfe_mesh_t& mesh, tfe_shell_t& shell, int which, int t, int place, int v, bool& done) {
  tfe_shell_opts_t opts = kAnyValidChange;
  opts.min_volume = 1e3;
  // Only the plain removal may take on the largest rings. The others get a limit of 4, which the
  // ring of 7 in the memory test exceeds.
  opts.max_ring = which == kRemoval ? kMaxRingSize : 4;
  bool other = false;
  int flips = 0;
  if (which == kFlip) return tfe_flip_face23(mesh, t, place % 4, opts, done);
  if (which == kFlipWithMoves) return tfe_flip_face_with_moves(mesh, t, place % 4, std::nullopt, opts, other, done);
  if (which == kFaceSplit) {
    const auto [a, b, c] = outward_face(mesh.tetras.vertices[t], place % 4);
    // The weights 0.5, 0.25 and 0.25 add up to 1, so the point lies inside the face but off its
    // centre.
    mesh.vertices.point[v] = 0.5 * mesh.point(a) + 0.25 * (mesh.point(b) + mesh.point(c));
    return tfe_flip_insert_vertex_on_face(mesh, t, place % 4, v, 0, opts, done);
  }

  const auto [a, b] = tetra_edge(mesh.tetras.vertices[t], place % 6);
  // Only a bad status ends the call here. The result in `other` is not looked at, so the operators
  // below must also cope with a shell that could not be completed.
  TFE_TRY(tfe_shell_build(mesh, shell, a, b, t, other));
  if (which == kRemoval) return tfe_shell_remove_edge(mesh, shell, opts, done);
  if (which == kReduction) return tfe_shell_reduce_and_remove_edge(mesh, shell, opts, true, 111, flips, done);
  if (which == kGuidedRemoval) return tfe_shell_remove_edge_guided(mesh, shell, std::nullopt, opts, other, done);
  mesh.vertices.point[v] = 0.5 * (mesh.point(a) + mesh.point(b));
  return tfe_shell_split_edge(mesh, shell, v, opts, done);
}

TEST(ShellAndFaceOperators, KeepTheMeshValidInAnyOrder) {
  for (const double jitter : {0.0, 0.15}) {
    const TestMesh mesh = make_listed_lattice({.cells = 3, .jitter = jitter});
    const Snapshot before = snapshot_of(*mesh);
    // The fixed seed repeats the same sequence on each run, so a reported step can be reached
    // again.
    std::mt19937 random(7);
    std::array<int, kOperatorCount> successes{};
    tfe_shell_t shell;
    int spare_vertex = add_vertex(*mesh, {});
    for (int step = 0; step < 30 * kOperatorCount; ++step) {
      const int which = step % kOperatorCount;
      // Ids start at 1 and deleted ones stay within the range, so drawing goes on until a live
      // tetrahedron turns up.
      int t = 0;
      while (t == 0 || mesh->tetras.is_deleted(t)) t = 1 + static_cast<int>(random() % mesh->tetras.count);
      bool done = false;
      ASSERT_EQ(apply(*mesh, shell, which, t, static_cast<int>(random() % 12), spare_vertex, done), kOk);
      ASSERT_TRUE(is_valid(*mesh, before)) << "operator " << which << " at step " << step << ", jitter " << jitter;
      successes[which] += done ? 1 : 0;
      // A vertex with a tetrahedron has been used by a split. It must be replaced, because apply
      // moves its vertex before the operator decides, and that would distort the mesh.
      if (mesh->vertices.tetra[spare_vertex] != 0) spare_vertex = add_vertex(*mesh, {});
    }
    EXPECT_TRUE(holds_its_surface(*mesh));
    // Refusals keep the mesh valid too, so without this an operator that never did anything would
    // pass.
    EXPECT_GT(std::ranges::min(successes), 0) << testing::PrintToString(successes);
  }
}

TEST(ShellAndFaceOperators, LeaveAValidMeshWhenMemoryRunsOut) {
  for (int which = 0; which < kOperatorCount; ++which) {
    // The loop has no upper limit of its own: it lets the first allocation fail, then the second
    // and so on, and ends once an operator finishes before the failing call is reached.
    for (int failing_call = 1;; ++failing_call) {
      const TestMesh mesh = make_spindle(regular_ring(7));
      const int v = add_vertex(*mesh, {});
      ASSERT_EQ(tfe_mesh_fit_arrays(*mesh), kOk);
      const Snapshot before = snapshot_of(*mesh);
      tfe_shell_t shell;
      bool done = false;
      // Has to come after the mesh, vertex and snapshot are made, since these need memory
      // themselves. From the chosen call on, all further allocations fail as well.
      const FailingAllocation failure(failing_call, FailingAllocation::Mode::FromThenOn);
      // Place 6 selects face 6 % 4 = 2 or edge 6 % 6 = 0 of tetrahedron 1.
      const int status = apply(*mesh, shell, which, 1, 6, v, done);
      EXPECT_EQ(status, failure.happened() ? kNoMemory : kOk);
      EXPECT_EQ(done, !failure.happened()) << "operator " << which;
      ASSERT_TRUE(is_valid(*mesh, before)) << "operator " << which << ", call " << failing_call;
      if (!failure.happened()) break;
    }
  }
}

}  // namespace
}  // namespace tfe::test
