/*
 * Clears the edges that cross a missing triangle, pass after pass, for the frame in face_attempt.
 * A pass records the crossing edges round the sides that are present, tries to swap them away,
 * then records their neighbours and goes over the lot with stronger means. The records last for
 * one pass. Each keeps a tetrahedron from which the edge's shell is built; it goes stale as the
 * mesh changes, so it is refreshed first. The shells of sides and of crossing edges live in
 * separate buffers of the state.
 */
#include "recovery/face_insertion.h"

#include "kernel/mesh/entities.h"
#include "kernel/search/tetra_search.h"
#include "operators/edge_removal.h"
#include "operators/vertex_collapse.h"
#include "recovery/crossing_edge_removal.h"
#include "recovery/crossing_grades.h"
#include "recovery/face_attempt.h"

namespace tfe {
namespace {

// Collecting stops just past this count, not at it. With 71 records, the next new edge makes 72
// and ends that side; a later side can still add one more before it stops, so the three sides
// leave at most 74.
constexpr int kMaxCrossings = 71;

enum class Means { SwapsOnly, Any };

int record_if_crossing(FaceAttempt& attempt, const Edge& edge, int tetra) {
  auto& records = attempt.state.crossing_records;
  if (records.contains(edge)) return kOk;
  const double grade = attempt.state.edge_face_grades.grade(attempt.mesh, edge, attempt.triangle);
  return grade > 0 ? records.set(edge, {.tetra = tetra, .grade = grade}) : kOk;
}

int collect_at_sides(FaceAttempt& attempt) {
  const tfe_shell_t& shell = attempt.state.face_shell;
  auto& records = attempt.state.crossing_records;
  records.clear();
  for (int side = 0; side < 3; ++side) {
    bool built = false;
    TFE_TRY(build_side_ring(attempt, side, built));
    for (int i = 0; built && i < shell.tetras.count(); ++i) {
      const int before = records.count();
      TFE_TRY(record_if_crossing(attempt, ring_edge(shell, i), shell.tetras[i]));
      if (records.count() > std::max(before, kMaxCrossings)) break;
    }
  }
  return kOk;
}

// A collapse deletes a vertex, so a record can outlive an end of its edge. The count is tested
// first, because an id beyond it must not be used as an index.
bool has_both_ends(const tfe_mesh_t& mesh, const Edge& edge) {
  return std::all_of(edge.begin(), edge.end(),
                     [&](int v) { return v <= mesh.vertices.count && mesh.vertices.tetra[v] != 0; });
}

// Brings the record's tetrahedron up to date; it becomes 0 when the edge is gone.
int refresh(tfe_mesh_t& mesh, const Edge& edge, CrossingEdge& record) {
  const TetraStore& tetras = mesh.tetras;
  int& t = record.tetra;
  if (!has_both_ends(mesh, edge)) {
    t = 0;
    return kOk;
  }
  if (t <= tetras.count && !tetras.is_deleted(t) && holds(tetras.vertices[t], edge[0]) &&
      holds(tetras.vertices[t], edge[1])) {
    return kOk;
  }
  return tfe_mesh_find_tetra_of_edge(mesh, edge, /*global=*/false, t);
}

// Tries to merge an interior end into a corner of the triangle; an end on the surface stays. It
// sets collapsed only on success, so the caller must pass it in as false.
int collapse_an_end(FaceAttempt& attempt, const Edge& edge, bool& collapsed) {
  tfe_mesh_t& mesh = attempt.mesh;
  tfe_ball_t& ball = attempt.state.collapse_ball;
  for (const int v : edge) {
    bool collected = false;
    if (!mesh.vertices.is_surface(v)) TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
    if (!collected) continue;
    for (const int corner : attempt.triangle) {
      int merged_into = 0;
      TFE_TRY(tfe_op_collapse_vertex_onto(mesh, ball, corner, attempt.params.collapse, merged_into));
      if (merged_into == 0) continue;
      tfe_mesh_delete_vertex(mesh, v);
      collapsed = true;
      return kOk;
    }
  }
  return kOk;
}

// Goes from the mildest means to the strongest and stops at the first that works. Once past the
// surface test the ends are pushed at every visit, but the removal is drawn by grade: 0.25 lets
// about one visit in four go on.
int remove_crossing(FaceAttempt& attempt, const Edge& edge, CrossingEdge& record, Means means, bool& gone, Next& next) {
  tfe_mesh_t& mesh = attempt.mesh;
  gone = !has_both_ends(mesh, edge);
  if (gone) return kOk;
  TFE_TRY(tfe_recover_face_meets_surface(mesh, attempt.triangle, edge, attempt.params, attempt.state, next));
  if (next != Next::GoOn) return kOk;
  TFE_TRY(tfe_recover_face_push_endpoints(mesh, edge, attempt.triangle, attempt.params, attempt.state));
  if (!tfe_rand_accept(mesh, record.grade)) return kOk;

  TFE_TRY(refresh(mesh, edge, record));
  gone = record.tetra == 0;
  tfe_shell_t& shell = attempt.state.edge_shell;
  bool built = false;
  if (!gone) TFE_TRY(tfe_shell_build(mesh, shell, edge[0], edge[1], record.tetra, built));
  if (!built) return kOk;

  TFE_TRY(tfe_shell_remove_edge(mesh, shell, attempt.params.swap, gone));
  if (gone || means == Means::SwapsOnly) return kOk;
  TFE_TRY(collapse_an_end(attempt, edge, gone));
  if (gone) return kOk;
  return tfe_recover_face_remove_crossing_edge(mesh, shell, attempt.triangle, attempt.sides_present, attempt.params,
                                               attempt.state, gone);
}

// A removal moves the last record into the gap, so these two sweeps look at that entry again.
int remove_crossings(FaceAttempt& attempt, Means means, Next& next) {
  auto& records = attempt.state.crossing_records;
  for (int entry = 1; entry <= records.count() && next == Next::GoOn; ++entry) {
    const Edge edge = records.key(entry);
    bool gone = false;
    TFE_TRY(remove_crossing(attempt, edge, records.value(entry), means, gone, next));
    // Removing entry 3 of 5 puts the fifth record there; going back to 2 lets the loop's increment
    // arrive at 3 again.
    if (gone) entry = records.remove(edge) - 1;
  }
  return kOk;
}

int drop_vanished(FaceAttempt& attempt) {
  auto& records = attempt.state.crossing_records;
  for (int entry = 1; entry <= records.count(); ++entry) {
    const Edge edge = records.key(entry);
    TFE_TRY(refresh(attempt.mesh, edge, records.value(entry)));
    if (records.value(entry).tetra == 0) entry = records.remove(edge) - 1;
  }
  return kOk;
}

int collect_around_crossings(FaceAttempt& attempt) {
  tfe_shell_t& shell = attempt.state.edge_shell;
  const auto& records = attempt.state.crossing_records;
  // Counts down from the initial number of records, so positions filled beyond it are not expanded
  // in this pass. The limit is tested between shells, so a single shell can take the count past
  // it.
  for (int entry = records.count(); entry >= 1 && records.count() <= kMaxCrossings; --entry) {
    const Edge edge = records.key(entry);
    bool built = false;
    TFE_TRY(tfe_shell_build(attempt.mesh, shell, edge[0], edge[1], records.value(entry).tetra, built));
    if (!built) continue;
    for (int i = 0; i < shell.tetras.count(); ++i) {
      for (const int end : edge) TFE_TRY(record_if_crossing(attempt, {shell.ring[i], end}, shell.tetras[i]));
    }
    for (int i = 0; i < shell.tetras.count(); ++i) {
      TFE_TRY(record_if_crossing(attempt, ring_edge(shell, i), shell.tetras[i]));
    }
  }
  return kOk;
}

int remove_all_crossings(FaceAttempt& attempt, Next& next) {
  TFE_TRY(collect_at_sides(attempt));
  TFE_TRY(remove_crossings(attempt, Means::SwapsOnly, next));
  if (next != Next::GoOn) return kOk;
  // Removals in the first sweep can invalidate the tetrahedra of records that remain, and the
  // shells built next start from those.
  TFE_TRY(drop_vanished(attempt));
  TFE_TRY(collect_around_crossings(attempt));
  return remove_crossings(attempt, Means::Any, next);
}

// The odds are drawn at each pass, so with a side missing, two passes in a row have a chance of
// one in a million. A pass can change tetrahedra and still end in GoOn, so goes_on_unchanged must
// be false, or the shakes would start from stale sides.
constexpr FaceMethod kByAnyMeans{.passes_with_all_sides = 71,
                                 .odds_with_sides_missing = 0.001,
                                 .needs_a_side = false,
                                 .clear_crossings = remove_all_crossings,
                                 .goes_on_unchanged = false};

}  // namespace

int tfe_recover_face_insert(tfe_mesh_t& mesh, Triangle triangle, const tfe_recover_params_t& params,
                            tfe_recovery_t& state, bool& present) {
  return tfe_recover_face_by(kByAnyMeans, {mesh, params, state, triangle}, present);
}

}  // namespace tfe
