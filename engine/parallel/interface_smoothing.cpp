/*
 * Moves tetrahedra between the two sides of a cut to shrink the interface and to straighten it
 * along a band of a grid. The first stage gives the whole ball of a queued vertex to one side when
 * that leaves fewer interface faces. The second gives the balls of vertices beyond the band to the
 * side that the grid names. Both stages share the queue and the vertex levels: marking a vertex as
 * kOnInterface goes with queueing it, which keeps it from being queued twice. The levels and the
 * queue are rebuilt between the stages.
 */
#include "kernel/mesh/ball.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "parallel/sides.h"
#include "session/messages.h"

namespace tfe {
namespace {

struct Smoothing {
  Session& session;
  tfe_mesh_t& mesh;
  Sides& sides;
  InterfaceLevels levels;
  tfe_intlist_t queue;
  tfe_intlist_t ball;
  tfe_intlist_t stack;
};

// What moving the ball of a vertex to one side would do to the interface.
struct BallSurvey {
  Side present = kNoSide;  // the sides that it has tetrahedra of
  Side pinned = kNoSide;   // those whose tetrahedra reach out of the zone, and so must stay
  double interface_faces = 0;
  int facing_first = 0;  // outer faces, by the side beyond
  int facing_second = 0;
};

// Marks the interface and queues its vertices.
int start_from_interface(Smoothing& s, int layers) {
  int count = 0;
  TFE_TRY(tfe_tsplit_mark_interface_vertices(s.mesh, s.sides, layers, s.levels, count));
  s.queue.clear();
  for (int v = 1; v <= s.mesh.vertices.count; ++v) {
    if (s.levels[v] == kOnInterface) TFE_TRY(s.queue.push(v));
  }
  return kOk;
}

// The neighbour at index `face` lies across the face opposite that corner. Across the face
// opposite the centre the neighbour does not contain the centre, so it is outside the ball and is
// skipped.
int unvisited_neighbour(const tfe_mesh_t& mesh, int t, int centre, std::uint32_t visited) {
  for (int face = 0; face < 4; ++face) {
    const int neighbour = mesh.tetras.neighbours[t][face];
    if (mesh.tetras.vertices[t][face] == centre || neighbour == 0) continue;
    if (mesh.tetras.stamp[neighbour] != visited) return neighbour;
  }
  return 0;
}

// Depth first. It returns to each tetrahedron only once and so may miss a few, which then keep their side.
int walk_ball(Smoothing& s, int centre) {
  tfe_mesh_t& mesh = s.mesh;
  const std::uint32_t visited = tfe_mesh_next_tet_stamp(mesh);
  s.ball.clear();
  s.stack.clear();
  // A tetrahedron has at most three neighbours in the ball. One is where the walk came from, a
  // second is taken on arrival and a third when the tetrahedron is popped. Only the start, which
  // was entered from nowhere, can have one left over, to be reached by another way or missed.
  for (int t = mesh.vertices.tetra[centre]; t != 0;) {
    mesh.tetras.stamp[t] = visited;
    TFE_TRY(s.ball.push(t));
    int next = unvisited_neighbour(mesh, t, centre, visited);
    if (next != 0) TFE_TRY(s.stack.push(t));
    while (next == 0 && !s.stack.empty()) next = unvisited_neighbour(mesh, s.stack.pop(), centre, visited);
    t = next;
  }
  return kOk;
}

BallSurvey survey_ball(const Smoothing& s, int centre) {
  BallSurvey survey;
  for (const int t : s.ball) {
    const Side side = s.sides.of_tetra[t];
    survey.present |= side;
    for (int face = 0; face < 4; ++face) {
      const int corner = s.mesh.tetras.vertices[t][face];
      // A corner of level 0 lies outside the zone, and one such corner is enough to pin the side
      // of this tetrahedron for the whole ball.
      if (s.levels[corner] == 0) survey.pinned |= side;
      const int neighbour = s.mesh.tetras.neighbours[t][face];
      if (neighbour == 0) continue;
      const Side beyond = s.sides.of_tetra[neighbour];
      if (beyond != side) survey.interface_faces += corner == centre ? 1.0 : 0.5;  // inner faces are met twice
      if (corner == centre) ++(beyond == kFirstSide ? survey.facing_first : survey.facing_second);
    }
  }
  return survey;
}

// kNoSide when no move is allowed that shrinks the interface.
Side better_side(const BallSurvey& survey) {
  // If the ball goes to one side, the outer faces that look at the other side become its
  // interface. With 3 faces towards the first side, 5 towards the second and 6 interface faces
  // now, the second side wins and leaves 3. If the first side is pinned, the ball can only go
  // there, which still leaves 5 instead of 6. An equal count is no reason to move, or balls could
  // swap back and forth without gain.
  if (survey.present != kBothSides) return kNoSide;
  if (survey.facing_second <= survey.facing_first || (survey.pinned & kFirstSide) != 0) {
    return (survey.pinned & kSecondSide) == 0 && survey.facing_second < survey.interface_faces ? kFirstSide : kNoSide;
  }
  return survey.facing_first < survey.interface_faces ? kSecondSide : kNoSide;
}

// Queues the vertices of the tetrahedra that change side, but for `except`.
int move_ball(Smoothing& s, Side target, int except, int& changed) {
  for (const int t : s.ball) {
    if (std::exchange(s.sides.of_tetra[t], target) == target) continue;
    ++changed;
    for (const int v : s.mesh.tetras.vertices[t]) {
      if (v != except && std::exchange(s.levels[v], kOnInterface) != kOnInterface) TFE_TRY(s.queue.push(v));
    }
  }
  return kOk;
}

int swap_pass(Smoothing& s, int& swaps, int& changed) {
  // Runs backwards from the count at the start, so vertices that move_ball appends during this
  // pass wait for the next one.
  for (int i = s.queue.count() - 1; i >= 0; --i) {
    const int v = s.queue[i];
    if (s.mesh.vertices.kind(v) != VertexKind::Volume && !s.mesh.vertices.is_surface(v)) continue;
    TFE_TRY(walk_ball(s, v));
    const Side target = better_side(survey_ball(s, v));
    if (target == kNoSide) continue;
    ++swaps;
    // Vertex ids start at 1, so 0 excepts none.
    TFE_TRY(move_ball(s, target, 0, changed));
  }
  return kOk;
}

int shrink_interface(Smoothing& s) {
  constexpr int kMostPasses = 16;
  int all_swaps = 0;
  int all_changed = 0;
  for (int pass = 1; pass <= kMostPasses; ++pass) {
    TFE_TRY(tfe_mesh_poll_interrupt(s.mesh));
    tfe_session_log(s.session, kVerboseDetails, " vertex count in interface : %d \n", s.queue.count());
    int swaps = 0;
    int changed = 0;
    TFE_TRY(swap_pass(s, swaps, changed));
    tfe_session_log(s.session, kVerboseDetails, " pass %d : %d vertex swap (%d tetrahedra) (%d) \n", pass, swaps,
                    changed, s.queue.count());
    all_swaps += swaps;
    all_changed += changed;
    if (changed == 0) break;
  }
  tfe_session_log(s.session, kVerboseDetails, " Interface smoothing : %d vertex swap (%d tetrahedra) \n", all_swaps,
                  all_changed);
  return kOk;
}

// kNoSide within the band and outside the grid.
Side side_beyond_band(const tfe_xgrid_t& grid, const Vec3& point) {
  const int sides = grid.flags_at(point).value_or(0) & tfe_xgrid_t::kBand;
  return sides == tfe_xgrid_t::kOfFirstSide ? kFirstSide : sides == tfe_xgrid_t::kOfSecondSide ? kSecondSide : kNoSide;
}

int confine_to_band(Smoothing& s, const tfe_xgrid_t& grid) {
  constexpr int kMostSweeps = 2;
  tfe_mesh_t& mesh = s.mesh;
  tfe_intset_t processed;
  for (int sweep = 1; sweep <= kMostSweeps; ++sweep) {
    const int processed_before = processed.count();
    int changed = 0;
    int skipped = 0;
    // The count is read anew on each step, so vertices queued by a move are visited in the same
    // sweep.
    for (int i = 0; i < s.queue.count(); ++i) {
      const int v = s.queue[i];
      if (v == 0 || mesh.vertices.kind(v) < VertexKind::Surface) continue;
      // The grid is addressed in input coordinates, whereas the mesh keeps its points in its own
      // frame.
      const Side target = side_beyond_band(grid, mesh.frame.to_input(mesh.point(v)));
      if (target == kNoSide) continue;
      if (processed.contains(v)) {
        ++skipped;
        continue;
      }
      TFE_TRY(processed.append(v));
      // With its entry and level cleared, the vertex can be queued again when the move of another
      // ball touches it. It is then only counted as skipped, so two neighbours that lie beyond
      // opposite edges of the band cannot pull the same tetrahedra to and fro forever.
      s.queue[i] = 0;
      s.levels[v] = 0;
      s.ball.clear();
      TFE_TRY(tfe_mesh_collect_interior_ball(mesh, v, s.ball));
      TFE_TRY(move_ball(s, target, v, changed));
    }
    tfe_session_log(s.session, kVerboseDetails, " Interface strengthening : %d (%d) swap (%d) / %d \n",
                    processed.count() - processed_before, changed, skipped, sweep);
    if (changed == 0) break;
  }
  return kOk;
}

}  // namespace

int tfe_tsplit_smooth_interface(tfe_subdomain_t& subdomain, const CutZone& zone, int layers, Sides& sides) {
  Smoothing s{subdomain.session, *subdomain.mesh, sides};
  TFE_TRY(start_from_interface(s, layers));
  if (s.queue.empty()) return kOk;
  // The walk around a vertex reads the neighbours, a first tetrahedron for the vertex and the
  // stamps, so all three must be in place before the first pass.
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(s.mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(s.mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(s.mesh));
  TFE_TRY(shrink_interface(s));

  // The queue still holds vertices that the swaps have taken off the interface, so it is collected
  // afresh.
  TFE_TRY(start_from_interface(s, 0));
  tfe_session_log(s.session, kVerboseDetails, " Interface geometrical smoothing  on %d vertices \n", s.queue.count());
  tfe_session_log(s.session, kVerboseDetails, " Interface strengthening on %d vertices \n", s.queue.count());
  return confine_to_band(s, zone.grid);
}

}  // namespace tfe
