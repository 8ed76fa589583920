/*
 * Eliminates a vertex by collapsing it onto a target, changing the mesh around it until a collapse
 * is accepted or the budget runs out. Both entry points choose a Settings and share the rest.
 * Targets are first tried directly, with spokes removed in between; then the vertex is pushed
 * toward each target while neighbours are moved, spokes split and link edges or faces flipped; a
 * final collapse without a given target is optional. The ball in the recovery state describes the
 * current connectivity, so it must be collected again after a change of it.
 */
#include "recovery/vertex_elimination.h"

#include "kernel/containers/backwards.h"
#include "kernel/mesh/entity_hashes.h"
#include "operators/edge_split.h"
#include "operators/face_flip.h"
#include "operators/shell_reduction.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_move.h"
#include "recovery/intersections.h"
#include "recovery/pending_vertex.h"

namespace tfe {
namespace {

constexpr double kMinVolume = 1e-8;
constexpr double kShortestStep = 1e-4;
constexpr std::uint32_t kBallFlags =
    TFE_BALL_KEEP_SURFACE_VERTEX | TFE_BALL_KEEP_REQUIRED_VERTEX | TFE_BALL_ALONG_SURFACE;

// What tells the two forms of the elimination apart.
struct Settings {
  // Used for the vertex being eliminated, both when it collapses and when it is pushed toward a
  // target; the next field is for moves of the vertices around it.
  tfe_op_opts_t centre;
  tfe_op_opts_t neighbour;
  tfe_shell_opts_t spoke_removal;  // a spoke is an edge at the vertex
  tfe_shell_opts_t spoke_split;
  tfe_shell_opts_t link_change;  // the link is the boundary of its ball
  StepSearch neighbour_search;
  int neighbour_targets;
  bool limit_modified_targets;
  double first_sweep_share;  // of the budget, for the spokes before any move
  double later_sweep_share;
  int flip_budget;
  // If set, a spoke that only lost some of its tetrahedra already ends a first sweep; otherwise
  // the sweep goes on until a spoke is gone.
  bool flips_end_first_sweep;
};

// Starts from the options of the current strategy and overrides what elimination needs. The search
// for new positions is more cautious once crossings are registered or the intersection phase runs.
Settings strategy_settings(const tfe_mesh_t& mesh, const tfe_recover_params_t& params) {
  constexpr double kAnyGain = 1.000000000001;
  constexpr StepSearch kBoldSearch{.retries = 12, .shortest = kShortestStep, .longest = 0.81};
  constexpr StepSearch kCautiousSearch{.retries = 10, .shortest = kShortestStep, .longest = 0.51};
  constexpr std::uint32_t kKeepModified = TFE_BALL_KEEP_MODIFIED_VERTICES | TFE_BALL_KEEP_MODIFIED_EDGES;

  Settings settings{
      .centre = params.collapse,
      .neighbour = params.smoothing,
      .spoke_removal = params.swap,
      .spoke_split = params.swap,
      .link_change = params.swap,
      .neighbour_search = tfe_isect_any(mesh) || params.intersection_phase ? kCautiousSearch : kBoldSearch,
      .neighbour_targets = 11,
      .limit_modified_targets = true,
      .first_sweep_share = 1,
      .later_sweep_share = 1,
      .flip_budget = kRecoveryFlipBudget,
      .flips_end_first_sweep = false};
  // With these flags off, modified vertices are spared by the is_modified tests in the sweeps and
  // moves below, so a new sweep has to make that test itself.
  settings.centre.flags &= ~kKeepModified;
  settings.neighbour.flags &= ~kKeepModified;
  settings.neighbour.volume_factor = settings.link_change.volume_factor = 0;
  settings.neighbour.quality_factor = kAnyGain;
  settings.spoke_removal.quality_factor = settings.link_change.quality_factor = kAnyGain;
  settings.spoke_split.min_volume = kMinVolume;
  settings.spoke_split.quality_factor = 0;
  settings.spoke_split.min_ring = 3;
  settings.spoke_split.max_ring = kUnlimited;
  return settings;
}

// Takes nothing from the strategy. The budget of the request also becomes the flip budget of each
// edge removal, so raising it makes single removals dearer as well as more numerous.
constexpr Settings resolution_settings(int budget) {
  constexpr double kLeastGain = 1.000001;
  constexpr std::uint32_t kShellFlags = SHELL_KEEP_CONSTRAINTS | SHELL_RANDOM_ACCEPTABLE;
  constexpr tfe_shell_opts_t kRemoval{
      .min_volume = kMinVolume, .quality_factor = kLeastGain, .min_ring = 3, .max_ring = 8, .flags = kShellFlags};
  return {.centre = {.flags = kBallFlags, .min_volume = kMinVolume},
          .neighbour = {.flags = kBallFlags, .min_volume = kMinVolume, .quality_factor = kLeastGain},
          .spoke_removal = kRemoval,
          .spoke_split = {.min_volume = kMinVolume, .min_ring = 3, .max_ring = kUnlimited, .flags = kShellFlags},
          .link_change = kRemoval,
          .neighbour_search = {.retries = 8, .shortest = kShortestStep, .longest = 0.51},
          .neighbour_targets = 8,
          .limit_modified_targets = false,
          .first_sweep_share = 2,
          .later_sweep_share = 0.5,
          .flip_budget = budget,
          .flips_end_first_sweep = true};
}

// One elimination in progress. It owns nothing: the mesh, state, request and settings belong to
// the caller, and merged_into is the caller's result, written directly by the collapses.
struct Elimination {
  tfe_mesh_t& mesh;
  tfe_recovery_t& state;
  const EliminationRequest& request;
  const Settings& settings;
  int v;
  int& merged_into;
  tfe_ball_t& ball = state.elim_ball;
  bool has_ball = false;
  // Counts over all targets together, as does the number of splits, so neither limit starts afresh
  // with the next target.
  int attempts = 0;
  int splits = 0;

  // Must be asked after each collapse, since once it holds the ball can no longer be used.
  bool is_over() const { return merged_into != 0 || !has_ball; }
};

bool is_modified(const tfe_mesh_t& mesh, int v) { return mesh.modified->vertices.contains(v); }

// The chance for each of `count` items that makes a sweep try about a share of the budget.
double sweep_ratio(const Elimination& run, double share, int count) {
  // Keeps the division defined for an empty list. With a budget of 10 and 20 items, a share of 2
  // gives about 1 and a share of 0.5 about 0.25; with 4 items a share of 1 gives about 2.5, so the
  // result is not capped at 1.
  constexpr double kAgainstZero = 0.001;
  return share * run.request.budget / (count + kAgainstZero);
}

int collect_ball(Elimination& run) { return tfe_mesh_collect_ball_of(run.mesh, run.ball, run.v, run.has_ball); }

int collapse_onto(Elimination& run, int target) {
  return tfe_op_collapse_vertex_onto(run.mesh, run.ball, target, run.settings.centre, run.merged_into);
}

// Appends to the list, so it has to be empty on entry. The requested targets come first, in
// reverse, then those neighbours of the vertex that are in the target set, if there is one.
int list_targets(Elimination& run) {
  tfe_mesh_t& mesh = run.mesh;
  const EliminationRequest& request = run.request;
  tfe_intlist_t& targets = run.state.elim_targets;
  for (const int target : Backwards(request.targets)) {
    TFE_TRY(targets.push(target));
  }
  for (int i = run.ball.vertices.count() - 1; i >= 0 && request.target_set != nullptr; --i) {
    if (request.target_set->contains(run.ball.vertices[i])) TFE_TRY(targets.push(run.ball.vertices[i]));
  }
  if (request.shuffle) {
    for (int& target : targets) std::swap(target, targets[tfe_rand_among(mesh, targets.count())]);
  }
  // Comes after the shuffle, which would otherwise undo it. Only the nearest target changes places
  // with the first: distances 5, 9, 2 become 2, 9, 5, not a sorted list.
  if (request.nearest_first && !targets.empty()) {
    const auto remoteness = [&](int w) { return squared_distance(mesh.point(w), mesh.point(run.v)); };
    std::iter_swap(targets.begin(), std::min_element(targets.begin(), targets.end(),
                                                     [&](int a, int b) { return remoteness(a) < remoteness(b); }));
  }
  return kOk;
}

// The order matters: sweep_spokes compares with >=, so a fuller removal must have the greater
// value.
enum class Removal { Refused, Thinned, Done };

int remove_edge(Elimination& run, const Edge& edge, int tetra, const tfe_shell_opts_t& opts, Removal& removal) {
  removal = Removal::Refused;
  tfe_shell_t& shell = run.state.elim_shell;
  bool ok = false;
  TFE_TRY(tfe_shell_build(run.mesh, shell, edge[0], edge[1], tetra, ok));
  if (!ok) return kOk;
  int flips = 0;
  TFE_TRY(tfe_shell_reduce_and_remove_edge(run.mesh, shell, opts, /*force=*/true, run.settings.flip_budget, flips, ok));
  // Flips that did not finish the job have still changed the mesh. Two flips with the edge still
  // there give Thinned, while no flip and no removal leave Refused.
  if (ok || flips > 0) removal = ok ? Removal::Done : Removal::Thinned;
  return kOk;
}

// Tries random spokes but the one to `spared`, until it gets as far as `enough` with one.
int sweep_spokes(Elimination& run, double share, int spared, Removal enough, bool& changed) {
  const tfe_ball_t& ball = run.ball;
  const double ratio = sweep_ratio(run, share, ball.vertices.count());
  for (int i = ball.vertices.count() - 1; i >= 0 && !changed; --i) {
    const int w = ball.vertices[i];
    // A spared id of 0 spares no spoke, as no vertex has that id. Modified neighbours are passed
    // over to keep the spokes that lead to them.
    if (!tfe_rand_accept(run.mesh, ratio) || w == spared || is_modified(run.mesh, w)) continue;
    Removal removal = Removal::Refused;
    TFE_TRY(remove_edge(run, {run.v, w}, ball.vertex_tetras[i], run.settings.spoke_removal, removal));
    changed = removal >= enough;
  }
  return kOk;
}

// Tries every target, and again after each spoke that it gets rid of.
int collapse_while_thinning(Elimination& run) {
  const Removal enough = run.settings.flips_end_first_sweep ? Removal::Thinned : Removal::Done;
  for (int pass = 1; run.has_ball; ++pass) {
    // The list is kept between passes. Only an empty one is made again, because a changed ball may
    // have brought in a neighbour from the target set.
    if (run.state.elim_targets.empty()) TFE_TRY(list_targets(run));
    for (const int target : run.state.elim_targets) {
      TFE_TRY(collapse_onto(run, target));
      if (run.is_over()) return kOk;
    }
    bool changed = false;
    // The budget limits the sweeps, not the collapses: with a budget of 3 there are at most three
    // sweeps, and the targets are tried a fourth time after the last.
    if (pass <= run.request.budget) TFE_TRY(sweep_spokes(run, run.settings.first_sweep_share, 0, enough, changed));
    if (!changed) break;
    TFE_TRY(collect_ball(run));
  }
  return kOk;
}

// Moves the centre toward the middle of its neighbours or toward one of them. A vertex of a chain or a patch only goes
// toward others of it.
int tfe_recover_relocate_vertex(tfe_mesh_t& mesh, tfe_ball_t& ball, const Settings& settings, bool& moved) {
  const auto move_toward = [&](const Vec3& goal) {
    return tfe_op_move_vertex_toward(mesh, ball, goal, settings.neighbour, settings.neighbour_search, moved);
  };
  const int n = ball.vertices.count();
  // A random start avoids favouring the neighbours that come first. With n = 5 and start = 3 the
  // loop visits 4, 0, 1, 2, 3, so each neighbour comes up once.
  const int start = tfe_rand_among(mesh, n) + 1;
  const bool confined = is_modified(mesh, ball.centre);
  if (!confined) {
    Vec3 sum;
    for (const int w : ball.vertices) sum += mesh.point(w);
    TFE_TRY(move_toward(sum / n));
  }
  // A confined centre may try all its neighbours if the settings do not limit it; otherwise the
  // fixed number of targets holds.
  int tries = confined && !settings.limit_modified_targets ? n : settings.neighbour_targets;
  for (int i = 1; i <= n && tries > 0 && !moved; ++i) {
    const int w = ball.vertices[(start + i) % n];
    // Skipped before the count goes down, so neighbours that are out of bounds use up no try.
    if (confined && !is_modified(mesh, w)) continue;
    --tries;
    TFE_TRY(move_toward(mesh.point(w)));
  }
  return kOk;
}

// Moves the free vertices of the tetrahedra that stopped the last move of v.
int move_blocking_neighbours(Elimination& run, bool& any_moved) {
  constexpr int kMovesPerAttempt = 7;
  tfe_mesh_t& mesh = run.mesh;
  tfe_intlist_t& blockers = run.state.blocking_vertices;
  blockers.clear();
  // Reads the tetrahedra that the last move of the ball's centre recorded, so it has to follow a
  // move made with BALL_COLLECT_BLOCKING set. Several of them can share a vertex, hence the test
  // for duplicates.
  for (int i = run.ball.blocking.count() - 1; i >= 0; --i) {
    for (const int w : mesh.tetras.vertices[run.ball.blocking[i]]) {
      if (w != run.v && tfe_recover_is_movable(mesh, w) && !blockers.contains(w)) TFE_TRY(blockers.push(w));
    }
  }
  int moves = 0;
  // The limit counts successful moves, so vertices that stay put do not use it up.
  for (int i = blockers.count() - 1; i >= 0 && moves < kMovesPerAttempt; --i) {
    bool collected = false;
    bool moved = false;
    // A separate ball is used, which leaves that of the vertex being eliminated intact for the
    // next attempt.
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, run.state.neighbour_ball, blockers[i], collected));
    if (collected) TFE_TRY(tfe_recover_relocate_vertex(mesh, run.state.neighbour_ball, run.settings, moved));
    if (moved) ++moves;
  }
  any_moved = moves > 0;
  return kOk;
}

// Puts a free vertex close to a fixed one that blocks, so that the next attempt has something to move.
int split_blocking_spoke(Elimination& run, bool& changed) {
  constexpr double kShareOfSpoke = 0.99;
  tfe_mesh_t& mesh = run.mesh;
  tfe_shell_t& shell = run.state.elim_shell;
  PendingVertex steiner(mesh);
  for (int i = run.ball.blocking.count() - 1; i >= 0; --i) {
    const Tetra tetra = mesh.tetras.vertices[run.ball.blocking[i]];
    for (const int u : tetra) {
      // Modified vertices are protected, and a Steiner vertex needs no helper in front of it, so
      // neither has its spoke split.
      if (u == run.v || is_modified(mesh, u) || mesh.vertices.kind(u) == VertexKind::Steiner) continue;
      bool built = false;
      TFE_TRY(tfe_shell_build(mesh, shell, run.v, u, 0, built));
      if (!built) continue;
      // The point lies just short of the blocking end: with v at 0 and u at 10 it falls at 9.9.
      TFE_TRY(steiner.place((1 - kShareOfSpoke) * mesh.point(run.v) + kShareOfSpoke * mesh.point(u)));
      TFE_TRY(tfe_shell_split_edge(mesh, shell, steiner.id(), run.settings.spoke_split, changed));
      if (!changed) continue;
      ++run.splits;
      return kOk;
    }
  }
  return kOk;
}

int remove_side_of_link_face(Elimination& run, int t, int face, bool& changed) {
  const tfe_mesh_t& mesh = run.mesh;
  // Tries the three sides of the face opposite v. Surface edges, modified edges and sides with
  // both ends modified stay, since removing them could undo the surface or the chain or patch
  // under construction.
  for (const Edge& side : opposite_sides_of(outward_face(mesh.tetras.vertices[t], face))) {
    if (tfe_mesh_find_surface_edge(mesh, side) != 0 || mesh.modified->edges.contains(side) ||
        (is_modified(mesh, side[0]) && is_modified(mesh, side[1]))) {
      continue;
    }
    Removal removal = Removal::Refused;
    TFE_TRY(remove_edge(run, side, t, run.settings.link_change, removal));
    // Thinning is enough here, because any flip already alters the link that held the vertex back.
    changed = removal != Removal::Refused;
    if (changed) break;
  }
  return kOk;
}

int flip_link_face(Elimination& run, int t, int face, bool& changed) {
  const Triangle corners = outward_face(run.mesh.tetras.vertices[t], face);
  // Only a face with all three corners modified is refused, as it may belong to the patch; with
  // two such corners the flip is still tried.
  if (std::all_of(corners.begin(), corners.end(), [&](int w) { return is_modified(run.mesh, w); })) return kOk;
  return tfe_flip_face23(run.mesh, t, face, run.settings.link_change, changed);
}

int sweep_link(Elimination& run, int (*change)(Elimination&, int t, int face, bool& changed), bool& changed) {
  const double ratio = sweep_ratio(run, 1, run.ball.tetras.count());
  // Stops at the first change, after which the listed tetrahedra may no longer exist. The position
  // of v in a tetrahedron is also the index of the face opposite it, which is the link face that
  // the callback needs.
  for (int i = run.ball.tetras.count() - 1; i >= 0 && !changed; --i) {
    if (!tfe_rand_accept(run.mesh, ratio)) continue;
    const int t = run.ball.tetras[i];
    TFE_TRY(change(run, t, position_of(run.mesh.tetras.vertices[t], run.v), changed));
  }
  return kOk;
}

// The first change of connectivity that can be had, from the nearest to the farthest.
int change_ball(Elimination& run, int target, bool& changed) {
  constexpr int kSmallestLink = 3;
  // With three neighbours or fewer the spokes are left alone and the other changes get their turn.
  if (run.ball.vertices.count() > kSmallestLink) {
    TFE_TRY(sweep_spokes(run, run.settings.later_sweep_share, target, Removal::Thinned, changed));
  }
  if (!changed && run.splits < run.request.max_splits) TFE_TRY(split_blocking_spoke(run, changed));
  if (!changed) TFE_TRY(sweep_link(run, remove_side_of_link_face, changed));
  if (!changed) TFE_TRY(sweep_link(run, flip_link_face, changed));
  // Collecting may find no ball, which ends the loop in force_toward. Without a change the old
  // ball still holds.
  return changed ? collect_ball(run) : kOk;
}

// Pushes v toward the target, and clears what stops it.
int force_toward(Elimination& run, int target) {
  TFE_TRY(collect_ball(run));
  // The attempt is counted in the condition, and the count carries over. With a budget of 10, a
  // first target that uses all ten leaves none for the next, whose loop ends at its first test.
  for (bool progress = true; progress && run.has_ball && ++run.attempts <= run.request.budget;) {
    TFE_TRY(collapse_onto(run, target));
    if (run.is_over()) break;
    // Has to be set before the move, as the tetrahedra recorded by it are what the neighbour moves
    // and the spoke split work from.
    run.ball.state |= BALL_COLLECT_BLOCKING;
    bool moved = false;
    TFE_TRY(tfe_op_move_vertex_search12(run.mesh, run.ball, run.mesh.point(target), kShortestStep, run.settings.centre,
                                        moved));
    // Progress means that something around the vertex gave way, not that the vertex itself moved.
    // Connectivity is changed only if no neighbour could be moved, and the loop ends when that
    // fails too.
    TFE_TRY(move_blocking_neighbours(run, progress));
    if (!progress) TFE_TRY(change_ball(run, target, progress));
  }
  return kOk;
}

int merge(Elimination& run) {
  // The list lives in the shared state and may still hold the targets of an earlier vertex, which
  // would keep list_targets from running.
  run.state.elim_targets.clear();
  TFE_TRY(collect_ball(run));
  TFE_TRY(collapse_while_thinning(run));
  for (const int target : run.state.elim_targets) {
    if (!run.is_over()) TFE_TRY(force_toward(run, target));
  }
  if (run.is_over() || !run.request.final_collapse) return kOk;
  // The attempts above may have changed the mesh around the vertex, so the last collapse starts
  // from a fresh ball.
  TFE_TRY(collect_ball(run));
  return run.has_ball ? tfe_op_collapse_vertex(run.mesh, run.ball, run.settings.centre, run.merged_into) : kOk;
}

int eliminate(tfe_mesh_t& mesh, int v, const EliminationRequest& request, const Settings& settings,
              tfe_recovery_t& state, int& merged_into) {
  merged_into = 0;
  // A vertex in no tetrahedron has nothing to collapse. It is deleted if need be, and the 1 only
  // signals success; it is not the id of a vertex merged into.
  if (mesh.vertices.tetra[v] == 0) {
    if (!mesh.vertices.is_deleted(v)) tfe_mesh_delete_vertex(mesh, v);
    merged_into = 1;
    return kOk;
  }
  Elimination run{mesh, state, request, settings, v, merged_into};
  TFE_TRY(merge(run));
  if (merged_into != 0) {
    // In place: the modified sets still name v, and would protect the next vertex to get its id.
    mesh.vertices.set(v, VertexFlag::Deleted);
    // The count is kept by hand here, because the flag is set directly instead of through
    // tfe_mesh_delete_vertex.
    ++mesh.vertices.deleted;
  }
  return kOk;
}

}  // namespace

int tfe_recover_eliminate_vertex(tfe_mesh_t& mesh, int v, const EliminationRequest& request,
                                 const tfe_recover_params_t& params, tfe_recovery_t& state, int& merged_into) {
  // The settings are a temporary that lasts until eliminate() returns, so the reference held
  // during the run stays valid but must not be kept beyond it.
  return eliminate(mesh, v, request, strategy_settings(mesh, params), state, merged_into);
}

int tfe_recover_eliminate_vertex_alt(tfe_mesh_t& mesh, int v, const EliminationRequest& request,
                                     const tfe_recover_params_t& /*params*/, tfe_recovery_t& state, int& merged_into) {
  return eliminate(mesh, v, request, resolution_settings(request.budget), state, merged_into);
}

}  // namespace tfe
