/*
 * Tries one means after another against an edge that crosses a missing triangle, and stops at the
 * first that reports progress. Reconnecting the shell comes first; guided moves, added points and
 * random moves follow, each subject to a random draw. A Removal carries the shell, the triangle's
 * plane and the shared workspaces through the steps. Any change ends the series, because the shell
 * was built beforehand and may no longer describe the mesh. A separate entry pushes the ends of an
 * edge off the plane instead.
 */
#include "recovery/crossing_edge_removal.h"

#include "kernel/geometry/predicates.h"
#include "kernel/geometry/proximity.h"
#include "operators/shell_reduction.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_move.h"
#include "recovery/pending_vertex.h"
#include "recovery/steiner_points.h"

namespace tfe {
namespace {

struct Removal {
  tfe_mesh_t& mesh;
  tfe_shell_t& shell;
  std::array<Vec3, 3> plane;
  const tfe_recover_params_t& params;
  tfe_recovery_t& state;
};

// A star of a ring vertex over the whole shell no longer holds the edge.
int restar_from_ring(Removal& removal, bool& done) {
  // The workspace also serves the insertion beside the plane, so it is reset before each try and
  // given its vertex afterwards. The first accepted ring vertex ends the loop.
  tfe_insert_ws_t& ws = removal.state.edge_ws;
  for (int i = 0; i < removal.shell.ring.count() && !done; ++i) {
    ws.reset();
    ws.vertex = removal.shell.ring[i];
    TFE_TRY(tfe_insert_point_commit_forced(removal.mesh, ws, removal.shell.tetras, removal.params.crossing_insertion,
                                           done));
  }
  return kOk;
}

int reduce(Removal& removal, bool force, bool& changed) {
  int flips = 0;
  TFE_TRY(tfe_shell_reduce_and_remove_edge(removal.mesh, removal.shell, removal.params.swap, force, kRecoveryFlipBudget,
                                           flips, changed));
  // A flip counts even when the edge survives, since it has already altered the shell that later
  // steps would rely on.
  changed = changed || flips > 0;
  return kOk;
}

int remove_with_moves(Removal& removal, bool& changed) {
  bool removed = false;
  TFE_TRY(
      tfe_shell_remove_edge_guided(removal.mesh, removal.shell, removal.plane, removal.params.swap, changed, removed));
  changed = changed || removed;
  return kOk;
}

// No vertex of such a shell is interior, so the random moves, which skip surface vertices, can do
// nothing for its edge; a new point still may.
bool lies_on_surface(const tfe_mesh_t& mesh, const tfe_shell_t& shell) {
  const auto on_surface = [&](int v) { return mesh.vertices.is_surface(v); };
  return on_surface(shell.a) && on_surface(shell.b) && std::all_of(shell.ring.begin(), shell.ring.end(), on_surface);
}

// One point on the edge on either side of the plane.
int insert_beside_plane(Removal& removal, bool& inserted) {
  constexpr double kMeanOffset = 0.001;
  constexpr double kOffsetSigma = 0.25;
  constexpr double kLeastOffset = 0.0001;
  constexpr double kMostOffset = 0.1;

  tfe_mesh_t& mesh = removal.mesh;
  const std::array ends{mesh.point(removal.shell.a), mesh.point(removal.shell.b)};
  const auto& [a, b, c] = removal.plane;
  const Vec3 crossing = tfe_geom_segment_plane_point(ends[0], ends[1], a, b, c);
  // The clamp keeps a negative draw from putting a point across the plane and a large one from
  // putting it near the end. With the ends at heights 2 and -1 and an offset of 0.1, the points
  // land at 0.2 and -0.1.
  const double offset = std::clamp(tfe_rand_gaussian(mesh, kMeanOffset, kOffsetSigma), kLeastOffset, kMostOffset);

  tfe_insert_ws_t& ws = removal.state.edge_ws;
  PendingVertex vertex(mesh);
  int nearby = removal.shell.a;
  for (const Vec3& end : ends) {
    TFE_TRY(vertex.place(crossing + offset * (end - crossing)));
    ws.reset();
    ws.vertex = vertex.id();
    // Read anew for each point, because a successful insertion replaces tetrahedra. The second
    // search starts at the first new vertex if that went in, else again at the end of the edge.
    ws.start_tet = mesh.vertices.tetra[nearby];
    bool went_in = false;
    TFE_TRY(tfe_insert_point_commit(mesh, ws, removal.params.crossing_insertion, went_in));
    if (went_in) nearby = vertex.release();
    inserted = inserted || went_in;
  }
  return kOk;
}

int move_ends_at_random(Removal& removal, bool& changed) {
  tfe_mesh_t& mesh = removal.mesh;
  tfe_ball_t& ball = removal.state.move_ball;
  for (int repeat = 0; repeat < removal.params.random_move_repeats; ++repeat) {
    for (const int v : Edge{removal.shell.a, removal.shell.b}) {
      bool collected = false;
      bool moved = false;
      // A surface vertex leaves `collected` false, which skips the move and the reduction too.
      if (!mesh.vertices.is_surface(v)) TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
      if (collected) TFE_TRY(tfe_recover_move_at_random(mesh, ball, removal.params.move, moved));
      if (moved) TFE_TRY(reduce(removal, /*force=*/true, changed));
      // The shell is not rebuilt here, so no further move may follow once it has changed.
      if (changed) return kOk;
    }
  }
  return kOk;
}

std::array<Vec3, 3> corners_of(const tfe_mesh_t& mesh, const Triangle& triangle) {
  return {mesh.point(triangle[0]), mesh.point(triangle[1]), mesh.point(triangle[2])};
}

}  // namespace

int tfe_recover_face_remove_crossing_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, const Triangle& triangle,
                                          int sides_present, const tfe_recover_params_t& params, tfe_recovery_t& state,
                                          bool& progress) {
  progress = false;
  if (shell.tetras.empty()) return kOk;
  Removal removal{mesh, shell, corners_of(mesh, triangle), params, state};
  const bool is_framed = sides_present == 3;

  TFE_TRY(restar_from_ring(removal, progress));
  if (!progress) TFE_TRY(reduce(removal, /*force=*/false, progress));
  if (!progress && is_framed && tfe_rand_accept(mesh, params.guided_removal_probability)) {
    TFE_TRY(remove_with_moves(removal, progress));
  }
  if (!progress && is_framed && tfe_rand_accept(mesh, params.steiner_probability) && lies_on_surface(mesh, shell)) {
    TFE_TRY(insert_beside_plane(removal, progress));
  }
  if (!progress && tfe_rand_accept(mesh, params.random_move_repeats)) TFE_TRY(move_ends_at_random(removal, progress));
  return kOk;
}

int tfe_recover_face_push_endpoints(tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle,
                                    const tfe_recover_params_t& params, tfe_recovery_t& state) {
  constexpr double kAlmostInPlane = 1e-6;  // of the squared size of the triangle
  constexpr double kShortestStep = 0.001;

  const std::array<Vec3, 3> p = corners_of(mesh, triangle);
  const Vec3 normal = tfe_geom_triangle_normal(p[0], p[1], p[2]);
  const double size =
      std::max({squared_distance(p[0], p[1]), squared_distance(p[1], p[2]), squared_distance(p[2], p[0])});
  const auto height = [&](int v) { return dot(mesh.point(v) - p[0], normal); };
  const auto push = [&](int v, const Vec3& direction) {
    // The test compares squares: with a longest side of 2 the size is 4, and heights below 0.002
    // count as in the plane. Written as a negation, it also leaves a vertex alone when its height
    // is not a number.
    if (mesh.vertices.is_surface(v) || !(square(height(v)) < kAlmostInPlane * size)) return kOk;
    bool collected = false;
    bool moved = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, state.push_ball, v, collected));
    if (!collected) return kOk;
    return tfe_op_move_vertex_search12(mesh, state.push_ball, mesh.point(v) + size * direction, kShortestStep,
                                       params.move, moved);
  };

  // The lower end goes against the normal and the other along it, so that they part instead of
  // passing each other, even when both lie on the same side of the plane.
  const int lower = height(edge[0]) < height(edge[1]) ? 0 : 1;
  TFE_TRY(push(edge[lower], -normal));
  return push(edge[1 - lower], normal);
}

}  // namespace tfe
