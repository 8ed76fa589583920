/*
 * Covers a missing triangle with mesh faces by advancing a front of edges until none is left, the
 * budget is used up or a round changes nothing. A round first takes apexes that the mesh already
 * offers. If that achieves nothing, it clears edges that cross the triangle ahead of the front, by
 * removing or splitting them, and in one mode it finally pushes the front's own vertices. The
 * budget is both allowance and sign of progress, so each step that should count has to lower it.
 * Shells live in buffers of the recovery state, and building into one overwrites what it held.
 */
#include "kernel/geometry/proximity.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/messages.h"
#include "operators/edge_removal.h"
#include "operators/edge_split.h"
#include "operators/vertex_smoothing.h"
#include "recovery/backtracking.h"
#include "recovery/bookkeeping.h"
#include "recovery/face_attempt.h"
#include "recovery/intersections.h"
#include "recovery/patch.h"
#include "recovery/vertex_push.h"

namespace tfe {
namespace {

constexpr int kVerboseFailedSplits = 102;
constexpr int kVerboseMoves = 110;

constexpr tfe_shell_opts_t kSplit{
    .min_volume = 1e-8, .min_ring = 3, .max_ring = kUnlimited, .flags = SHELL_KEEP_REQUIRED_EDGE};
// Removal is limited to rings of 3 to 8, while kSplit sets no upper bound, so an edge with too
// large a ring to be removed can still be split.
constexpr tfe_shell_opts_t kRemoval{.min_volume = 1e-8, .min_ring = 3, .max_ring = 8, .flags = SHELL_KEEP_CONSTRAINTS};
constexpr tfe_op_opts_t kSmoothing{.flags = TFE_BALL_KEEP_EVERYTHING, .min_volume = 1e-8, .quality_factor = 1.01};

struct Limits {
  int splits;
  int moves;
};
// Both limits apply to tallies of the whole patch, which are not reset between rounds.
constexpr Limits kSurfaceIntact{.splits = 311, .moves = 111};
constexpr Limits kSurfaceMaySplit{.splits = 111111, .moves = 11};

// An edge of the mesh that crosses the triangle ahead of the front.
struct Obstacle {
  Edge ends;
  // Held by value: placing a vertex may grow the point array, and snap_to_end() measures against
  // this point again after the ends may have moved.
  Vec3 point;
  int surface_edge;  // its id, 0 when it is not an edge of the surface
};

// Where a walk along the front goes on.
enum class Resume { NextObstacle, NextEdge, Afresh };

bool may_split_surface(const Patch& patch) { return patch.params.intersection_phase; }
const Limits& limits(const Patch& patch) { return may_split_surface(patch) ? kSurfaceMaySplit : kSurfaceIntact; }
bool may_move(const Patch& patch) { return patch.vertices_moved < limits(patch).moves; }
// The test is <= 0 because one step can take two units: a split and the triangle to its new vertex
// lead from 1 straight to -1.
bool is_over(const Patch& patch) { return patch.budget <= 0 || patch.front.front_edges() == 0; }

// Progress is recognized only by a lower budget. A change that is not charged would look like a
// standstill to advance() and could end tfe_triins_grow() early.
void spend(Patch& patch, int& tally) {
  ++tally;
  --patch.budget;
}

// How far from the triangle's plane a point still lies in it.
double tolerance(const Patch& patch) {
  constexpr double kSlab = 2.000001;
  constexpr double kThin = 0.001;
  const MeshParameters& run = patch.mesh.params;
  // With a scaled resolution of 0.001 the slab reaches 0.002000001 to either side here. Below it
  // is 0.001 when surface edges may be split or the resolution is enforced, and 0.000001
  // otherwise.
  if (patch.variant == PatchVariant::AtResolution) return kSlab * run.scaled_resolution;
  return may_split_surface(patch) || run.enforce_numerical_resolution ? run.scaled_resolution
                                                                      : kThin * run.scaled_resolution;
}

int build_shell(Patch& patch, tfe_shell_t& shell, const Edge& edge, bool& built) {
  return tfe_shell_build(patch.mesh, shell, edge[0], edge[1], 0, built);
}

int add_triangle(Patch& patch, int apex) {
  // Charged directly and without a tally, since the front itself counts the patch's triangles.
  --patch.budget;
  return patch.front.add_triangle(apex);
}

// Of the ring around the front's edge: a vertex of the front, else one that lies in the plane. 0 when none will do.
int choose_apex(const Patch& patch, const tfe_shell_t& shell) {
  const bool exact = patch.variant == PatchVariant::Exact;
  int apex = 0;
  double bound = square(tolerance(patch));
  for (const int v : shell.ring) {
    const bool on_loop = patch.front.on_loop(v);
    const double offset = on_loop ? 0 : square(patch.front.height(patch.mesh.point(v)));
    // Exact looks for the smallest offset: with a bound of 1e-6 and squared offsets of 4e-8 and
    // then 1e-8, the second vertex wins if both pass check_apex(). Otherwise the first vertex
    // within the bound is kept, and only a vertex of the front can still replace it.
    const bool in_plane = exact ? offset < bound : apex == 0 && offset <= bound;
    if (!(on_loop || in_plane) || !patch.front.check_apex(v)) continue;
    if (on_loop && !exact) return v;
    apex = v;
    // A front vertex sets the bound to 0, after which no vertex that is merely near the plane can
    // displace it.
    if (exact) bound = offset;
  }
  return apex;
}

int take_existing_faces(Patch& patch) {
  tfe_shell_t& shell = patch.state.face_shell;
  // The walk stays valid after a triangle is added, so one pass can add several. The shell is
  // rebuilt for each edge, and an edge without a shell or apex is passed over.
  for (patch.front.rewind(); !is_over(patch) && patch.front.next_edge();) {
    bool built = false;
    TFE_TRY(build_shell(patch, shell, patch.front.edge(), built));
    const int apex = built ? choose_apex(patch, shell) : 0;
    if (apex == 0) continue;
    if (may_split_surface(patch) || !patch.mesh.vertices.is_surface(apex)) {
      ++patch.apexes_found;
      TFE_TRY(add_triangle(patch, apex));
    } else if (patch.surface_triangle != 0 && !holds(patch.triangle, apex)) {
      // While the surface has to stay intact, a surface vertex in the triangle's plane that is not
      // one of its corners is recorded as an intersection instead of being used. This costs no
      // budget, so advance() still goes on to the obstacles.
      tfe_isect_flag_triangle(patch.mesh, patch.surface_triangle);
      TFE_TRY(tfe_isect_register_quad(patch.mesh, apex, patch.triangle));
    }
  }
  return kOk;
}

int register_intersection(Patch& patch, const Obstacle& obstacle) {
  tfe_mesh_t& mesh = patch.mesh;
  const int f = patch.surface_triangle;
  // An edge that shares a corner with the triangle is not recorded, nor is anything when the patch
  // stands for no surface triangle.
  if (f == 0 || holds(patch.triangle, obstacle.ends[0]) || holds(patch.triangle, obstacle.ends[1])) return kOk;
  tfe_isect_flag_edge(mesh, obstacle.surface_edge);
  tfe_isect_flag_triangle(mesh, f);
  return tfe_isect_register_edge_triangle(mesh, mesh.edges.vertices[obstacle.surface_edge], mesh.triangles.vertices[f]);
}

int remove_obstacle(Patch& patch, tfe_shell_t& shell, bool& removed) {
  TFE_TRY(tfe_shell_remove_edge(patch.mesh, shell, kRemoval, removed));
  if (removed) spend(patch, patch.edges_removed);
  return kOk;
}

int split_at_pending(Patch& patch, tfe_shell_t& shell, bool& split) {
  // The pending vertex must have been placed before. After a failure it stays pending and can be
  // tried again.
  return tfe_shell_split_edge(patch.mesh, shell, patch.pending.id(), kSplit, split);
}

// Makes the vertex that has just gone in the next apex, and a vertex of the surface edge that it splits, if any.
int advance_to_pending(Patch& patch, int surface_edge) {
  // Released first, so that the next place() makes a new vertex instead of moving this one, which
  // is now part of the mesh.
  const int v = patch.pending.release();
  spend(patch, patch.edges_split);
  if (surface_edge != 0) {
    // A vertex on a surface edge belongs to the surface from now on, so its kind changes before
    // the edge is recorded as split there.
    patch.mesh.vertices.set_kind(v, VertexKind::Surface);
    TFE_TRY(tfe_recover_split_missing_edge(patch.mesh, surface_edge, v, patch.state));
  }
  return add_triangle(patch, v);
}

void report_failed_split(const tfe_mesh_t& mesh, const Edge& first, const Edge& second) {
  tfe_mesh_log(mesh, kVerboseFailedSplits, "  splif %d %d\n", tfe_mesh_find_surface_edge(mesh, first),
               tfe_mesh_find_surface_edge(mesh, second));
}

bool is_off_front(const Patch& patch, const Edge& edge) {
  // Edges that touch the front are no obstacles here; their end on the front is a ring vertex that
  // choose_apex() has already weighed.
  return !patch.front.on_loop(edge[0]) && !patch.front.on_loop(edge[1]);
}

std::optional<Obstacle> nearest_obstacle(const Patch& patch, const tfe_shell_t& shell) {
  const tfe_mesh_t& mesh = patch.mesh;
  std::optional<Obstacle> nearest;
  double bound = square(tolerance(patch));
  for (int i = 0; i < shell.tetras.count(); ++i) {
    const Edge ends = ring_edge(shell, i);
    if (!is_off_front(patch, ends)) continue;
    const std::optional<Vec3> point = tfe_triins_edge_crossing_point(mesh, patch.triangle, ends, tolerance(patch));
    if (!point) continue;
    const double gap = tfe_geom_point_segment_distance(*point, mesh.point(ends[0]), mesh.point(ends[1]));
    if (!(gap < bound) || !patch.front.check_point(*point)) continue;
    // Each accepted crossing tightens the bound, so a later edge must be strictly closer to
    // replace it, and the first of two equals stays.
    bound = gap;
    nearest = {ends, *point, tfe_mesh_find_surface_edge(mesh, ends)};
  }
  return nearest;
}

// Takes an end of the obstacle as the apex when the crossing is as good as there.
int snap_to_end(Patch& patch, const Obstacle& obstacle, Resume& resume) {
  const tfe_mesh_t& mesh = patch.mesh;
  const auto gap = [&](int v) { return squared_distance(obstacle.point, mesh.point(v)); };
  const int end = gap(obstacle.ends[0]) <= gap(obstacle.ends[1]) ? obstacle.ends[0] : obstacle.ends[1];
  // A vertex that is or ever was on a loop is refused, so the snap brings in only vertices new to
  // the front. In every refusal `resume` stays as it was, which tells the caller that nothing was
  // added.
  if (!(gap(end) < square(tolerance(patch))) || patch.front.is_registered(end)) return kOk;
  for (const int v : patch.front.edge()) {
    if (tfe_recover_boundary_edge_between(mesh, {v, end}) != 0) return kOk;
  }
  resume = Resume::Afresh;
  return add_triangle(patch, end);
}

int smooth_ring(Patch& patch, const tfe_shell_t& shell) {
  tfe_mesh_t& mesh = patch.mesh;
  tfe_ball_t& ball = patch.state.collapse_ball;
  for (const int v : shell.ring) {
    // Surface vertices and those in the modified set, which holds the loops and the patch, stay
    // where they are. The move limit is tested again for each vertex, as every success counts
    // towards it.
    if (!may_move(patch) || mesh.vertices.is_surface(v) || mesh.modified->vertices.contains(v)) continue;
    bool collected = false;
    bool moved = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
    if (collected) TFE_TRY(tfe_op_smooth_vertex(mesh, ball, kSmoothing, moved));
    if (moved) spend(patch, patch.vertices_moved);
  }
  return kOk;
}

int push_ends(Patch& patch, const Edge& edge, double& displacement) {
  constexpr double kShareOfResolution = 0.01;
  const double distance = kShareOfResolution * patch.mesh.params.scaled_resolution;
  TFE_TRY(tfe_recover_search_position(patch.mesh, patch.state, edge, /*layers=*/1, distance, displacement));
  // One push costs one unit, however many vertices it shifted; a displacement of 0 costs nothing.
  if (displacement > 0) spend(patch, patch.vertices_moved);
  return kOk;
}

int split_with_moves(Patch& patch, tfe_shell_t& shell, const Obstacle& obstacle, bool& split) {
  TFE_TRY(patch.pending.place(obstacle.point));
  TFE_TRY(split_at_pending(patch, shell, split));
  // The means escalate: split as things stand, then smooth the ring and split again, then push the
  // ends. The last applies only to a surface edge, whose ends smooth_ring() does not touch.
  if (split || !may_move(patch)) return kOk;
  TFE_TRY(smooth_ring(patch, shell));
  TFE_TRY(split_at_pending(patch, shell, split));
  if (split || !may_move(patch) || obstacle.surface_edge == 0) return kOk;
  double displacement = 0;
  TFE_TRY(push_ends(patch, obstacle.ends, displacement));
  return displacement > 0 ? split_at_pending(patch, shell, split) : kOk;
}

int clear_nearest_obstacle(Patch& patch, Resume& resume) {
  tfe_shell_t& shell = patch.state.face_shell;
  // This must come before the shell is rebuilt around the obstacle below, since both use
  // face_shell and the ring of the front's edge is lost then.
  const std::optional<Obstacle> obstacle = nearest_obstacle(patch, shell);
  if (!obstacle) return kOk;
  if (obstacle->surface_edge != 0 && !may_split_surface(patch)) return register_intersection(patch, *obstacle);

  TFE_TRY(snap_to_end(patch, *obstacle, resume));
  bool built = false;
  // After a successful snap the shell is not built, so `built` stays false and the next line
  // returns.
  if (resume != Resume::Afresh) TFE_TRY(build_shell(patch, shell, obstacle->ends, built));
  if (!built) return kOk;

  bool done = false;
  if (obstacle->surface_edge == 0) TFE_TRY(remove_obstacle(patch, shell, done));
  // `resume` is still NextObstacle, with which the walk simply continues at the next edge of the
  // front.
  if (done) return kOk;
  TFE_TRY(split_with_moves(patch, shell, *obstacle, done));
  if (done) {
    resume = Resume::Afresh;
    return advance_to_pending(patch, obstacle->surface_edge);
  }
  report_failed_split(patch.mesh, obstacle->ends, patch.front.edge());
  // Worth a second try, because push_ends() may have brought an end closer to the crossing.
  return snap_to_end(patch, *obstacle, resume);
}

// An edge that passes right through the slab around the plane.
std::optional<Obstacle> obstacle_through_slab(const Patch& patch, const Edge& ends) {
  const tfe_mesh_t& mesh = patch.mesh;
  const tfe_triins_t& front = patch.front;
  const Vec3& from = mesh.point(ends[0]);
  const Vec3& to = mesh.point(ends[1]);
  // Only an edge that rises from below the slab to above it counts. With a tolerance of 0.002,
  // heights of -0.003 and 0.009 pass, and the crossing lies at a share of 0.003 / 0.012 = 0.25.
  if (!is_off_front(patch, ends) || front.height(from) > -tolerance(patch) || front.height(to) < tolerance(patch)) {
    return std::nullopt;
  }
  const double rise = dot(to - from, front.normal());
  const double share = rise == 0 ? 0.5 : dot(mesh.point(patch.triangle[0]) - from, front.normal()) / rise;
  const Vec3 point = from + share * (to - from);
  if (!front.check_point(point)) return std::nullopt;
  return Obstacle{ends, point, tfe_mesh_find_surface_edge(mesh, ends)};
}

int insert_by_backtracking(Patch& patch, Resume& resume) {
  const std::array<Edge, 1> edges{patch.front.edge()};
  BacktrackResult result = BacktrackResult::Nothing;
  TFE_TRY(tfe_recover_backtrack(patch.mesh, patch.pending.id(), {.edges = edges}, patch.state, result));
  // `resume` is left alone, so the caller reports the failed split and the next ring edge gets its
  // turn.
  if (result == BacktrackResult::Nothing) return kOk;
  resume = Resume::NextEdge;
  if (result == BacktrackResult::Inserted) return advance_to_pending(patch, 0);
  --patch.budget;
  // The vertex stays in the mesh but does not become an apex. It is released and counted as a
  // split, for one unit of budget.
  if (result == BacktrackResult::Partial) {
    ++patch.edges_split;
    patch.pending.release();
  }
  return kOk;
}

int clear_through_slab(Patch& patch, const Obstacle& obstacle, Resume& resume) {
  if (obstacle.surface_edge != 0 && !may_split_surface(patch)) return register_intersection(patch, obstacle);
  // Not face_shell: clear_first_obstacle() is still going through that ring and continues with it
  // if this obstacle cannot be cleared.
  tfe_shell_t& shell = patch.state.edge_shell;
  bool built = false;
  TFE_TRY(build_shell(patch, shell, obstacle.ends, built));
  if (!built) return kOk;

  // An edge that comes back after its removal is split, or removals could undo each other for ever.
  tfe_pairset_t& removed_before = patch.state.removed_crossings;
  bool done = false;
  if (obstacle.surface_edge == 0 && !removed_before.contains(obstacle.ends)) {
    TFE_TRY(remove_obstacle(patch, shell, done));
  }
  if (done) {
    // The removal may have changed the tetrahedra around the front, so both the ring and the walk
    // are given up and a new round starts with the existing faces.
    resume = Resume::Afresh;
    return removed_before.append(obstacle.ends);
  }

  TFE_TRY(patch.pending.place(obstacle.point));
  TFE_TRY(split_at_pending(patch, shell, done));
  if (done) {
    resume = Resume::NextEdge;
    return advance_to_pending(patch, obstacle.surface_edge);
  }
  if (may_split_surface(patch)) TFE_TRY(insert_by_backtracking(patch, resume));
  if (resume == Resume::NextObstacle) report_failed_split(patch.mesh, patch.front.edge(), obstacle.ends);
  return kOk;
}

int clear_first_obstacle(Patch& patch, Resume& resume) {
  const tfe_shell_t& shell = patch.state.face_shell;
  for (int i = 0; i < shell.tetras.count() && resume == Resume::NextObstacle; ++i) {
    const std::optional<Obstacle> obstacle = obstacle_through_slab(patch, ring_edge(shell, i));
    if (obstacle) TFE_TRY(clear_through_slab(patch, *obstacle, resume));
  }
  return kOk;
}

int clear_obstacles(Patch& patch) {
  // Tested once per walk, so a walk that starts below the limit may end above it.
  if (patch.edges_split >= limits(patch).splits) return kOk;
  const auto clear = patch.variant == PatchVariant::Exact ? clear_nearest_obstacle : clear_first_obstacle;
  Resume resume = Resume::NextEdge;
  for (patch.front.rewind(); resume != Resume::Afresh && !is_over(patch) && patch.front.next_edge();) {
    resume = Resume::NextObstacle;
    bool built = false;
    TFE_TRY(build_shell(patch, patch.state.face_shell, patch.front.edge(), built));
    // Only Afresh ends the walk; NextObstacle, left when nothing worked, leads on to the next edge
    // just as NextEdge does.
    if (built) TFE_TRY(clear(patch, resume));
  }
  return kOk;
}

int push_front_vertices(Patch& patch) {
  for (patch.front.rewind(); may_move(patch) && patch.front.next_edge();) {
    double displacement = 0;
    TFE_TRY(push_ends(patch, patch.front.edge(), displacement));
    if (displacement > 0) {
      tfe_mesh_log(patch.mesh, kVerboseMoves, "moving vertex : %e / %e\n", displacement,
                   patch.mesh.params.scaled_resolution);
    }
  }
  return kOk;
}

// Tries the means from the mildest on, and stops at the first that does something.
int advance(Patch& patch) {
  const int budget = patch.budget;
  TFE_TRY(take_existing_faces(patch));
  if (patch.budget == budget) TFE_TRY(clear_obstacles(patch));
  if (patch.budget == budget && may_split_surface(patch) && patch.variant == PatchVariant::Exact) {
    TFE_TRY(push_front_vertices(patch));
  }
  return kOk;
}

}  // namespace

int tfe_triins_grow(Patch& patch) {
  constexpr int kPatience = 21;  // rounds that only make room, which backtracking can do for ever

  int idle_rounds = 0;
  int gains = 0;
  // Starting one above the real budget lets the first round run. After that, a round that spends
  // nothing ends the loop.
  for (int budget = patch.budget + 1; patch.budget < budget && !is_over(patch);) {
    budget = patch.budget;
    // Splits and moves lower the budget but are no gains. Only triangles and removed edges reset
    // the idle count, and at AtResolution the growth stops at the 22nd idle round in a row.
    const int gains_before = std::exchange(gains, patch.front.patch_triangles().count() + patch.edges_removed);
    idle_rounds = gains == gains_before ? idle_rounds + 1 : 0;
    if (patch.variant == PatchVariant::AtResolution && idle_rounds > kPatience) break;
    TFE_TRY(tfe_mesh_poll_interrupt(patch.mesh));
    TFE_TRY(advance(patch));
  }
  return kOk;
}

}  // namespace tfe
