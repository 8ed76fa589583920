#include "kernel/mesh/ball.h"

#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/stamps.h"

namespace tfe {
namespace {

bool has_other_colour(const tfe_mesh_t& mesh, const tfe_ball_t& ball, int t) {
  return ball.colour != 0 && mesh.tetras.mark[t] != ball.colour;
}

bool is_past_limit(const tfe_ball_t& ball, int t) { return ball.max_tetra != 0 && t > ball.max_tetra; }

void clear_results(tfe_ball_t& ball) {
  ball.tetras.clear();
  ball.vertices.clear();
  ball.vertex_tetras.clear();
}

int list_tetras(tfe_mesh_t& mesh, tfe_ball_t& ball, int start, bool& finished) {
  TetraStore& tetras = mesh.tetras;
  tetras.prefetch(start);
  tetras.stamp[start] = ball.tetra_stamp;
  TFE_TRY(ball.tetras.push(start));
  for (int i = 0; i < ball.tetras.count(); ++i) {
    TFE_TRY(ball.tetras.reserve_more(3));
    const int t = ball.tetras[i];
    for (const int face : kFacesAtCorner[corner_of(tetras.vertices[t], ball.centre)]) {
      const int next = tetras.neighbours[t][face];
      if (next == 0 || has_other_colour(mesh, ball, next)) {
        if (!ball.has(BALL_OPEN_ALLOWED)) return kOk;
        ball.state |= BALL_OPEN;
      } else if (is_past_limit(ball, next)) {
        return kOk;
      } else if (tetras.stamp.first_visit(next, ball.tetra_stamp)) {
        // Most tetrahedra are met from several sides; only the first meeting asks for what its turn will read.
        tetras.prefetch(next);
        ball.tetras.push_reserved(next);
      }
    }
  }
  finished = true;
  return kOk;
}

// Each tetrahedron brings at most one vertex that those before it did not, so four a tetrahedron leave room for all.
int list_vertices(tfe_mesh_t& mesh, tfe_ball_t& ball) {
  const int room = 4 * ball.tetras.count();
  TFE_TRY(ball.vertices.resize(room));
  TFE_TRY(ball.vertex_tetras.resize(room));

  // Filled through plain pointers and cut to length at the end: were each store made through a list or the ball, the
  // compiler would read their counts and the stamp again after it, since a stamp or an id might overwrite them.
  int* const vertices = ball.vertices.begin();
  int* const origins = ball.vertex_tetras.begin();
  const std::uint32_t stamp = ball.vertex_stamp;
  int found = 0;
  const auto take_in = [&](int t, const auto& corners) {
    for (const int v : corners) {
      const bool is_new = mesh.vertices.stamp.first_visit(v, stamp);
      vertices[found] = v;
      origins[found] = t;
      found += static_cast<int>(is_new);
    }
  };

  mesh.vertices.stamp[ball.centre] = stamp;
  const Tetra& first = mesh.tetras.vertices[ball.tetras.front()];
  take_in(ball.tetras.front(), outward_face(first, corner_of(first, ball.centre)));
  for (const int t : ball.tetras) {
    take_in(t, mesh.tetras.vertices[t]);

    // The operator that asked for the ball reads these next.
    mesh.tetras.volume.prefetch(t);
    mesh.tetras.quality.prefetch(t);
  }
  ball.vertices.truncate(found);
  ball.vertex_tetras.truncate(found);
  for (const int v : ball.vertices) mesh.vertices.point.prefetch(v);
  return kOk;
}

int walk(tfe_mesh_t& mesh, tfe_ball_t& ball, int start, bool& finished) {
  TFE_TRY(list_tetras(mesh, ball, start, finished));
  return list_vertices(mesh, ball);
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
    collected = false;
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
    TFE_TRY(tetras.reserve_more(3));
    for (const int face : kFacesAtCorner[corner_of(store.vertices[t], v)]) {
      const int next = store.neighbours[t][face];
      if (next == 0) {
        tetras.clear();
        return kOk;
      }
      tetras.push_reserved_if(store.stamp.first_visit(next, stamp), next);
    }
  }
  return kOk;
}

}  // namespace tfe
