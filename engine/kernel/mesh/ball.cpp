#include "kernel/mesh/ball.h"

#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/stamps.h"

namespace tfe {
namespace {

// The last corner when the vertex is none of them.
int corner_of(const Tetra& corners, int v) {
  return corners[0] == v ? 0 : corners[1] == v ? 1 : corners[2] == v ? 2 : 3;
}

bool has_other_colour(const tfe_mesh_t& mesh, const tfe_ball_t& ball, int t) {
  return ball.colour != 0 && mesh.tetras.mark[t] != ball.colour;
}

bool is_past_limit(const tfe_ball_t& ball, int t) { return ball.max_tetra != 0 && t > ball.max_tetra; }

void clear_results(tfe_ball_t& ball) {
  ball.tetras.clear();
  ball.vertices.clear();
  ball.vertex_tetras.clear();
}

// Lists the tetrahedron, and those of the given corners that are new to the ball.
template <std::size_t N>
int take_in(tfe_mesh_t& mesh, tfe_ball_t& ball, int t, const std::array<int, N> corners) {
  mesh.tetras.stamp[t] = ball.tetra_stamp;
  TFE_TRY(ball.tetras.push(t));
  for (const int v : corners) {
    if (tfe_ball_has_vertex(mesh, ball, v)) continue;
    mesh.vertices.stamp[v] = ball.vertex_stamp;
    TFE_TRY(ball.vertices.push(v));
    TFE_TRY(ball.vertex_tetras.push(t));
  }
  return kOk;
}

int walk(tfe_mesh_t& mesh, tfe_ball_t& ball, int start, bool& finished) {
  const TetraStore& tetras = mesh.tetras;
  const int centre = ball.centre;
  mesh.vertices.stamp[centre] = ball.vertex_stamp;
  TFE_TRY(take_in(mesh, ball, start, outward_face(tetras.vertices[start], corner_of(tetras.vertices[start], centre))));

  for (int i = 0; i < ball.tetras.count(); ++i) {
    const int t = ball.tetras[i];
    const int far_face = corner_of(tetras.vertices[t], centre);
    const std::array<int, 4> neighbours = tetras.neighbours[t];
    for (int face = 0; face < 4; ++face) {
      if (face == far_face) continue;
      const int next = neighbours[face];
      if (next == 0 || has_other_colour(mesh, ball, next)) {
        if (!ball.has(BALL_OPEN_ALLOWED)) return kOk;
        ball.state |= BALL_OPEN;
      } else if (is_past_limit(ball, next)) {
        return kOk;
      } else if (tetras.stamp[next] != ball.tetra_stamp) {
        TFE_TRY(take_in(mesh, ball, next, tetras.vertices[next]));
      }
    }
  }
  finished = true;
  return kOk;
}

// An open ball may be one of several fans at its centre. It is the only one when no surface edge leads out of it.
bool open_ball_is_complete(const tfe_mesh_t& mesh, const tfe_ball_t& ball) {
  if (!mesh.vertices.is_surface(ball.centre) || mesh.vertices.has(ball.centre, VertexFlag::Interface)) return false;
  if (!tfe_mesh_has_vertex_edge_lists(mesh) || mesh.connectivity != Connectivity::Volume) return false;
  for (const int e : tfe_mesh_vertex_edges(mesh, ball.centre)) {
    const auto [a, b] = mesh.edges.vertices[e];
    if (!tfe_ball_has_vertex(mesh, ball, a == ball.centre ? b : a)) return false;
  }
  return true;
}

}  // namespace

int tfe_mesh_collect_ball(tfe_mesh_t& mesh, tfe_ball_t& ball, bool& collected) {
  collected = false;
  ++mesh.counters.ball_collections.attempts;
  const int start = ball.start_tetra != 0 ? ball.start_tetra : mesh.vertices.tetra.value_or(ball.centre, 0);
  if (start == 0 || mesh.tetras.is_deleted(start)) return kOk;

  ball.state &= ~(BALL_OPEN | BALL_COMPLETE);
  ball.tetra_stamp = tfe_mesh_next_tet_stamp(mesh);
  ball.vertex_stamp = tfe_mesh_next_vertex_stamp(mesh);
  if (ball.tetra_stamp == 0 || ball.vertex_stamp == 0) return kFailure;
  if (has_other_colour(mesh, ball, start) || is_past_limit(ball, start)) return kOk;

  clear_results(ball);
  if (const int status = walk(mesh, ball, start, collected); status != kOk) {
    clear_results(ball);
    return status;
  }
  if (!collected) return kOk;

  if (!ball.has(BALL_OPEN) || open_ball_is_complete(mesh, ball)) ball.state |= BALL_COMPLETE;
  ++mesh.counters.ball_collections.successes;
  return kOk;
}

int tfe_mesh_collect_interior_ball(tfe_mesh_t& mesh, int v, tfe_intlist_t& tetras) {
  TetraStore& store = mesh.tetras;
  tetras.clear();
  const int start = mesh.vertices.tetra.value_or(v, 0);
  if (start < 1 || !store.stamp.exists()) return kFailure;
  if (store.vertices[start][0] <= 0) return kOk;

  const std::uint32_t stamp = tfe_mesh_next_tet_stamp(mesh);
  store.stamp[start] = stamp;
  TFE_TRY(tetras.push(start));
  for (int i = 0; i < tetras.count(); ++i) {
    const int t = tetras[i];
    const int far_face = corner_of(store.vertices[t], v);
    for (int face = 0; face < 4; ++face) {
      if (face == far_face) continue;
      const int next = store.neighbours[t][face];
      if (next == 0) {
        tetras.clear();
        return kOk;
      }
      if (std::exchange(store.stamp[next], stamp) != stamp) TFE_TRY(tetras.push(next));
    }
  }
  return kOk;
}

}  // namespace tfe
