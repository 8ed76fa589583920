// The walk of a chain when the numerical resolution is enforced. It looks only at the face through which the edge's own
// line leaves the ball of the tip, measures everything against that line, and moves no vertex.
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/tetra_search.h"
#include "operators/edge_removal.h"
#include "operators/face_flip.h"
#include "operators/surface_entities.h"
#include "recovery/backtracking.h"
#include "recovery/chain.h"
#include "recovery/intersections.h"

namespace tfe {
namespace {

// In resolutions: how near a new vertex may come to an end of the link, and how near an obstacle touches the line.
constexpr double kClearance = 1.000001;
// With a resolution of 0.001 an obstacle counts up to 0.002000001 from the line. The reach is
// larger than the clearance.
constexpr double kReach = 2.000001;

// The distances in this walk are squared, so a limit given in resolutions is squared as well
// before it is compared.
double squared_length_of(const tfe_mesh_t& mesh, double resolutions) {
  return square(resolutions * mesh.params.scaled_resolution);
}

// A tetra of 0 means that no exit was found. The position serves the log alone, where it is
// counted from 1.
struct Exit {
  int position = kNoPosition;  // of the tetrahedron in the ball
  int tetra = 0;
  int face = 0;
  Triangle corners{};
};

// The face of the ball that the line misses least.
Exit find_exit(const Chain& chain) {
  constexpr double kClearHit = -1.0;
  const tfe_mesh_t& mesh = chain.mesh;
  const tfe_ball_t& ball = chain.state.collapse_ball;
  Exit exit;
  // The miss of a face is the largest of four signed volumes: one against the end of the edge and
  // three against its line. Volumes of -8, -5, -3 and -0.5 give -0.5, so the search goes on; a
  // face with -2 would beat it and, being below -1, end the loop.
  double best = kInfinity;
  for (int i = ball.tetras.count() - 1; i >= 0 && best >= kClearHit; --i) {
    const Tetra& tetra = mesh.tetras.vertices[ball.tetras[i]];
    const int face = position_of(tetra, chain.tip());
    const Triangle f = inward_face(tetra, face);
    double miss = tfe_geom_orient3d(mesh, {f[0], f[1], f[2], chain.ends[1]});
    for (const Edge& side : sides_of(f)) miss = std::max(miss, tfe_geom_orient3d(mesh, joined(chain.ends, side)));
    if (!(miss < best)) continue;
    best = miss;
    exit = {i, ball.tetras[i], face, f};
  }
  return exit;
}

// Whether the point projects within both the link and the whole edge.
bool lies_ahead(const Chain& chain, const Vec3& point) {
  // Both products must not be negative. On a segment from 0 to 10, the point 4 gives 40 and 60 and
  // is within; the point 12 gives 120 and -20 and is not. The ends themselves count as within.
  const auto is_within = [&](const Edge& segment) {
    const Vec3& from = chain.mesh.point(segment[0]);
    const Vec3& to = chain.mesh.point(segment[1]);
    return dot(point - from, to - from) >= 0 && dot(point - to, from - to) >= 0;
  };
  return is_within(chain.link()) && is_within(chain.ends);
}

// Whether meeting the surface is an error. If so, the edge is flagged and the walk ends.
bool ends_at_surface(Chain& chain, Turn& turn) {
  if (chain.may_split_surface() || chain.surface_edge == 0) return false;
  tfe_isect_flag_edge(chain.mesh, chain.surface_edge);
  turn = Turn::Intersects;
  return true;
}

// For a pending vertex that did not go in.
int insert_by_backtracking(Chain& chain, Turn& turn) {
  // A result of Nothing leaves turn at GoOn, which tells the caller to report the failure and
  // abandon the link. After a partial success the pending vertex is released, so that the next
  // attempt does not place it anew.
  if (!chain.may_split_surface()) return kOk;
  const std::array<int, 1> tip{chain.tip()};
  BacktrackResult result = BacktrackResult::Nothing;
  TFE_TRY(tfe_recover_backtrack(chain.mesh, chain.pending.id(), {.vertices = tip}, chain.state, result));
  if (result == BacktrackResult::Nothing) return kOk;
  if (result == BacktrackResult::Inserted) return tfe_chain_join_on_edge(chain, 0, turn);
  if (result == BacktrackResult::Partial) chain.pending.release();
  --chain.budget;
  turn = Turn::Retry;
  return kOk;
}

int pass_through_vertex(Chain& chain, const Exit& exit, Turn& turn) {
  tfe_mesh_t& mesh = chain.mesh;
  const double reach = squared_length_of(mesh, kReach);
  double best = reach;
  int nearest = 0;
  for (const int v : exit.corners) {
    if (chain.state.chain_set.contains(v)) continue;
    const double gap =
        tfe_geom_point_segment_distance(mesh.point(v), mesh.point(chain.ends[0]), mesh.point(chain.ends[1]));
    if (gap > reach) continue;
    // This comes before the choice of the nearest corner. Where the surface may not be split, a
    // surface corner within reach ends the walk even if another corner is nearer or this one does
    // not lie ahead.
    if (mesh.vertices.is_surface(v) && ends_at_surface(chain, turn)) {
      return tfe_isect_register_triple(mesh, v, chain.ends);
    }
    if (gap > best || !lies_ahead(chain, mesh.point(v))) continue;
    best = gap;
    nearest = v;
  }
  return nearest != 0 ? tfe_chain_join(chain, nearest, turn) : kOk;
}

// The face shell is that of the edge.
int split_edge(Chain& chain, const Vec3& point, int surface_edge, Turn& turn) {
  bool inserted = false;
  TFE_TRY(chain.pending.place(point));
  TFE_TRY(tfe_chain_insert_on_edge(chain, surface_edge != 0, inserted));
  if (inserted) {
    int holder = 0;
    // If some tetrahedron still has the old surface edge, the new vertex did not divide it, and
    // the chain is joined as on an edge that is not of the surface.
    if (surface_edge != 0) {
      TFE_TRY(
          tfe_mesh_find_tetra_of_edge(chain.mesh, chain.mesh.edges.vertices[surface_edge], /*global=*/true, holder));
    }
    return tfe_chain_join_on_edge(chain, holder == 0 ? surface_edge : 0, turn);
  }
  TFE_TRY(insert_by_backtracking(chain, turn));
  if (turn != Turn::GoOn) return kOk;
  tfe_chain_report_failure_on_edge(chain, surface_edge);
  return tfe_chain_abandon(chain, turn);
}

int pass_through_edge(Chain& chain, const Edge& side, int tetra, Turn& turn) {
  tfe_mesh_t& mesh = chain.mesh;
  Vec3 on_side;
  Vec3 on_line;
  // The two nearest points must be within reach of each other; otherwise turn stays at GoOn and
  // the next side is tried.
  if (!tfe_geom_segment_segment_params(/*bounded=*/true, mesh.point(side[0]), mesh.point(side[1]),
                                       mesh.point(chain.ends[0]), mesh.point(chain.ends[1]), &on_side, &on_line) ||
      squared_distance(on_side, on_line) > squared_length_of(mesh, kReach)) {
    return kOk;
  }
  const int surface_edge = tfe_topo_find_free_edge(mesh, side);
  if (surface_edge != 0 && ends_at_surface(chain, turn)) {
    tfe_isect_flag_edge(mesh, surface_edge);
    return tfe_isect_register_edge_edge(mesh, side, chain.ends);
  }

  tfe_shell_t& shell = chain.state.face_shell;
  bool built = false;
  bool removed = false;
  TFE_TRY(tfe_shell_build(mesh, shell, side[0], side[1], tetra, built));
  if (!built) return kOk;
  // A side that was removed before and has come back is not removed again but gets a vertex. The
  // shell is built first because split_edge depends on it too.
  if (surface_edge == 0 && !chain.state.removed_crossings.contains(side)) {
    TFE_TRY(tfe_shell_remove_edge(mesh, shell, kChainRemoval, removed));
  }
  if (removed) {
    --chain.budget;
    turn = Turn::Afresh;
    return chain.state.removed_crossings.append(side);
  }

  const auto is_clear_of = [&](int v) {
    return squared_distance(mesh.point(v), on_line) > squared_length_of(mesh, kClearance);
  };
  // A point on the line keeps the chain straight. The point on the side is taken instead for a
  // surface edge, which the vertex must not leave, and when an end of the link is within about one
  // resolution of the point on the line.
  const Vec3& point = surface_edge == 0 && is_clear_of(chain.tip()) && is_clear_of(chain.target()) ? on_line : on_side;
  return lies_ahead(chain, point) ? split_edge(chain, point, surface_edge, turn) : kOk;
}

Vec3 point_on_plane(const Chain& chain, const Triangle& face) {
  const tfe_mesh_t& mesh = chain.mesh;
  const Vec3& start = mesh.point(chain.ends[0]);
  const Vec3 direction = mesh.point(chain.ends[1]) - start;
  const Vec3 normal = tfe_geom_triangle_normal(mesh, face);
  // The quotient is the share of the edge at which the plane is reached: with the plane at height
  // 3 above the start and a rise of 12, it is 0.25. An edge parallel to the plane has no such
  // share, and its middle is taken.
  const double rise = dot(direction, normal);
  return start + (rise == 0 ? 0.5 : dot(mesh.point(face[0]) - start, normal) / rise) * direction;
}

int pass_through_face(Chain& chain, const Exit& exit, int surface_triangle, Turn& turn) {
  bool done = false;
  // As with the sides, a face that was flipped before is not flipped again. The second time it
  // gets a vertex, then backtracking is tried, and after that the link is abandoned.
  if (surface_triangle == 0 && !chain.state.flipped_faces.contains(exit.corners)) {
    TFE_TRY(tfe_flip_face23(chain.mesh, exit.tetra, exit.face, kChainRemoval, done));
  }
  if (done) {
    --chain.budget;
    turn = Turn::Afresh;
    return chain.state.flipped_faces.append(exit.corners);
  }

  TFE_TRY(chain.pending.place(point_on_plane(chain, exit.corners)));
  TFE_TRY(tfe_chain_insert_on_face(chain, exit.tetra, exit.face, surface_triangle != 0, done));
  if (done) return tfe_chain_join_on_face(chain, surface_triangle, turn);
  TFE_TRY(insert_by_backtracking(chain, turn));
  if (turn != Turn::GoOn) return kOk;
  const FailedInsertion failure = tfe_chain_describe_failure(chain);
  tfe_mesh_log(chain.mesh, kVerboseTrace + 1, "seff %d %e %e %d %d\n", exit.position + 1, failure.distance_from_tip,
               failure.link_length, failure.surface_tip, surface_triangle);
  return tfe_chain_abandon(chain, turn);
}

int attempt_link(Chain& chain, Turn& turn) {
  tfe_mesh_t& mesh = chain.mesh;
  turn = Turn::GoOn;
  TFE_TRY(tfe_chain_take_known_link(chain, turn));
  if (turn != Turn::GoOn) return kOk;

  bool collected = false;
  if (chain.budget > 0) TFE_TRY(tfe_mesh_collect_ball_of(mesh, chain.state.collapse_ball, chain.tip(), collected));
  const Exit exit = collected ? find_exit(chain) : Exit{};
  // This covers a budget that is used up, a ball that could not be collected, and a ball without a
  // usable face.
  if (exit.tetra == 0) return tfe_chain_abandon(chain, turn);

  const int surface_triangle = tfe_mesh_find_surface_triangle(mesh, exit.corners);
  if (surface_triangle != 0 && ends_at_surface(chain, turn)) {
    tfe_isect_flag_triangle(mesh, surface_triangle);
    return tfe_isect_register_edge_triangle(mesh, mesh.edges.vertices[chain.surface_edge],
                                            mesh.triangles.vertices[surface_triangle]);
  }
  // Vertices go before sides and sides before the face. A line that passes close to a corner would
  // otherwise get a new vertex right beside that corner.
  TFE_TRY(pass_through_vertex(chain, exit, turn));
  for (const Edge& side : sides_of(exit.corners)) {
    if (turn == Turn::GoOn) TFE_TRY(pass_through_edge(chain, side, exit.tetra, turn));
  }
  return turn == Turn::GoOn ? pass_through_face(chain, exit, surface_triangle, turn) : kOk;
}

}  // namespace

int tfe_chain_walk_at_resolution(Chain& chain, bool& intersects) {
  // An edge is removed and a face is flipped only once, or two such changes could undo each other for ever.
  chain.state.removed_crossings.clear();
  chain.state.flipped_faces.clear();
  Turn turn = Turn::Afresh;
  while (turn != Turn::Intersects && !chain.state.chain_ahead.empty()) {
    TFE_TRY(tfe_mesh_poll_interrupt(chain.mesh));
    TFE_TRY(attempt_link(chain, turn));
  }
  intersects = turn == Turn::Intersects;
  return kOk;
}

}  // namespace tfe
