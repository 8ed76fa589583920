#include "operators/segment_walk.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/random.h"
#include "kernel/mesh/stamps.h"

namespace tfe {
namespace {

// Absolute, on six-fold volumes in the mesh's frame.
constexpr double kZero = 1e-12;
constexpr double kSurelyOutside = -0.001;
constexpr double kSurelyInsideBall = 1e-8;
constexpr double kSurelyInsideFace = 1e-6;
constexpr double kSmallVolume = 1;

// Shares of the three clearances' sum.
constexpr double kGrazingShare = 1e-4;
constexpr double kNearShare = 0.01;

constexpr double kCoinToss = 0.5;

// The chance to report the side of a face in place of the face, by how closely the segment passes it.
struct EdgeOdds {
  double touching;
  double grazing;
  double near;
  double small;
};

constexpr EdgeOdds kOddsLeavingBall{.touching = 1.0, .grazing = 0.7, .near = 0.1, .small = 0.01};
constexpr EdgeOdds kOddsUnderWay{.touching = 0.9, .grazing = 0.7, .near = 0.5, .small = 0.1};

// A face through which the segment may leave a tetrahedron. It passes inside when it clears all three sides.
struct Exit {
  int face = kNoPosition;
  std::array<Edge, 3> sides{};
  std::array<double, 3> clearances{};

  double least() const { return std::ranges::min(clearances); }
};

Exit exit_through(const tfe_mesh_t& mesh, const tfe_walk_t& walk, int t, int face) {
  const auto [u0, u1, u2] = inward_face(mesh.tetras.vertices[t], face);
  Exit exit{.face = face, .sides = sides_of({u2, u0, u1})};
  for (int i = 0; i < 3; ++i) {
    exit.clearances[i] = tfe_geom_orient3d(mesh, {exit.sides[i][0], walk.to, walk.from, exit.sides[i][1]});
  }
  return exit;
}

struct EdgeChance {
  double probability;
  double reach;  // the sides with no more clearance than this are the candidates
};

EdgeChance edge_chance(const Exit& exit, bool touching, const EdgeOdds& odds) {
  const double least = exit.least();
  const double sum = exit.clearances[0] + exit.clearances[1] + exit.clearances[2];
  if (touching) return {odds.touching, kZero};
  if (least < kGrazingShare * sum) return {odds.grazing, kGrazingShare * sum};
  if (least < kNearShare * sum) return {odds.near, kNearShare * sum};
  if (least < kSmallVolume) return {odds.small, kSmallVolume};
  return {0, least};
}

// One of the positions below N that pass the test, drawn when there are several; kNoPosition when there is none.
template <int N, typename Test>
int draw_position(tfe_mesh_t& mesh, Test passes) {
  std::array<int, N> candidates{kNoPosition};
  int count = 0;
  for (int i = 0; i < N; ++i) {
    if (passes(i)) candidates[count++] = i;
  }
  return candidates[tfe_rand_among(mesh, count)];
}

// Reports either the exit face, which must have a neighbour, or one of its sides.
void cross_exit(tfe_mesh_t& mesh, tfe_walk_t& walk, int t, const Exit& exit, const EdgeChance& chance) {
  if (tfe_rand_accept(mesh, chance.probability)) {
    const int side = draw_position<3>(mesh, [&](int i) { return exit.clearances[i] <= chance.reach; });
    walk.state = WalkState::CrossingEdge;
    walk.weight = chance.probability;
    walk.edge = exit.sides[side];
    walk.edge_tetra = t;
    return;
  }
  const Tetra& corners = mesh.tetras.vertices[t];
  walk.state = WalkState::CrossingFace;
  walk.weight = 1 - chance.probability;
  walk.face_tetra = t;
  walk.face = exit.face;
  walk.next_tetra = mesh.tetras.neighbours[t][exit.face];
  walk.apex_in = corners[exit.face];
  walk.apex_out = vertex_off(mesh.tetras.vertices[walk.next_tetra], corners);
}

// The unvisited neighbour of t, in the ball of `from`, that lies further towards `to`; 0 when there is none.
int turn_towards_target(tfe_mesh_t& mesh, const tfe_walk_t& walk, int t, std::uint32_t visited) {
  for (int face = 0; face < 4; ++face) {
    Tetra with_target = mesh.tetras.vertices[t];
    if (std::exchange(with_target[face], walk.to) == walk.from) continue;
    const double height = tfe_geom_orient3d(mesh, with_target);
    const bool beyond = height < kSurelyOutside || (height < kSurelyInsideBall && tfe_rand_accept(mesh, kCoinToss));
    const int n = mesh.tetras.neighbours[t][face];
    if (beyond && n != 0 && mesh.tetras.stamp[n] != visited) return n;
  }
  return 0;
}

// The corner between two sides that the segment both touches, 0 when there is none.
int touched_corner(const Exit& exit) {
  for (int i = 0; i < 3; ++i) {
    if (exit.clearances[i] < kZero && exit.clearances[(i + 1) % 3] < kZero) return exit.sides[i][1];
  }
  return 0;
}

void leave_ball(tfe_mesh_t& mesh, tfe_walk_t& walk) {
  const std::uint32_t visited = tfe_mesh_next_tet_stamp(mesh);
  int t = 0;
  for (int next = mesh.vertices.tetra[walk.from]; next != 0; next = turn_towards_target(mesh, walk, t, visited)) {
    t = next;
    mesh.tetras.stamp[t] = visited;
    if (holds(mesh.tetras.vertices[t], walk.to)) {
      walk.state = WalkState::Arrived;
      walk.weight = 1;
      return;
    }
  }
  const int face = t == 0 ? kNoPosition : position_of(mesh.tetras.vertices[t], walk.from);
  if (face == kNoPosition || mesh.tetras.neighbours[t][face] == 0) return;

  const Exit exit = exit_through(mesh, walk, t, face);
  if (const int corner = touched_corner(exit); corner != 0) {
    walk.state = WalkState::AtVertex;
    walk.weight = 1;
    walk.vertex = corner;
    return;
  }
  cross_exit(mesh, walk, t, exit, edge_chance(exit, exit.least() <= kZero, kOddsLeavingBall));
}

// The face of the entered tetrahedron that the segment clears best, or one drawn among those that it nearly touches.
// None when no face leads on, as in a corner of a sub-domain.
std::optional<Exit> choose_exit(tfe_mesh_t& mesh, const tfe_walk_t& walk) {
  std::array<std::optional<Exit>, 4> exits;
  std::optional<Exit> best;
  for (int face = 0; face < 4; ++face) {
    const int n = mesh.tetras.neighbours[walk.next_tetra][face];
    if (n == 0 || n == walk.face_tetra || mesh.tetras.is_deleted(n)) continue;
    exits[face] = exit_through(mesh, walk, walk.next_tetra, face);
    if (!best || exits[face]->least() > best->least()) best = exits[face];
  }
  if (!best || best->least() > kSurelyInsideFace) return best;
  const int drawn = draw_position<4>(mesh, [&](int i) { return exits[i] && exits[i]->least() >= kSurelyOutside; });
  return drawn == kNoPosition ? best : exits[drawn];
}

bool ends_lie_on_one_side(const tfe_mesh_t& mesh, const tfe_walk_t& walk, const Triangle& face) {
  const double from = tfe_geom_orient3d(mesh, {face[0], face[1], face[2], walk.from});
  const double to = tfe_geom_orient3d(mesh, {face[0], face[1], face[2], walk.to});
  return (from > kZero && to > kZero) || (from < -kZero && to < -kZero);
}

void pass_through_tetra(tfe_mesh_t& mesh, tfe_walk_t& walk) {
  const int t = walk.next_tetra;
  if (holds(mesh.tetras.vertices[t], walk.to)) return;
  const std::optional<Exit> exit = choose_exit(mesh, walk);
  if (!exit || ends_lie_on_one_side(mesh, walk, outward_face(mesh.tetras.vertices[t], exit->face))) return;
  cross_exit(mesh, walk, t, *exit, edge_chance(*exit, exit->least() < kZero, kOddsUnderWay));
}

}  // namespace

int tfe_walk_step(tfe_mesh_t& mesh, tfe_walk_t& walk) {
  const WalkState state = std::exchange(walk.state, WalkState::Stopped);
  if (state == WalkState::AtVertex) {
    if (!mesh.tetras.stamp.exists() || !mesh.vertices.tetra.exists()) return kFailure;
    leave_ball(mesh, walk);
  } else if (state == WalkState::CrossingFace) {
    pass_through_tetra(mesh, walk);
  }
  ++walk.steps;
  return kOk;
}

}  // namespace tfe
