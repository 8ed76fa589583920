// The walk of a chain when positions are exact: it looks for the obstacle in the whole ball of the tip, and has a
// ladder of remedies for when there is none that it can clear.
#include "kernel/geometry/proximity.h"
#include "kernel/mesh/messages.h"
#include "operators/edge_removal.h"
#include "operators/edge_split.h"
#include "operators/face_flip.h"
#include "operators/face_split.h"
#include "operators/surface_entities.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_move.h"
#include "operators/vertex_smoothing.h"
#include "recovery/chain.h"
#include "recovery/edge_swap.h"
#include "recovery/intersections.h"
#include "recovery/meeting_points.h"
#include "recovery/removal_history.h"
#include "recovery/vertex_elimination.h"
#include "recovery/vertex_push.h"

namespace tfe {
namespace {

// The cap is read once, on entry to clean_up_near_ends, so a pass that starts at 110 collapses may
// end above 111.
constexpr int kMaxCollapses = 111;
constexpr int kMaxMoves = 111;
constexpr bool kFoundForCertain = true;  // a crossing, by a search of the tip's ball that draws nothing
constexpr double kMoveGain = 1.01;
constexpr tfe_op_opts_t kCollapse{.flags = TFE_BALL_KEEP_EVERYTHING, .min_volume = kChainMinVolume};
constexpr tfe_op_opts_t kSmoothing{
    .flags = TFE_BALL_KEEP_EVERYTHING, .min_volume = kChainMinVolume, .quality_factor = kMoveGain};

// The references are initialised from chain, so chain must stay the first member. The counts of
// insertions, collapses and moves run on from link to link, whereas tolerance and growths are set
// back whenever a turn ends in Afresh.
struct Walk {
  Chain& chain;
  tfe_mesh_t& mesh = chain.mesh;
  tfe_recovery_t& state = chain.state;
  tfe_ball_t& ball = state.collapse_ball;

  int attempts = 0;         // at a link, begun so far
  RemovalHistory removals;  // of crossing edges, by attempt
  double tolerance = 0;
  int growths = 0;  // of the tolerance
  int insertions = 0;
  int collapses = 0;
  int moves = 0;
};

// Once a link has been abandoned nothing more is inserted. Otherwise the limit is for the whole
// walk: 111 insertions, or 1111 where the surface may be split.
bool may_insert(const Walk& walk) {
  constexpr int kMaxInsertions = 111;
  constexpr int kMaxInsertionsWhileSplitting = 1111;
  return walk.chain.abandoned == 0 &&
         walk.insertions < (walk.chain.may_split_surface() ? kMaxInsertionsWhileSplitting : kMaxInsertions);
}

// Charging the budget for a move is part of what keeps the retries finite: with no budget left,
// attempt_link collects no ball and so tries no remedy.
void count_move(Walk& walk, Turn& turn) {
  --walk.chain.budget;
  ++walk.moves;
  turn = Turn::Retry;
}

int swap_link(Chain& chain, Turn& turn) {
  bool present = false;
  TFE_TRY(tfe_recover_edge_swap(chain.mesh, chain.link(), chain.params, chain.state, present));
  return present ? tfe_chain_accept(chain, turn) : kOk;
}

// The obstacles next to the tip.

int pass_through_vertex(Walk& walk, Turn& turn) {
  Chain& chain = walk.chain;
  tfe_mesh_t& mesh = walk.mesh;
  int nearest = 0;
  // Gaps are compared as squares. With a tolerance of 0.01 a vertex counts when its squared
  // distance is below 0.0001, and after that only a nearer one does.
  double best = square(walk.tolerance);
  for (int i = walk.ball.vertices.count() - 1; i >= 0; --i) {
    const int v = walk.ball.vertices[i];
    if (walk.state.chain_set.contains(v)) continue;
    double along = 0;
    const double gap =
        tfe_geom_point_segment_distance(mesh.point(v), mesh.point(chain.tip()), mesh.point(chain.target()), &along);
    // A share below 0 or above 1 puts the vertex behind the tip or beyond the target, where it is
    // no obstacle to this link. The negated comparison also drops a gap that is not a number.
    if (!(gap < best) || along < 0 || along > 1) continue;
    best = gap;
    nearest = v;
    // A vertex stays in the list even if a nearer one displaces it, because
    // smooth_around_crossings works around whatever was found here.
    TFE_TRY(walk.state.crossing_list.push(v));
  }
  if (nearest == 0) return kOk;
  // A free vertex simply becomes part of the chain. A surface vertex may do so only where the
  // surface may be split; elsewhere it means that the edge meets the surface, which ends the walk.
  if (!mesh.vertices.is_surface(nearest) || chain.may_split_surface()) return tfe_chain_join(chain, nearest, turn);
  turn = Turn::Intersects;
  if (chain.surface_edge != 0) tfe_isect_flag_edge(mesh, chain.surface_edge);
  return tfe_isect_register_triple(mesh, nearest, chain.ends);
}

// An edge or a face of the tip's ball that the link meets.
template <typename Entity>
struct Crossing {
  // Starts as the square of the tolerance and shrinks to the best gap so far, so one comparison
  // serves both as the limit and as the choice of the nearest.
  double squared_gap;  // from the point to the entity
  int tetra = 0;       // 0 while there is none
  Entity vertices{};
  Vec3 point{};
  int surface_id = 0;
};

int find_crossing(Walk& walk, Crossing<Edge>& best) {
  const tfe_mesh_t& mesh = walk.mesh;
  for (int i = walk.ball.tetras.count() - 1; i >= 0; --i) {
    const int t = walk.ball.tetras[i];
    const int face = position_of(mesh.tetras.vertices[t], walk.chain.tip());
    const std::array<Edge, 3> sides = opposite_sides_of(outward_face(mesh.tetras.vertices[t], face));
    for (int k = 0; k < 3; ++k) {
      // A side is met from both tetrahedra of the ball that share it, so it is examined from the
      // one with the lower number: for 12 and 40, the visit from 40 is passed over.
      if (t > mesh.tetras.neighbours[t][kOutwardFaces[face][k]]) continue;  // each side belongs to two tetrahedra
      const Edge& side = sides[k];
      const std::optional<Vec3> point = tfe_recover_edge_meets_edge(mesh, walk.chain.link(), side, walk.tolerance);
      if (!point) continue;
      const double gap = tfe_geom_point_segment_distance(*point, mesh.point(side[0]), mesh.point(side[1]));
      if (!(gap < best.squared_gap)) continue;
      best = {gap, t, side, *point, tfe_topo_find_free_edge(mesh, side)};
      TFE_TRY(walk.state.crossing_list.append(side));
    }
  }
  return kOk;
}

int find_crossing(Walk& walk, Crossing<Triangle>& best) {
  const tfe_mesh_t& mesh = walk.mesh;
  for (int i = walk.ball.tetras.count() - 1; i >= 0; --i) {
    const int t = walk.ball.tetras[i];
    const Triangle f = inward_face(mesh.tetras.vertices[t], position_of(mesh.tetras.vertices[t], walk.chain.tip()));
    const std::optional<Vec3> point = tfe_recover_edge_meets_face(mesh, walk.chain.link(), f, walk.tolerance);
    if (!point) continue;
    const double gap = tfe_geom_point_triangle_distance(*point, mesh.point(f[0]), mesh.point(f[1]), mesh.point(f[2]));
    if (!(gap < best.squared_gap)) continue;
    best = {gap, t, f, *point, tfe_mesh_find_surface_triangle(mesh, f)};
    TFE_TRY(walk.state.crossing_list.append(f));
  }
  return kOk;
}

template <typename Entity>
bool cuts_surface_edge(const Chain& chain, const Crossing<Entity>& crossing) {
  // An obstacle that holds an end of the chain's edge meets it at that shared vertex in any case,
  // which is no intersection. Without a surface edge there is nothing to report.
  return chain.surface_edge != 0 && !holds(crossing.vertices, chain.ends[0]) &&
         !holds(crossing.vertices, chain.ends[1]);
}

template <typename Entity>
bool may_insert_at(const Walk& walk, const Crossing<Entity>& crossing) {
  const tfe_mesh_t& mesh = walk.mesh;
  const int tip = walk.chain.tip();
  // A point nearer to the tip than the tolerance would leave a very short link. It is accepted all
  // the same when it lies on the surface, or when both ends of the link are surface vertices.
  return may_insert(walk) &&
         (crossing.surface_id != 0 || squared_distance(mesh.point(tip), crossing.point) >= square(walk.tolerance) ||
          (mesh.vertices.is_surface(tip) && mesh.vertices.is_surface(walk.chain.target())));
}

// Where the surface may be split, it may also be moved a little so that the split fits.
int nudge(Walk& walk, std::span<const int> obstacle, bool& moved) {
  constexpr double kShareOfResolution = 0.01;
  double displacement = 0;
  if (walk.chain.may_split_surface()) {
    TFE_TRY(tfe_recover_search_position(walk.mesh, walk.state, obstacle, /*layers=*/1,
                                        kShareOfResolution * walk.mesh.params.scaled_resolution, displacement));
  }
  moved = displacement > 0;
  return kOk;
}

int split_edge(Walk& walk, const Crossing<Edge>& crossing, Turn& turn) {
  Chain& chain = walk.chain;
  bool inserted = false;
  bool moved = false;
  TFE_TRY(chain.pending.place(crossing.point));
  TFE_TRY(tfe_chain_insert_on_edge(chain, crossing.surface_id != 0, inserted));
  if (!inserted) TFE_TRY(nudge(walk, crossing.vertices, moved));
  // This relies on face_shell still holding the shell that pass_through_edge built around the
  // edge.
  if (moved) TFE_TRY(tfe_shell_split_edge(walk.mesh, walk.state.face_shell, chain.pending.id(), kChainSplit, inserted));
  if (!inserted) {
    tfe_chain_report_failure_on_edge(chain, crossing.surface_id);
    return kOk;
  }
  ++walk.insertions;
  return tfe_chain_join_on_edge(chain, crossing.surface_id, turn);
}

int pass_through_edge(Walk& walk, Turn& turn) {
  Chain& chain = walk.chain;
  tfe_mesh_t& mesh = walk.mesh;
  Crossing<Edge> crossing{.squared_gap = square(walk.tolerance)};
  TFE_TRY(find_crossing(walk, crossing));
  if (crossing.tetra == 0) return kOk;
  if (crossing.surface_id != 0 && !chain.may_split_surface()) {
    if (!cuts_surface_edge(chain, crossing)) return kOk;
    turn = Turn::Intersects;
    tfe_isect_flag_edge(mesh, chain.surface_edge);
    tfe_isect_flag_edge(mesh, crossing.surface_id);
    return tfe_isect_register_edge_edge(mesh, chain.ends, mesh.edges.vertices[crossing.surface_id]);
  }

  tfe_shell_t& shell = walk.state.face_shell;
  bool built = false;
  bool removed = false;
  TFE_TRY(tfe_shell_build(mesh, shell, crossing.vertices[0], crossing.vertices[1], crossing.tetra, built));
  if (!built) return kOk;
  // An edge that the last removal put back is not removed again: a Steiner vertex goes on it where one may.
  if (crossing.surface_id == 0 && !walk.removals.was_put_back(shell, walk.attempts, kFoundForCertain)) {
    TFE_TRY(tfe_shell_remove_edge(mesh, shell, kChainRemoval, removed));
  }
  // A surface edge gets here without a try at removal, and so does an edge that was put back. A
  // vertex on the edge is then the way past it, if the point and the limits allow one.
  if (!removed) return may_insert_at(walk, crossing) ? split_edge(walk, crossing, turn) : kOk;
  walk.removals.record(shell, walk.attempts, kFoundForCertain);
  --chain.budget;
  turn = Turn::Afresh;
  return kOk;
}

int split_face(Walk& walk, const Crossing<Triangle>& crossing, int face, Turn& turn) {
  Chain& chain = walk.chain;
  bool inserted = false;
  bool moved = false;
  TFE_TRY(chain.pending.place(crossing.point));
  TFE_TRY(tfe_chain_insert_on_face(chain, crossing.tetra, face, crossing.surface_id != 0, inserted));
  if (!inserted) TFE_TRY(nudge(walk, crossing.vertices, moved));
  if (moved) {
    TFE_TRY(tfe_flip_insert_vertex_on_face(walk.mesh, crossing.tetra, face, chain.pending.id(), /*colour=*/0,
                                           kChainSplit, inserted));
  }
  if (!inserted) {
    const FailedInsertion failure = tfe_chain_describe_failure(chain);
    tfe_mesh_log(walk.mesh, kVerboseTrace + 1, "seff %e %e %d %d\n", failure.distance_from_tip, failure.link_length,
                 failure.surface_tip, crossing.surface_id);
    return kOk;
  }
  ++walk.insertions;
  return tfe_chain_join_on_face(chain, crossing.surface_id, turn);
}

int pass_through_face(Walk& walk, Turn& turn) {
  Chain& chain = walk.chain;
  tfe_mesh_t& mesh = walk.mesh;
  Crossing<Triangle> crossing{.squared_gap = square(walk.tolerance)};
  TFE_TRY(find_crossing(walk, crossing));
  if (crossing.tetra == 0) return kOk;
  if (crossing.surface_id != 0 && !chain.may_split_surface()) {
    if (!cuts_surface_edge(chain, crossing)) return kOk;
    turn = Turn::Intersects;
    tfe_isect_flag_edge(mesh, chain.surface_edge);
    tfe_isect_flag_triangle(mesh, crossing.surface_id);
    return tfe_isect_register_edge_triangle(mesh, chain.ends, mesh.triangles.vertices[crossing.surface_id]);
  }

  const int face = position_of(mesh.tetras.vertices[crossing.tetra], chain.tip());
  bool flipped = false;
  // A surface triangle must not be flipped away, so the way through it is a new vertex on it. The
  // face number is the position of the tip, because the search looked at the faces opposite the
  // tip.
  if (crossing.surface_id == 0) TFE_TRY(tfe_flip_face23(mesh, crossing.tetra, face, kChainRemoval, flipped));
  if (!flipped) return may_insert_at(walk, crossing) ? split_face(walk, crossing, face, turn) : kOk;
  --chain.budget;
  turn = Turn::Afresh;
  return kOk;
}

// The remedies for a link whose obstacle would not give way.

int smooth(Walk& walk, tfe_ball_t& ball, Turn& turn) {
  bool moved = false;
  TFE_TRY(tfe_op_smooth_vertex(walk.mesh, ball, kSmoothing, moved));
  if (moved) count_move(walk, turn);
  return kOk;
}

int collapse_or_smooth(Walk& walk, int v, Turn& turn) {
  constexpr int kBestNeighbour = 0;
  tfe_mesh_t& mesh = walk.mesh;
  // The caller is still going through walk.ball, so the ball of v is collected in a second one.
  tfe_ball_t& ball = walk.state.steiner_ball;
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
  if (!collected) return kOk;
  // The ends of the link come first as targets, then the best neighbour, asked for with 0. After a
  // collapse v is deleted and its ball is out of date, so the function returns at once. Smoothing
  // is for a vertex that none of the three could take in.
  for (const int target : {walk.chain.tip(), walk.chain.target(), kBestNeighbour}) {
    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex_onto(mesh, ball, target, kCollapse, merged_into));
    if (merged_into == 0) continue;
    tfe_mesh_delete_vertex(mesh, v);
    --walk.chain.budget;
    ++walk.collapses;
    turn = Turn::Retry;
    return kOk;
  }
  return smooth(walk, ball, turn);
}

int clean_up_near_ends(Walk& walk, Turn& turn) {
  if (walk.collapses >= kMaxCollapses) return kOk;
  const VertexStore& vertices = walk.mesh.vertices;
  for (const int end : walk.chain.link()) {
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(walk.mesh, walk.ball, end, collected));
    if (!collected) continue;
    for (const int v : walk.ball.vertices) {
      // The list was made before the collapses of this loop, so a vertex in it may have left the
      // mesh since. The range has to be tested before tetra is indexed.
      if (v > vertices.count || vertices.tetra[v] == 0 || !tfe_recover_is_movable(walk.mesh, v)) continue;
      TFE_TRY(collapse_or_smooth(walk, v, turn));
    }
  }
  return kOk;
}

int smooth_around_crossings(Walk& walk, Turn& turn) {
  tfe_mesh_t& mesh = walk.mesh;
  const auto is_free = [&](int v) { return tfe_recover_is_movable(mesh, v) && !mesh.modified->vertices.contains(v); };
  // The list holds what the three searches of this attempt found, in the order vertices, sides,
  // faces. Going backwards starts with the face corners, and within a search with its nearest
  // find.
  for (int i = walk.state.crossing_list.count() - 1; i >= 0; --i) {
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, walk.ball, walk.state.crossing_list[i], collected));
    if (!collected) continue;
    if (is_free(walk.ball.centre)) TFE_TRY(smooth(walk, walk.ball, turn));
    for (const int v : walk.ball.vertices) {
      if (!is_free(v)) continue;
      TFE_TRY(tfe_mesh_collect_ball_of(mesh, walk.state.steiner_ball, v, collected));
      if (collected) TFE_TRY(smooth(walk, walk.state.steiner_ball, turn));
    }
  }
  return kOk;
}

// Inserts v, or gives it a new star when it is in the mesh.
int insert_near(Walk& walk, int v, int nearby_vertex, bool& inserted) {
  tfe_insert_ws_t& ws = walk.state.steiner_ws;
  ws.reset();
  ws.vertex = v;
  // The search starts from a tetrahedron at a vertex that is already in the mesh. The workspace is
  // left filled afterwards, and insert_midpoint reads the new star from it.
  ws.start_tet = walk.mesh.vertices.tetra[nearby_vertex];
  return tfe_insert_point_commit(walk.mesh, ws, walk.chain.insertion, inserted);
}

int insert_midpoint(Walk& walk, Turn& turn) {
  constexpr double kShortestSquaredLink = 0.1;
  constexpr int kTrials = 10;
  constexpr double kShift = 0.01;

  Chain& chain = walk.chain;
  const tfe_mesh_t& mesh = walk.mesh;
  // These are copies, so they still name the old ends after tfe_chain_join has changed the chain.
  const auto [tip, target] = chain.link();
  if (!may_insert(walk) || !(squared_distance(mesh.point(tip), mesh.point(target)) > kShortestSquaredLink)) return kOk;
  bool inserted = false;
  double share = 0.5;
  // The share is the weight of the tip. The first point is the middle, the second has a weight of
  // 0.49, and the tenth one of 0.41, which lies 59% of the way to the target.
  for (int trial = 0; trial < kTrials && !inserted; ++trial, share -= kShift) {
    TFE_TRY(chain.pending.place(share * mesh.point(tip) + (1 - share) * mesh.point(target)));
    TFE_TRY(insert_near(walk, chain.pending.id(), tip, inserted));
  }
  if (!inserted) return kOk;

  ++walk.insertions;
  --chain.budget;
  const int middle = chain.pending.release();
  // The new star decides what has been gained. If the tip is not in it, there is no edge between
  // the two yet, and the chain is aimed at the new vertex. If the tip is in it, the first half is
  // done, and with the target in it too, the second half is accepted at once.
  if (!tfe_insert_vertex_in_star(mesh, walk.state.steiner_ws, tip)) return tfe_chain_aim_at(chain, middle, turn);
  TFE_TRY(tfe_chain_join(chain, middle, turn));
  return tfe_insert_vertex_in_star(mesh, walk.state.steiner_ws, target) ? tfe_chain_accept(chain, turn) : kOk;
}

int draw_tip_back(Walk& walk, Turn& turn) {
  constexpr tfe_op_opts_t kMove{.flags = TFE_BALL_KEEP_EVERYTHING & ~TFE_BALL_KEEP_MODIFIED_VERTICES,
                                .min_volume = kChainMinVolume,
                                .quality_factor = kMoveGain};
  constexpr StepSearch kSearch{.retries = 12, .shortest = 1e-4, .longest = 0.5};

  tfe_mesh_t& mesh = walk.mesh;
  const tfe_intlist_t& done = walk.state.chain_done;
  // The tip is moved towards the last but one entry of chain_done, so at least two are needed. A
  // tip on the surface is not moved, since that would change the surface.
  if (walk.moves >= kMaxMoves || done.count() < 2 || mesh.vertices.is_surface(walk.chain.tip())) return kOk;
  bool ok = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, walk.ball, walk.chain.tip(), ok));
  if (ok) TFE_TRY(tfe_op_move_vertex_toward(mesh, walk.ball, mesh.point(done[done.count() - 2]), kMove, kSearch, ok));
  if (ok) count_move(walk, turn);
  return kOk;
}

int widen_tolerance(Walk& walk, Turn& turn) {
  constexpr int kMaxGrowths = 6;
  constexpr double kGrowth = 10;
  const double resolution = walk.mesh.params.scaled_resolution;
  // No budget is spent here. The retries end because growths is limited to six and is set back
  // only by Afresh, and because the tolerance cannot pass the resolution.
  if (walk.chain.may_split_surface() && walk.chain.budget > 0 && ++walk.growths <= kMaxGrowths &&
      walk.tolerance < resolution) {
    // With a resolution of 1 and a tolerance of 0.02, the next values are 0.2 and then 1, not 2.
    walk.tolerance = std::min(kGrowth * walk.tolerance, resolution);
    turn = Turn::Retry;
  }
  return kOk;
}

int swap_between_new_stars(Walk& walk, Turn& turn) {
  constexpr int kTries = 11;
  for (int tries = 1; walk.chain.abandoned == 0; ++tries) {
    TFE_TRY(swap_link(walk.chain, turn));
    // The eleventh failure ends the loop before the stars are renewed, as no further swap would
    // make use of them.
    if (turn != Turn::GoOn || tries == kTries) break;
    for (const int end : walk.chain.link()) {
      bool changed = false;
      TFE_TRY(insert_near(walk, end, end, changed));
    }
  }
  return kOk;
}

// From the gentlest to the most desperate.
constexpr std::array kRemedies{pass_through_vertex, pass_through_edge,       pass_through_face,
                               clean_up_near_ends,  smooth_around_crossings, insert_midpoint,
                               draw_tip_back,       widen_tolerance,         swap_between_new_stars};

int attempt_link(Walk& walk, Turn& turn) {
  Chain& chain = walk.chain;
  turn = Turn::GoOn;
  // The ways that need no obstacle come first: a link already known, a swap, and an edge that is
  // present. They are tried even when the budget is used up.
  TFE_TRY(tfe_chain_take_known_link(chain, turn));
  if (turn == Turn::GoOn) TFE_TRY(swap_link(chain, turn));
  if (turn == Turn::GoOn) TFE_TRY(tfe_chain_accept_if_present(chain, turn));
  if (turn != Turn::GoOn) return kOk;

  bool collected = false;
  if (chain.budget > 0) TFE_TRY(tfe_mesh_collect_ball_of(walk.mesh, walk.ball, chain.tip(), collected));
  // The first three remedies fill this list for smooth_around_crossings, so finds of an earlier
  // attempt must not remain in it.
  walk.state.crossing_list.clear();
  for (const auto remedy : kRemedies) {
    // The first three remedies need walk.ball to be the ball of the tip. Later ones overwrite it
    // and collect what they need themselves, so they must not be moved ahead. A remedy that leaves
    // turn at GoOn hands over to the next.
    if (collected && turn == Turn::GoOn) TFE_TRY(remedy(walk, turn));
  }
  return turn == Turn::GoOn ? tfe_chain_abandon(chain, turn) : kOk;
}

}  // namespace

int tfe_chain_walk(Chain& chain, bool& intersects) {
  Walk walk{chain};
  Turn turn = Turn::Afresh;
  while (turn != Turn::Intersects && !chain.state.chain_ahead.empty()) {
    // Retry keeps the widened tolerance and its count. If both were set back then, widen_tolerance
    // could ask for another try for ever.
    if (turn == Turn::Afresh) {
      walk.tolerance = chain.base_tolerance();
      walk.growths = 0;
    }
    TFE_TRY(tfe_mesh_poll_interrupt(chain.mesh));
    ++walk.attempts;
    TFE_TRY(attempt_link(walk, turn));
  }
  intersects = turn == Turn::Intersects;
  return kOk;
}

}  // namespace tfe
