/*
 * Moves single vertices to given points while the mesh around them stays connected. One attempt
 * tries the full move and then shorter ones; the driver repeats attempts, swaps around end
 * vertices that moved, and tries to unblock a vertex that did not. Unblocking can replace the
 * vertex by another or remove it, so callers must go on with the id in the outcome and not with
 * the one they passed. A last routine applies the driver in passes to a list of recorded layer
 * vertices.
 */
#include "morphing/crack_vertex_move.h"

#include <algorithm>
#include <cmath>

#include "kernel/mesh/messages.h"
#include "morphing/end_sliding.h"
#include "morphing/front_motion.h"
#include "morphing/front_operations.h"
#include "morphing/vertex_unblocking.h"

namespace tfe {
namespace {

constexpr int kAttempts = 15;
constexpr double kMoveTolerance = 1e-8;
constexpr double kDihedralAngle = 15;                // degrees
constexpr double kFirstIncrementDihedralAngle = 80;  // when backing off in the first increment
constexpr double kFoldAngle = 45;
constexpr int kBackOffTries = 9;
constexpr int kTriesWithoutRepair = 8;
constexpr double kArrival = 0.005;  // of the largest component of the displacement
constexpr double kArrivalFloor = 1e-6;

// The incident tetrahedron of v and v's corner in it, from 1; false when there is none.
bool incident_corner(const tfe_mesh_t& mesh, int v, int& tetra, int& corner) {
  // Tetrahedron ids start at 1, so 0 stands for a vertex without a recorded one. The recorded id
  // is checked against the count and the deletions before it is used as an index.
  tetra = mesh.vertices.tetra.value_or(v, 0);
  if (tetra < 1 || tetra > mesh.tetras.count || mesh.tetras.is_deleted(tetra)) return false;
  corner = position_of(mesh.tetras.vertices[tetra], v) + 1;
  return corner >= 1;
}

// One try at putting v on the point. A refused move is not an error: the status is kOk and `moved`
// stays false. kFailure here means that v has no usable tetrahedron.
int surface_move(tfe_mesh_t& mesh, tfe_smo_t& smo, int v, const Vec3& point, double dihedral_angle, bool no_repair,
                 bool& moved) {
  moved = false;
  int tetra = 0;
  int corner = 0;
  if (!incident_corner(mesh, v, tetra, corner)) return kFailure;
  // The reset comes first and every setting is made again, because the same smoother serves calls
  // with different angles and repair modes.
  tfe_smo_reset(smo);
  tfe_smo_set_tolerance(smo, kMoveTolerance);
  tfe_smo_set_move_single_try(smo, true);
  tfe_smo_set_normal_check(smo, true);
  tfe_smo_set_max_dihedral_angle(smo, dihedral_angle);
  tfe_smo_set_no_volume_repair(smo, no_repair);
  return tfe_smo_move_vertex(mesh, smo, tetra, corner, &point, moved);
}

bool slides(const MorphEnds* ends, int v) { return ends != nullptr && ends->is_end(v) && !ends->outer_tags.empty(); }

// Whether v, moved from the start, has come along every axis as far as the goal lies from it.
bool is_close(const Vec3& position, const Vec3& start, const Vec3& goal) {
  const std::array<double, 3> g = to_array(goal - start);
  const std::array<double, 3> done = to_array(position - start);
  // For a displacement of (2, 0, 0) the tolerance is 0.01 on all three axes, so 1.995 along x is
  // close and 1.98 is not. When goal and start coincide the tolerance is 0 and only the fixed
  // floor can accept.
  const double tolerance = kArrival * std::max({std::abs(g[0]), std::abs(g[1]), std::abs(g[2])});
  for (int axis = 0; axis < 3; ++axis) {
    const double miss = std::abs(std::abs(done[axis]) - std::abs(g[axis]));
    if (!(miss < tolerance || miss < kArrivalFloor)) return false;
  }
  return true;
}

bool names_a_target(const MorphingSpecification* specification, int v) {
  return specification != nullptr &&
         std::ranges::any_of(specification->targets, [v](const MorphingTarget& target) { return target.vertex == v; });
}

void report(const tfe_mesh_t& mesh, int v, const Vec3& start, const Vec3& target, const CrackMoveMode& mode,
            const CrackMoveOutcome& outcome, int attempts) {
  const Vec3& at = mesh.point(v);
  const bool converged = !outcome.failed;
  // Failures are worded as warnings or errors only in the final pass; earlier passes just give the
  // number of iterations, since a later one may still succeed.
  if (!mode.final_pass || outcome.new_id == 0) {
    if (converged) {
      tfe_mesh_log(mesh, kVerboseMorphing,
                   "              Morphing vertex %d, original coords (%f, %f, %f): converged after %d iteration\n\n",
                   v, start.x, start.y, start.z, attempts);
    } else {
      tfe_mesh_log(mesh, kVerboseMorphing,
                   "              Morphing vertex %d, original coords (%f, %f, %f): %d iterations applied\n\n", v,
                   start.x, start.y, start.z, attempts);
    }
    return;
  }
  if (converged) {
    tfe_mesh_log(mesh, kVerboseMorphing,
                 "               Morphing vertex %d, original coords (%f, %f, %f): converged after %d iteration\n\n", v,
                 start.x, start.y, start.z, attempts);
    return;
  }
  const char* format = nullptr;
  if (!mode.last_increment) {
    format = mode.report_errors ? "ERROR (at non-final increment) failed morphing vertex %d after %d iteration\n"
                                : "WARNING (at non-final increment) failed morphing vertex %d after %d iteration\n";
  } else {
    format = mode.report_errors ? "ERROR failed morphing vertex %d after %d iteration\n"
                                : "WARNING failed morphing vertex %d after %d iteration\n";
  }
  tfe_mesh_log(mesh, kVerboseMorphing, format, v, attempts);
  // Measured to the requested target and not to the slid goal, so for an end vertex it includes
  // the shift made by sliding.
  const Vec3 error = target - at;
  tfe_mesh_log(mesh, kVerboseMorphing, "          Error:        (%f, %f, %f)\n\n", error.x, error.y, error.z);
}

}  // namespace

// `reached` is set only by a move to the full goal. A shorter move sets `moved` alone, and the
// caller has to call again to cover the rest.
int tfe_morph_move_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphEnds* ends, int v, const Vec3& goal,
                          int increment, bool& reached, bool& moved) {
  reached = false;
  moved = false;
  TFE_TRY(surface_move(mesh, smo, v, goal, kDihedralAngle, false, moved));
  if (moved) {
    reached = true;
    return kOk;
  }
  const double angle = increment == 0 ? kFirstIncrementDihedralAngle : kDihedralAngle;
  for (int i = 0; i < kBackOffTries && !moved; ++i) {
    // Shares run from 0.9 down to 0.1 of the way left from the current point. Only the last and
    // shortest try, i = 8, allows volume repair.
    const double share = (kBackOffTries - i) / 10.0;
    Vec3 point = (1 - share) * mesh.point(v) + share * goal;
    Vec3 slid;
    // A point on the straight line to the goal need not lie where an end vertex may slide, so each
    // intermediate point is corrected too. If the check fails, the uncorrected point is tried.
    if (slides(ends, v) && tfe_morph_check_move(mesh, *ends, v, point, slid) == kOk) point = slid;
    TFE_TRY(surface_move(mesh, smo, v, point, angle, i < kTriesWithoutRepair, moved));
  }
  return kOk;
}

int tfe_morph_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, MorphEnds* ends, int v, const Vec3& start, const Vec3& target,
                     const CrackMoveMode& mode, CrackMoveOutcome& outcome) {
  // Starts from the worst result, so that every early exit reports a failure unless a step below
  // has cleared it.
  outcome = {.never_moved = true, .failed = true, .new_id = v};
  const int first_id = v;
  Vec3 goal = target;
  if (ends != nullptr && ends->is_end(v)) {
    Vec3 slid;
    if (tfe_morph_check_move(mesh, *ends, v, goal, slid) == kOk) goal = slid;
  }

  int status = kOk;
  int attempt = 0;
  int stuck = 0;
  while (attempt < kAttempts) {
    ++attempt;
    int tetra = 0;
    int corner = 0;
    if (!incident_corner(mesh, v, tetra, corner)) {
      status = kFailure;
      break;
    }
    bool reached = false;
    bool moved = false;
    status = tfe_morph_move_vertex(mesh, smo, ends, v, goal, mode.increment, reached, moved);
    if (status != kOk) break;
    bool freed = false;
    if (moved) {
      outcome.never_moved = false;
      stuck = 0;
      if (ends != nullptr && ends->is_end(v)) {
        bool done = false;
        // Done before the test of `reached`, so that the swaps also follow the move that arrives
        // at the goal.
        status = tfe_morph_swap_for_vertex(mesh, smo, ends, v, kFoldAngle, done);
        if (status != kOk) break;
      }
      if (reached) {
        outcome.failed = false;
        break;
      }
    } else {
      // Counts the attempts without a move since the last one that moved, and tells the unblocking
      // how often v has been stuck in a row.
      ++stuck;
      UnblockOutcome unblocking;
      status = tfe_morph_unblock_vertex(mesh, smo,
                                        {.ends = ends,
                                         .vertex = v,
                                         .target = target,
                                         .collapses = mode.collapses,
                                         .near_end = mode.near_end,
                                         .attempt = stuck},
                                        unblocking);
      if (status != kOk) break;
      freed = unblocking.unblocked > 0;
      const int w = unblocking.new_id;
      if (freed && w != v) {
        // The vertex is gone and has no successor. This is no error, so the status is kOk, but
        // `failed` stays true.
        if (w == 0) {
          outcome.new_id = 0;
          return kOk;
        }
        // The replacement has a target of its own, so it must not be pulled towards this one. The
        // caller gets its id only if the vertex first passed in was deleted, and 0 otherwise.
        if (names_a_target(mode.specification, w)) {
          tfe_mesh_log(mesh, kVerboseMorphing,
                       "              Morphing vertex %d, original coords (%f, %f, %f):  vertex removed from crack\n\n",
                       v, start.x, start.y, start.z);
          outcome.new_id = mesh.vertices.is_deleted(first_id) ? w : 0;
          return kOk;
        }
        // Must come before v changes: the list of ends has to name the replacement, or the later
        // end checks would no longer find it.
        if (ends != nullptr) std::ranges::replace(ends->vertices, v, w);
        v = w;
        outcome.new_id = w;
      }
    }
    // Ends a run of shortened moves that never reach the goal exactly. Three moves of share 0.9
    // leave 0.001 of the way, within the 0.005 allowed, while two leave 0.01. A vertex that was
    // already there also counts as moved.
    if (is_close(mesh.point(v), start, goal)) {
      outcome.never_moved = false;
      outcome.failed = false;
      break;
    }
    // With neither a move nor a change around the vertex, there is nothing new for another attempt
    // to work with.
    if (!moved && !freed) break;
  }
  report(mesh, v, start, target, mode, outcome, attempt);
  return status;
}

// Sends the layer vertices back to their crack points in up to three passes, each over the records
// that failed in the one before, since moving the others may have made room. An error status does
// not stop the pass; the latest one is returned, even if a later pass succeeds.
int tfe_morph_to_previous_locations(tfe_mesh_t& mesh, tfe_smo_t& smo, List<MorphLayerRecord>& records) {
  constexpr int kPasses = 3;
  tfe_intlist_t active;
  for (int i = 0; i < records.count(); ++i) TFE_TRY(active.push(i));
  tfe_intlist_t failing;
  int result = kOk;
  int unmoved = 0;
  for (int pass = 0; pass < kPasses && !active.empty(); ++pass) {
    failing.clear();
    const CrackMoveMode mode{.specification = mesh.params.morphing_specification,
                             .increment = 1,
                             .final_pass = pass == kPasses - 1,
                             .last_increment = true,
                             .report_errors = false,
                             .collapses = false,
                             .near_end = false};
    for (const int i : active) {
      const MorphLayerRecord& record = records[i];
      const int v = record.layer_vertex;
      // Records whose vertex is out of range, deleted or without a tetrahedron are passed over.
      // They do not enter the failing list, so later passes drop them.
      if (v < 1 || v > mesh.vertices.count || mesh.vertices.is_deleted(v) || mesh.vertices.tetra.value_or(v, 0) == 0) {
        continue;
      }
      CrackMoveOutcome outcome;
      // No ends are given, so nothing slides. The start is the recorded layer point in every pass,
      // which keeps the closeness test relative to the whole displacement even after a partial
      // move.
      const int status = tfe_morph_vertex(mesh, smo, nullptr, v, record.layer_point, record.crack_point, mode, outcome);
      if (status != kOk) result = status;
      if (outcome.never_moved) ++unmoved;
      if (outcome.failed) TFE_TRY(failing.push(i));
    }
    if (failing.empty() || unmoved == active.count()) break;
    active.swap(failing);
  }
  return result;
}

}  // namespace tfe
