/*
 * Walks the crack vertices to their targets in equal straight steps instead of one long move.
 * tfe_morph_incremental sizes the walk with tfe_morph_increment_count, lets prepare_increments
 * tabulate a goal per increment and vertex, and then runs one increment after another on the same
 * walk record. Within an increment the vertices that fail to move are tried again, and between
 * tries the mesh round them is reworked by laying the cover anew or by surface and volume
 * optimisation. A move can rename a vertex, so the walk record and the specification's targets are
 * updated together, and later steps must take their ids from there.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "morphing/crack_vertex_move.h"
#include "morphing/front_motion.h"
#include "morphing/front_operations.h"
#include "morphing/morphing_optimisation.h"
#include "morphing/seam_lists.h"

namespace tfe {
namespace {

// The most tries an increment gets; run can pull its own limit in to finish sooner.
constexpr int kIterations = 15;
constexpr int kFirstZoneFactor = 5;  // local sizes round the failing vertices, growing from the third increment on
constexpr int kHeavyFallbacks = 2;   // after as many, the zone takes the local size
// Compared for equality with the running count, so the edges are split at most once in an
// increment.
constexpr int kSplittingFallback = 3;

// The crack vertices of one walk, and where each is to be after every increment.
struct Increments {
  // The id follows the renames made during the walk, and 0 is passed over by move_vertices; the
  // start stays the position held before the first increment.
  struct CrackVertex {
    int vertex = 0;
    Vec3 start;
  };

  int count = 0;  // of increments
  List<CrackVertex> vertices;
  List<Vec3> goals;  // increment by increment

  // The goals of one increment lie side by side: with 4 vertices, goal(2, 1) reads entry 2 * 4 + 1
  // = 9. prepare_increments must write the same layout.
  const Vec3& goal(int k, int j) const { return goals[k * vertices.count() + j]; }
};

// Vertex ids start at 1. Both upper limits are tested because the bound comes from the caller and
// need not agree with the number of vertices the mesh holds.
bool qualifies(const tfe_mesh_t& mesh, const MorphingTarget& target, int bound) {
  return target.vertex >= 1 && target.vertex <= bound && target.vertex <= mesh.vertices.count;
}

bool on_seam(const MorphingSpecification& specification, int tag) {
  return tag > 0 && (specification.seam_surface1_tags.contains(tag) || specification.seam_surface2_tags.contains(tag));
}

// Whether v touches, through one of its edges, a triangle of neither seam side.
bool touches_outer_surface(const tfe_mesh_t& mesh, const MorphingSpecification& specification, int v) {
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (mesh.edges.is_deleted(e)) continue;
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      if (!on_seam(specification, mesh.triangles.tag[f])) return true;
    }
  }
  return false;
}

int prepare_increments(tfe_mesh_t& mesh, const MorphingSpecification& specification, Increments& walk, MorphEnds& ends,
                       int n) {
  if (n < 1) return kFailure;
  const List<MorphingTarget>& targets = specification.targets;
  const int bound = specification.linear_vertex_count;
  int c = 0;
  for (const MorphingTarget& target : targets) c += qualifies(mesh, target, bound) ? 1 : 0;
  // The product is taken in 64 bits and kept below INT_MAX, so that the int index k * c + j cannot
  // overflow. Fewer than two qualifying vertices make no front edge.
  if (c < 2 || std::int64_t{c} * n >= INT_MAX) return kFailure;
  walk.count = n;
  TFE_TRY(walk.vertices.reserve(c + 1));
  TFE_TRY(walk.goals.resize(c * n));

  ends.vertices = {};
  // The last target counts as an end only when the first one touches the outer surface; otherwise
  // both ends stay 0.
  if (qualifies(mesh, targets.front(), bound) && touches_outer_surface(mesh, specification, targets.front().vertex)) {
    ends.vertices[0] = targets.front().vertex;
    if (qualifies(mesh, targets.back(), bound)) ends.vertices[1] = targets.back().vertex;
  }

  const double step = 1.0 / n;
  for (const MorphingTarget& target : targets) {
    if (!qualifies(mesh, target, bound)) continue;
    const int v = target.vertex;
    const int j = walk.vertices.count();
    walk.vertices.push_reserved({.vertex = v, .start = mesh.point(v)});
    // Targets are given in input coordinates and must be brought into the mesh frame before the
    // difference is taken. Going from x = 0 to x = 3 in 3 increments, d is 1 and the goals are 1,
    // 2 and 3.
    const Vec3 d = (mesh.frame.from_input(target.position) - mesh.point(v)) * step;
    Vec3 at = mesh.point(v);
    for (int k = 0; k < n; ++k) {
      at += d;
      // Here c equals the final number of walk vertices, because the same qualifies test counted
      // them; this keeps the layout in step with goal().
      walk.goals[k * c + j] = at;
    }
  }

  // Tag 0 is put in by hand because the loop below leaves out untagged triangles.
  TFE_TRY(ends.outer_tags.insert(0));
  for (const int f : LiveIds(mesh.triangles)) {
    const int tag = mesh.triangles.tag[f];
    if (tag != 0 && !on_seam(specification, tag)) TFE_TRY(ends.outer_tags.insert(tag));
  }
  return kOk;
}

// What one increment hands back besides its status.
struct IncrementOutcome {
  // Vertices were still failing when the tries ran out. This is no error status, and the walk goes
  // on with the next increment.
  bool failed = false;
  bool used_fallback = false;
};

// The shared state of one increment's fall-backs.
struct Fallbacks {
  // Counts the surface fall-backs from both places in run that start one, so they add up towards
  // the heavy and the splitting thresholds.
  int count = 0;
  bool heavy = false;
};

// The purge comes first, and the seam triangles, front edges and border edges are collected again
// after it, since the new cover is laid from the seam record.
int rebuild_cover(tfe_mesh_t& mesh, tfe_cover_t& cover, tfe_seam_crack_t& seam, double min_front_length) {
  TFE_TRY(tfe_mesh_purge_excluded_tets(mesh));
  TFE_TRY(tfe_seam_collect_seam_triangles(mesh, seam));
  TFE_TRY(tfe_seam_collect_front_edges(mesh, seam));
  TFE_TRY(tfe_seam_collect_border_edges(mesh, seam));
  return tfe_cover_lay(mesh, cover, seam, min_front_length);
}

// Splits round each failing vertex when the fall-backs reach the third, then optimises the surface round them.
int optimise_surface_near(tfe_mesh_t& mesh, tfe_smo_t& smo, MorphingSpecification& specification,
                          const tfe_intlist_t& failing, int r, const Fallbacks& fallbacks) {
  if (fallbacks.count == kSplittingFallback) {
    for (const int v : failing) {
      bool split = false;
      TFE_TRY(tfe_morph_split_edges_around(mesh, smo, v, split));
    }
  }
  return tfe_morph_surface_optimize_failed(mesh, specification, failing, r, fallbacks.heavy);
}

class Increment {
 public:
  // Keeps references only, so the walk, the ends and the mesh structures must outlive the object.
  // Renames made in one increment are thereby seen by the next.
  Increment(tfe_mesh_t& mesh, tfe_smo_t& smo, tfe_cover_t& cover, tfe_seam_crack_t& seam,
            MorphingSpecification& specification, Increments& walk, MorphEnds& ends, double min_front_length)
      : mesh_(mesh),
        smo_(smo),
        cover_(cover),
        seam_(seam),
        specification_(specification),
        walk_(walk),
        ends_(ends),
        min_front_length_(min_front_length) {}

  int run(int k, IncrementOutcome& outcome);

 private:
  int move_vertices(int k, int iteration, int limit, const tfe_intlist_t& active, tfe_intlist_t& failing);
  // Compares with the targets' current ids, which works only because move_vertices renames the
  // targets along with the walk.
  bool holds_front_end(const tfe_intlist_t& vertices) const {
    const List<MorphingTarget>& targets = specification_.targets;
    return !targets.empty() && (vertices.contains(targets.front().vertex) || vertices.contains(targets.back().vertex));
  }

  tfe_mesh_t& mesh_;
  tfe_smo_t& smo_;
  tfe_cover_t& cover_;
  tfe_seam_crack_t& seam_;
  MorphingSpecification& specification_;
  Increments& walk_;
  MorphEnds& ends_;
  double min_front_length_;
};

// Tries to move the listed walk entries to their goals for increment k and collects those that
// fail. Both lists hold indices into the walk, not vertex ids, so they stay valid when a vertex is
// renamed.
int Increment::move_vertices(int k, int iteration, int limit, const tfe_intlist_t& active, tfe_intlist_t& failing) {
  int status = kOk;
  for (const int j : active) {
    status = kOk;
    Increments::CrackVertex& crack = walk_.vertices[j];
    const int v = crack.vertex;
    // A vertex that is gone or has no tetrahedron is passed over without being listed as failing,
    // so it does not cause another try.
    if (v == 0 || mesh_.vertices.is_deleted(v) || mesh_.vertices.tetra.value_or(v, 0) == 0) continue;
    const CrackMoveMode mode{.specification = &specification_,
                             .increment = k,
                             .final_pass = iteration >= limit - 1,
                             .last_increment = k + 1 == walk_.count,
                             .report_errors = true,
                             .collapses = true,
                             .near_end = iteration >= limit - 3};
    CrackMoveOutcome outcome;
    status = tfe_morph_vertex(mesh_, smo_, &ends_, v, crack.start, walk_.goal(k, j), mode, outcome);
    if (outcome.failed) TFE_TRY(failing.push(j));
    crack.vertex = outcome.new_id;
    for (MorphingTarget& target : specification_.targets) {
      // Matched by the old id, since the targets still hold it at this point.
      if (target.vertex == v) {
        target.vertex = outcome.new_id;
        break;
      }
    }
  }
  return status;
}

// Repeats the move for the vertices that failed the time before until none is left or the limit is
// reached. The help between tries grows: the cover is laid again when a front end fails, then
// comes surface optimisation, then volume optimisation just before the final try.
int Increment::run(int k, IncrementOutcome& outcome) {
  outcome = {};
  // The zone radius in local sizes: 5 for k = 0 and k = 1, 7 for k = 2, 8 for k = 3.
  const int r = k <= 1 ? kFirstZoneFactor : k + kFirstZoneFactor;
  tfe_intlist_t active;
  tfe_intlist_t failing;
  tfe_intlist_t failing_vertices;
  for (int j = 0; j < walk_.vertices.count(); ++j) TFE_TRY(active.push(j));

  int limit = kIterations;
  Fallbacks fallbacks;
  bool rebuilt_before = false;
  int status = kOk;
  for (int i = 0; i < limit; ++i) {
    TFE_TRY(tfe_mesh_poll_interrupt(mesh_));
    failing.clear();
    status = move_vertices(k, i, limit, active, failing);
    if (status == kNoMemory) return status;
    if (failing.empty()) return status;
    // True when the last try moved none of its vertices successfully. Comparing the counts alone
    // would hide the intent, so membership is tested too.
    const bool same = failing.count() == active.count() &&
                      std::all_of(failing.begin(), failing.end(), [&](int j) { return active.contains(j); });

    // After the last try no other follows, so reworking the mesh would serve nothing.
    if (i < limit - 1) {
      failing_vertices.clear();
      for (const int j : failing) {
        if (walk_.vertices[j].vertex > 0) TFE_TRY(failing_vertices.push(walk_.vertices[j].vertex));
      }
      // Leaves the active list as it was, which is not empty here, so the increment is reported as
      // failed.
      if (failing_vertices.empty()) break;

      bool rebuilt = false;
      if (holds_front_end(failing_vertices)) {
        TFE_TRY(rebuild_cover(mesh_, cover_, seam_, min_front_length_));
        rebuilt = true;
      }
      // Laying the cover again did not help in the previous round, so the surface is optimised
      // without waiting for the last tries.
      if (rebuilt_before && same) {
        outcome.used_fallback = true;
        ++fallbacks.count;
        fallbacks.heavy = fallbacks.count > kHeavyFallbacks;
        status = optimise_surface_near(mesh_, smo_, specification_, failing_vertices, r, fallbacks);
        TFE_TRY(status);
      }
      // Ends a stuck increment early. At i = 7 with limit 15 the limit becomes 11: tries 7, 8 and
      // 9 are each followed by the surface fall-back below, try 9 also by the volume one, and try
      // 10 is the last. While the cover is laid again in each round, the limit stays at 15 and the
      // fall-backs start at i = 11.
      if (!rebuilt && 6 < i && i < limit - 4) limit = i + 4;
      if (i >= limit - 4) {
        outcome.used_fallback = true;
        ++fallbacks.count;
        fallbacks.heavy = fallbacks.heavy || fallbacks.count > kHeavyFallbacks;
        status = optimise_surface_near(mesh_, smo_, specification_, failing_vertices, r, fallbacks);
        TFE_TRY(status);
      }
      if (i >= limit - 2) {
        outcome.used_fallback = true;
        status = tfe_morph_volume_optimize_failed(mesh_, specification_, failing_vertices, r);
        TFE_TRY(status);
      }
      rebuilt_before = rebuilt;
    }
    // Only the failing vertices are tried again; the swapped-out list is cleared at the top of the
    // loop.
    active.swap(failing);
  }
  outcome.failed = !active.empty();
  return status;
}

}  // namespace

// Counts the steps so that the farthest vertex moves less than one average front length in each. A
// distance of 2.5 with an average of 1 gives floor(2.5) + 1 = 3 steps, and a distance of exactly 2
// also gives 3.
int tfe_morph_increment_count(const tfe_mesh_t& mesh, const MorphingSpecification& specification,
                              double average_front_length, int vertex_bound, int& count) {
  count = 0;
  // Written as a negated comparison so that NaN is refused together with zero and negative
  // lengths.
  if (!(average_front_length > 0) || !std::isfinite(average_front_length)) return kFailure;
  double largest = -1;
  int qualifying = 0;
  for (const MorphingTarget& target : specification.targets) {
    if (!qualifies(mesh, target, vertex_bound)) continue;
    const Vec3 goal = mesh.frame.from_input(target.position);
    if (!is_finite(goal)) return kFailure;
    largest = std::max(largest, squared_distance(mesh.point(target.vertex), goal));
    ++qualifying;
  }
  // The largest distance, not its square, counts the front lengths to walk.
  const double lengths = largest < 0 ? 0 : std::floor(std::sqrt(largest) / average_front_length) + 1;
  // Must come before the cast, because converting a double beyond the range of int is undefined.
  // The factor keeps the goal table, one entry per vertex and increment, within int as well.
  if (!std::isfinite(lengths) || lengths * std::max(qualifying, 1) >= INT_MAX) return kFailure;
  // Without a qualifying target the length count is 0 and one increment is reported.
  count = std::max(1, static_cast<int>(lengths));
  return kOk;
}

int tfe_morph_incremental(tfe_mesh_t& mesh, tfe_smo_t& smo, tfe_cover_t& cover, tfe_seam_crack_t& seam,
                          MorphingSpecification& specification, double min_front_length, double average_front_length,
                          int vertex_bound, bool& used_fallback) {
  used_fallback = false;
  int n = 0;
  TFE_TRY(tfe_morph_increment_count(mesh, specification, average_front_length, vertex_bound, n));

  Increments walk;
  MorphEnds ends;
  TFE_TRY(prepare_increments(mesh, specification, walk, ends, n));
  Increment increment(mesh, smo, cover, seam, specification, walk, ends, min_front_length);
  int status = kOk;
  for (int k = 0; k < n; ++k) {
    tfe_mesh_log(mesh, kVerboseMorphing, "Applying incremental morphing, increment number = %d \n", k + 1);
    IncrementOutcome outcome;
    status = increment.run(k, outcome);
    if (status != kOk) break;
    used_fallback = used_fallback || outcome.used_fallback;
    // The next increment starts again with the full set of vertices, so one that lagged behind
    // here is tried against its next goal.
    if (outcome.failed) tfe_mesh_log(mesh, kVerboseMorphing, "Failed to morph all nodes in increment %d \n", k + 1);
  }
  return status;
}

}  // namespace tfe
