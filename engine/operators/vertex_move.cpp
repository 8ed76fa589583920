/*
 * Slides the centre of a ball along the straight line from its old position to a target, and keeps
 * the farthest trial that passes the tests. The limits come from the ball at its old position.
 * Each trial is then written into the mesh and measured there, and is either committed to the
 * caches or taken back. The ball's volumes and qualities carry the measurements from trial to
 * commit and match its tetrahedra by index, so nothing may reorder the tetrahedra in between. The
 * other entry points only choose a target and the steps.
 */
#include "operators/vertex_move.h"

#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/random.h"
#include "operators/ball_rules.h"
#include "operators/element_marks.h"
#include "operators/element_quality.h"

namespace tfe {
namespace {

// With the first trial this makes at most 13 measurements of the ball.
constexpr int kStandardRetries = 12;
constexpr double kSmallestStep = 1e-6;

// What the ball at the old position asks of a new one.
struct Move {
  tfe_mesh_t& mesh;
  tfe_ball_t& ball;
  const tfe_op_opts_t& opts;
  EdgeLengthBounds bounds;

  // A trial passes when its volumes are at or above volume_floor, its qualities strictly above
  // quality_floor, and its worst length violation no greater than length_excess.
  double volume_floor = 0;
  double quality_floor = 0;
  double length_excess = 0;

  // A quality_factor of 0 turns the quality test off. An accepted move then unsets the cached
  // qualities, as nothing has measured them.
  bool rates_quality() const { return opts.quality_factor > 0; }
};

struct Lowest {
  double value;
  int position = 0;  // of the first tetrahedron that has it
};

// The first of equal values wins. When no value is below `start`, the position stays 0, which is a
// valid index only in a ball that is not empty.
template <typename Measure>
Lowest lowest_in(const tfe_ball_t& ball, double start, Measure measure) {
  Lowest lowest{start};
  for (int i = 0; i < ball.tetras.count(); ++i) {
    const double value = measure(ball.tetras[i]);
    if (value < lowest.value) lowest = {value, i};
  }
  return lowest;
}

// Sets the floors, and brings the two tetrahedra most likely to fail a trial to the front. False when the options leave
// a ball like this alone.
bool set_floors(Move& move) {
  tfe_mesh_t& mesh = move.mesh;
  tfe_intlist_t& tetras = move.ball.tetras;
  const tfe_op_opts_t& opts = move.opts;

  const Lowest volume = lowest_in(move.ball, kInfinity, [&](int t) { return tfe_quality_tet_shape_cached(mesh, t); });
  std::swap(tetras[0], tetras[volume.position]);
  if (opts.max_ball_volume > 0 && volume.value > opts.max_ball_volume) return false;
  // With a factor of 0.5, a lowest value of 0.2 and a min_volume of 0.01, the floor is 0.1.
  // Without a factor it is 0.01, and a lowest value of 0.002 would bring it down to 0.002, so that
  // a poor ball can still move.
  move.volume_floor = opts.volume_factor > 0 ? std::max(opts.volume_factor * volume.value, opts.min_volume)
                                             : std::min(volume.value, opts.min_volume);

  // Without the quality test nothing would guard the shape of a hybrid element, so a ball that
  // touches one is left alone. The qualities are still needed below when skip_quality is set.
  if (!move.rates_quality()) {
    if (std::ranges::any_of(tetras, [&](int t) { return tfe_complex_of_tetra(mesh, t) != 0; })) return false;
    if (opts.skip_quality == 0) return true;
  }
  const Lowest quality = lowest_in(move.ball, kAboveAnyQuality, [&](int t) { return tfe_op_element_quality(mesh, t); });
  // The position refers to the order after the first swap. Swapping from position 0 would push the
  // tetrahedron chosen there out of first place, and position 1 needs no swap.
  if (quality.position > 1) std::swap(tetras[1], tetras[quality.position]);
  // With a factor of 1 and a worst quality of 0.3, a trial must bring each element above 0.3, so
  // the worst one has to improve.
  move.quality_floor = opts.quality_factor * quality.value;
  return !(opts.skip_quality > 0 && quality.value >= opts.skip_quality);
}

// Measures the ball with its centre where it now stands, into ball.volumes and ball.qualities.
int try_position(Move& move, bool& admissible) {
  const tfe_mesh_t& mesh = move.mesh;
  tfe_ball_t& ball = move.ball;
  admissible = false;
  forget_blocking(ball);

  for (int i = 0; i < ball.tetras.count(); ++i) {
    ball.volumes[i] = tfe_mesh_volume(mesh, mesh.tetras.vertices[ball.tetras[i]]);
    // The negated comparison also refuses a volume that is not a number.
    if (!(ball.volumes[i] >= move.volume_floor)) return report_blocking(ball, ball.tetras[i]);
  }
  // A second loop, so that no quality is computed for a position that a volume already rules out.
  // The quality of a plain tetrahedron reuses the volume measured above.
  for (int i = 0; move.rates_quality() && i < ball.tetras.count(); ++i) {
    const int t = ball.tetras[i];
    const int complex = tfe_complex_of_tetra(mesh, t);
    ball.qualities[i] = complex == 0 ? tfe_mesh_quality(mesh, mesh.tetras.vertices[t], ball.volumes[i])
                                     : tfe_complex_quality(mesh, complex);
    if (!(ball.qualities[i] > move.quality_floor)) return report_blocking(ball, t);
  }
  // Edges that were out of bounds before do not block the move, as long as the worst violation
  // does not grow. A failure here reports no blocking tetrahedron.
  admissible = move.bounds.worst_violation(mesh, mesh.point(ball.centre), ball.vertices) <= move.length_excess;
  return kOk;
}

// Must directly follow an admissible try_position, whose measurements it stores. A later trial
// that fails overwrites the arrays of the ball, but not these caches.
void accept_position(Move& move) {
  tfe_mesh_t& mesh = move.mesh;
  const tfe_ball_t& ball = move.ball;
  for (int i = 0; i < ball.tetras.count(); ++i) {
    const int t = ball.tetras[i];
    mesh.tetras.volume.set_if_exists(t, ball.volumes[i]);
    // An element keeps its quality at its first tetrahedron, so the tetrahedra of one hybrid
    // element write the same value to the same place.
    mesh.tetras.quality.set_if_exists(tfe_mesh_element_first_tetra(mesh, t),
                                      move.rates_quality() ? ball.qualities[i] : kUnsetQuality);
    // The sphere through the corners moved with the centre; the next Delaunay test that needs it computes it anew.
    mesh.tetras.sphere.set_if_exists(t, Sphere{});
    mesh.tetras.clear(t, TetraFlag::Input);
  }
  mesh.vertices.clear(ball.centre, VertexFlag::Input);
  ++mesh.counters.moves.successes;
}

double clamped_step(double step) { return step <= 0 ? 1 : std::clamp(step, kSmallestStep, 1.0); }

// Leaves the centre at the last position that was accepted, also when it fails.
int search_step(Move& move, const Vec3& origin, const Vec3& target, const StepSearch& search) {
  // Without retries the shortest step is 1, which also lifts the longest to 1, whatever the caller
  // gave.
  const double shortest = search.retries == 0 ? 1 : clamped_step(search.shortest);
  const double longest = std::max(shortest, clamped_step(search.longest));
  // A reference into the mesh, because try_position measures what the mesh holds.
  Vec3& position = move.mesh.vertices.point[move.ball.centre];

  double good = 0;
  double bad = longest;
  double step = longest;
  // With steps from 0.33 to 1 the trials are 1, 0.33 and 0.665, then 0.8325 if that passed or
  // 0.4975 if it failed. A pass at the longest step or a failure at the shortest ends the search
  // early.
  for (int trial = 0; trial <= std::max(search.retries, 0); ++trial) {
    const Vec3 previous = std::exchange(position, (1 - step) * origin + step * target);
    bool admissible = false;
    const int status = try_position(move, admissible);
    if (admissible) {
      accept_position(move);
      if (step >= longest) break;
      good = step;
    } else {
      // Back to the last accepted position, or to the origin if there is none. The caches still
      // match it.
      position = previous;
      if (status != kOk || step <= shortest) return status;
      bad = step;
    }
    step = good == 0 ? shortest : (good + bad) / 2;
  }
  return kOk;
}

// A surface element at the centre has two edges there, so it can be reached and marked twice.
void mark_ball(tfe_mesh_t& mesh, const tfe_ball_t& ball) {
  if (ball.tetra_mark != 0) {
    for (const int t : ball.tetras) tfe_op_mark_element(mesh, t, ball.tetra_mark);
  }
  if (ball.face_mark == 0 && ball.edge_mark == 0) return;
  for (const int e : tfe_mesh_vertex_edges(mesh, ball.centre)) {
    tfe_op_mark_edge(mesh, e, ball.edge_mark);
    for (const int f : tfe_mesh_edge_faces(mesh, e)) tfe_op_mark_surface_element(mesh, f, ball.face_mark);
  }
}

// At step s a tetrahedron that holds both the centre and w keeps 1 - s of its volume: three
// quarters at 0.25, nothing at 1.
int move_toward_vertex(tfe_mesh_t& mesh, tfe_ball_t& ball, int w, double shortest, double longest,
                       const tfe_op_opts_t& opts, bool& moved) {
  const StepSearch search{.retries = kStandardRetries, .shortest = shortest, .longest = longest};
  return tfe_op_move_vertex_toward(mesh, ball, mesh.point(w), opts, search, moved);
}

}  // namespace

int tfe_op_move_vertex_toward(tfe_mesh_t& mesh, tfe_ball_t& ball, Vec3 target, const tfe_op_opts_t& opts,
                              const StepSearch& search, bool& moved) {
  moved = false;
  ++mesh.counters.moves.attempts;
  forget_blocking(ball);
  if (!may_change_ball(mesh, ball, opts)) return kOk;
  const VertexKind kind = mesh.vertices.kind(ball.centre);
  if (kind == VertexKind::CubeCorner || kind == VertexKind::OuterArmor) return kOk;

  Move move{.mesh = mesh, .ball = ball, .opts = opts, .bounds = ball_length_bounds(mesh, opts)};
  if (!set_floors(move)) return kOk;
  // A copy, since the search overwrites the centre's point while it still interpolates from here.
  const Vec3 origin = mesh.point(ball.centre);
  move.length_excess = move.bounds.worst_violation(mesh, origin, ball.vertices);
  TFE_TRY(ball.volumes.resize(ball.tetras.count()));
  TFE_TRY(ball.qualities.resize(ball.tetras.count()));

  TFE_TRY(search_step(move, origin, target, search));
  // A displacement whose square is zero counts as no move, and the old coordinates are then put
  // back exactly.
  moved = squared_distance(origin, mesh.point(ball.centre)) > 0;
  if (moved) {
    mark_ball(mesh, ball);
  } else {
    mesh.vertices.point[ball.centre] = origin;
  }
  return kOk;
}

int tfe_op_move_vertex_to(tfe_mesh_t& mesh, tfe_ball_t& ball, Vec3 target, const tfe_op_opts_t& opts, bool& moved) {
  return tfe_op_move_vertex_toward(mesh, ball, target, opts, {}, moved);
}

int tfe_op_move_vertex_search12(tfe_mesh_t& mesh, tfe_ball_t& ball, Vec3 target, double shortest,
                                const tfe_op_opts_t& opts, bool& moved) {
  return tfe_op_move_vertex_toward(mesh, ball, target, opts, {.retries = kStandardRetries, .shortest = shortest},
                                   moved);
}

// Walks round the link from a random start. With 5 neighbours and a start of 3 the indices are 0,
// 1, 2, 3, 4. A move reorders the ball's tetrahedra but not its vertices, so the walk stays valid
// after a failed try. Without neighbours there are no tries, and the remainder by zero is never
// taken.
int tfe_op_move_vertex_to_neighbours(tfe_mesh_t& mesh, tfe_ball_t& ball, double shortest, double longest, int count,
                                     const tfe_op_opts_t& opts, bool& moved) {
  moved = false;
  const int neighbours = ball.vertices.count();
  const int start = tfe_rand_among(mesh, neighbours);
  const int tries = count > 0 ? std::min(count, neighbours) : neighbours;
  for (int i = 1; i <= tries && !moved; ++i) {
    const int w = ball.vertices[(start + 1 + i) % neighbours];
    TFE_TRY(move_toward_vertex(mesh, ball, w, shortest, longest, opts, moved));
  }
  return kOk;
}

// The tetrahedron is drawn first and then its corner, so a link vertex shared by many tetrahedra
// of the ball is more likely to be the target.
int tfe_op_move_vertex_to_random_corner(tfe_mesh_t& mesh, tfe_ball_t& ball, double shortest, double longest,
                                        const tfe_op_opts_t& opts, bool& moved) {
  moved = false;
  if (ball.tetras.empty()) return kOk;
  const int t = ball.tetras[tfe_rand_among(mesh, ball.tetras.count())];
  const int w = mesh.tetras.vertices[t][tfe_rand_below(mesh, 4)];
  return move_toward_vertex(mesh, ball, w, shortest, longest, opts, moved);
}

int tfe_op_move_vertex_to_ball_vertex(tfe_mesh_t& mesh, tfe_ball_t& ball, const tfe_op_opts_t& opts, bool& moved) {
  moved = false;
  if (ball.vertices.empty()) return kOk;
  const auto distance_to = [&](int w) { return squared_distance(mesh.point(ball.centre), mesh.point(w)); };
  return tfe_op_move_vertex_to(mesh, ball, mesh.point(std::ranges::min(ball.vertices, {}, distance_to)), opts, moved);
}

}  // namespace tfe
