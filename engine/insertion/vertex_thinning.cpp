/*
 * Removes vertices by collapse in repeated passes, within the tetrahedra that carry the base mark.
 * A pass gathers the ball of a candidate, tries to merge its centre into a neighbour and counts
 * the outcome. The size-driven entry scans the live interior vertices, the armor entry works down
 * a list, and both stop at a pass that removes nothing or at their pass limit. The marks must be
 * set beforehand, as they decide what may be touched.
 */
#include "insertion/vertex_thinning.h"

#include "insertion/complying_marks.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/vertex_size_access.h"
#include "operators/vertex_collapse.h"
#include "sizing/edge_length.h"

namespace tfe {
namespace {

constexpr int kMaxCoarseningPasses = 3;
constexpr int kMaxArmorPasses = 7;

constexpr tfe_op_opts_t kRemovalOptions{.flags = TFE_BALL_KEEP_EVERYTHING, .min_volume = 1e-8, .quality_factor = 0.001};

// One pass over the vertices.
struct Thinning {
  tfe_mesh_t& mesh;
  tfe_ball_t& ball;
  int base;
  int visited = 0;
  int tried = 0;
  int removed = 0;

  // Prepares the shared ball afresh for v. The colour is set after the reset and before the
  // collection, and ties the ball to tetrahedra marked base; remove_listed has no other test for
  // that.
  int collect(int v, bool& collected) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, ++visited));
    ball.reset();
    ball.colour = base;
    return tfe_mesh_collect_ball_of(mesh, ball, v, collected);
  }

  int remove_centre() {
    const int v = ball.centre;
    int merged_into = 0;
    ++tried;
    TFE_TRY(tfe_op_collapse_vertex(mesh, ball, kRemovalOptions, merged_into));
    // A refused collapse is no failure: the vertex stays, counted as tried but not as removed.
    if (merged_into == 0) return kOk;
    mesh.vertices.set(v, VertexFlag::Deleted);
    ++mesh.vertices.deleted;
    ++removed;
    return kOk;
  }
};

// Lengths are measured in the size field at both ends, so the same distance can be too short where
// sizes are large and acceptable where they are small.
bool has_close_neighbour(tfe_mesh_t& mesh, const tfe_ball_t& ball) {
  const std::span<const double> size = tfe_mesh_vertex_size_ptr(mesh, ball.centre);
  return std::ranges::any_of(ball.vertices, [&](int w) {
    return tfe_size_edge_length_from_ends(mesh, mesh.point(ball.centre), size, mesh.point(w),
                                          tfe_mesh_vertex_size_ptr(mesh, w)) < kShortestComplyingEdge;
  });
}

// One tetrahedron with a mark other than base is enough to protect its four vertices. This keeps
// the tetrahedra that already comply from being changed by a collapse at one of their corners.
int find_protected_vertices(const tfe_mesh_t& mesh, int base, IdArray<bool>& is_protected) {
  TFE_TRY(is_protected.assign(mesh.vertices.count, false));
  for (const int t : LiveIds(mesh.tetras)) {
    if (mesh.tetras.mark[t] == base) continue;
    for (const int v : mesh.tetras.vertices[t]) is_protected[v] = true;
  }
  return kOk;
}

int coarsen(Thinning& pass, const IdArray<bool>& is_protected) {
  const VertexStore& vertices = pass.mesh.vertices;
  for (const int v : LiveIds(vertices)) {
    // Vertices in no tetrahedron have no ball to collect, so they are passed over here.
    if (vertices.is_surface(v) || vertices.tetra[v] == 0 || is_protected[v]) continue;
    bool collected = false;
    TFE_TRY(pass.collect(v, collected));
    if (collected && has_close_neighbour(pass.mesh, pass.ball)) TFE_TRY(pass.remove_centre());
  }
  return kOk;
}

int remove_listed(Thinning& pass, tfe_intlist_t& vertices) {
  for (int i = 0; i < vertices.count();) {
    bool collected = false;
    TFE_TRY(pass.collect(vertices[i], collected));
    if (collected) TFE_TRY(pass.remove_centre());
    if (pass.mesh.vertices.is_deleted(vertices[i])) {
      // The removal fills position i with another entry, so i must not advance or that entry would
      // be missed. Vertices that resist stay listed for the next pass, when collapses around them
      // may have changed their ball.
      vertices.swap_remove(i);
    } else {
      ++i;
    }
  }
  return kOk;
}

}  // namespace

int tfe_insert_remove_for_coarser_size(tfe_mesh_t& mesh, const FillMarks& marks) {
  IdArray<bool> is_protected;
  TFE_TRY(find_protected_vertices(mesh, marks.base, is_protected));
  // Taken before the first pass, so that the percentages of all passes refer to the same number.
  const int total = mesh.vertices.count - mesh.vertices.deleted;

  tfe_ball_t ball;
  for (int passes = 0; passes < kMaxCoarseningPasses; ++passes) {
    Thinning pass{.mesh = mesh, .ball = ball, .base = marks.base};
    TFE_TRY(coarsen(pass, is_protected));
    tfe_mesh_log(mesh, kVerboseStages,
                 "  Removed %d/%d = %.2f %% vertices to respect coarser local size specification (%d tried)\n",
                 pass.removed, total, percentage(pass.removed, total), pass.tried);
    if (pass.removed == 0) break;
  }
  return kOk;
}

int tfe_insert_remove_internal_armor(tfe_mesh_t& mesh, const FillMarks& marks) {
  if (!mesh.params.is_anisotropic()) return kOk;
  tfe_intlist_t armor;
  for (const int v : LiveIds(mesh.vertices)) {
    if (mesh.vertices.kind(v) == VertexKind::InnerArmor && mesh.vertices.tetra[v] != 0) TFE_TRY(armor.push(v));
  }
  const int total = armor.count();
  if (total == 0) return kOk;

  tfe_ball_t ball;
  for (int passes = 0; passes < kMaxArmorPasses; ++passes) {
    Thinning pass{.mesh = mesh, .ball = ball, .base = marks.base};
    TFE_TRY(remove_listed(pass, armor));
    // The first two numbers belong to this pass, the percentage to all passes so far: with 10
    // armor vertices at the start and 4 still listed, it is 60 %.
    tfe_mesh_log(mesh, kVerboseStages, "  Removed %d/%d  (total : %.2f %%) internal armor vertices\n", pass.removed,
                 pass.tried, percentage(total - armor.count(), total));
    if (pass.removed == 0) break;
  }
  return kOk;
}

}  // namespace tfe
