// Clearing the way for a complex: vertex removal, edge removal around its vertices, and the removal of free vertices.

#include "hybrid/complex_tools.h"
#include "hybrid/conformity_options.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/entities.h"
#include "operators/edge_removal.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_move.h"

namespace tfe {
namespace {

// Ends a removal whose rounds keep changing the mesh without ever letting the vertex collapse.
constexpr int kMaxRemovalAttempts = 99;
constexpr double kShortestMoveStep = 0.0001;

bool is_live_with_tetra(const tfe_mesh_t& mesh, int v) {
  return !mesh.vertices.is_deleted(v) && mesh.vertices.tetra[v] != 0;
}

int collect(tfe_mesh_t& mesh, tfe_ball_t& ball, int v, int colour, std::uint32_t mode, bool& collected) {
  ball.reset();
  // Both mode bits are cleared first, so that only what the caller passes in mode is in force.
  ball.state = (ball.state & ~(BALL_OPEN_ALLOWED | BALL_COLLECT_BLOCKING)) | mode;
  ball.colour = colour;
  return tfe_mesh_collect_ball_of(mesh, ball, v, collected);
}

// One round of edge removal near v; tells whether something changed.
int clear_edges_at(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int v, int target, bool& removed) {
  const tfe_shell_opts_t opts = conform_shell_options(kConformShellKeep, kGentleTarget, kGentleSkip);
  const tfe_ball_t& ball = ws.removal_ball;
  removed = false;
  for (int i = 0; i < ball.vertices.count(); ++i) {
    const int w = ball.vertices[i];
    // The edge to the target must survive, for the next round gives up when the target has left
    // the ball.
    if (w == target || ws.chain.contains(w)) continue;
    TFE_TRY(tfe_conform_remove_edge(mesh, ws.removal_shell, ws.colour, {v, w}, ball.vertex_tetras[i], opts, removed));
    if (removed) return kOk;
  }
  for (const int t : ball.tetras) {
    if (mesh.tetras.is_deleted(t) || !holds(mesh.tetras.vertices[t], v)) continue;
    const Triangle face = outward_face(mesh.tetras.vertices[t], position_of(mesh.tetras.vertices[t], v));
    for (const Edge& edge : sides_of(face)) {
      if (ws.chain.contains(edge[0]) && ws.chain.contains(edge[1])) continue;
      TFE_TRY(tfe_conform_remove_edge(mesh, ws.removal_shell, ws.colour, edge, t, opts, removed));
      if (removed) return kOk;
    }
  }
  return kOk;
}

// Whether p lies beyond a face of complex c: on the far side, as seen from the centroid, of every triangle that can
// make up that face (the face itself, or the four corner triangles of a quadrangle).
bool lies_beyond_a_face(const tfe_mesh_t& mesh, int c, const Vec3& centre, const Vec3& p) {
  for (int f = 0; f < tfe_complex_face_count(mesh, c); ++f) {
    const ComplexFace face = tfe_complex_face_vertices(mesh, c, f);
    const int triangles = face.count == 4 ? 4 : 1;
    bool beyond = true;
    for (int k = 0; k < triangles && beyond; ++k) {
      const Vec3 a = mesh.point(face.ids[k]);
      const Vec3 b = mesh.point(face.ids[(k + 1) % face.count]);
      const Vec3 d = mesh.point(face.ids[(k + 2) % face.count]);
      // The product is negative only when p and the centroid are strictly on opposite sides; a
      // point in the plane gives 0 and is not beyond. For a quadrangle the triangles are (0, 1,
      // 2), (1, 2, 3), (2, 3, 0) and (3, 0, 1), so with a warped face p must be past all four.
      beyond = tfe_geom_orient3d(a, b, d, centre) * tfe_geom_orient3d(a, b, d, p) < 0;
    }
    if (beyond) return true;
  }
  return false;
}

}  // namespace

// A shell that cannot be built is no error: the result is kOk with removed false.
int tfe_conform_remove_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, int colour, const Edge& edge, int start_tetra,
                            const tfe_shell_opts_t& opts, bool& removed) {
  removed = false;
  shell.reset();
  shell.colour = colour;
  bool built = false;
  TFE_TRY(tfe_shell_build(mesh, shell, edge[0], edge[1], start_tetra, built));
  return built ? tfe_shell_remove_edge(mesh, shell, opts, removed) : kOk;
}

// Each round tries to collapse v, then to remove one edge near it, then, given a target, to move v
// towards it. A removed edge or a move changes the ball, so the collapse is tried again on a fresh
// one; a round that changes nothing ends the attempt. When done stays false with kOk, v is still
// there, but it may have moved and edges around it may be gone.
int tfe_conform_remove_vertex(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int v, int target, bool& done,
                              const tfe_op_opts_t& ball_opts) {
  done = false;
  tfe_ball_t& ball = ws.removal_ball;
  for (int attempt = 0; attempt < kMaxRemovalAttempts; ++attempt) {
    bool collected = false;
    TFE_TRY(collect(mesh, ball, v, ws.colour, BALL_COLLECT_BLOCKING, collected));
    if (!collected) return kOk;
    if (target != 0 && !tfe_ball_has_vertex(mesh, ball, target)) return kOk;

    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex_onto(mesh, ball, target, ball_opts, merged_into));
    if (merged_into != 0) {
      tfe_conform_drop_vertex(mesh, v);
      done = true;
      return kOk;
    }
    // Collected again so that the edge search does not depend on what the refused collapse left in
    // the ball.
    TFE_TRY(collect(mesh, ball, v, ws.colour, BALL_COLLECT_BLOCKING, collected));
    if (!collected) return kOk;

    bool removed = false;
    TFE_TRY(clear_edges_at(mesh, ws, v, target, removed));
    if (removed) continue;
    if (target == 0) return kOk;

    bool moved = false;
    // The ball is still current here, since this point is reached only when no edge was removed.
    TFE_TRY(tfe_op_move_vertex_search12(mesh, ball, mesh.point(target), kShortestMoveStep, ball_opts, moved));
    if (!moved) return kOk;
  }
  return kOk;
}

// A single sweep over the neighbours v had at the start; those it gains on the way are not
// visited. It reads ws.target_factor and ws.skip_quality, which tfe_conform_sweep sets.
int tfe_conform_swap_around_vertex(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int v, int& removed) {
  removed = 0;
  tfe_ball_t& ball = ws.sweep_ball;
  bool collected = false;
  TFE_TRY(collect(mesh, ball, v, ws.colour, BALL_OPEN_ALLOWED, collected));
  if (!collected) return kOk;

  const tfe_shell_opts_t opts = conform_shell_options(kConformShellProtect, ws.target_factor, ws.skip_quality);
  for (int i = 0; i < ball.vertices.count(); ++i) {
    const int w = ball.vertices[i];
    const int t = ball.vertex_tetras[i];
    // Earlier removals in this loop can delete a recorded tetrahedron or leave its number to
    // another one, so it must be live and still hold both ends.
    if (mesh.tetras.is_deleted(t) || !holds(mesh.tetras.vertices[t], v) || !holds(mesh.tetras.vertices[t], w)) continue;
    bool done = false;
    TFE_TRY(tfe_conform_remove_edge(mesh, ws.sweep_shell, ws.colour, {v, w}, t, opts, done));
    removed += done ? 1 : 0;
  }
  return kOk;
}

int tfe_conform_swap_around_complex(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int& removed) {
  removed = 0;
  for (const int v : ws.vertices) {
    int count = 0;
    TFE_TRY(tfe_conform_swap_around_vertex(mesh, ws, v, count));
    removed += count;
  }
  return kOk;
}

int tfe_conform_sweep(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, double target, double skip, int& removed) {
  // These stay in the workspace after the sweep and apply to later swaps until they are set again.
  ws.target_factor = target;
  ws.skip_quality = skip;
  return tfe_conform_swap_around_complex(mesh, ws, removed);
}

// Candidates around the complex's vertices are gathered first and removed afterwards, so the
// gathering sees an unchanged mesh. ws.complex and ws.vertices must describe the same complex.
int tfe_conform_clear_free_vertices(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int& removed) {
  removed = 0;
  // An old chain would hold back edges in clear_edges_at.
  ws.chain.clear();
  ws.nearby.clear();
  const Vec3 centre = tfe_conform_centroid(mesh, ws.vertices);
  // Squared length of the longest edge, compared with squared distances from the centroid. For a
  // unit cube it is 1, while the corners are at 0.75. A point 0.8 straight out through a face also
  // passes, at 0.64, though the face is only 0.5 away, which is why the face test follows.
  double reach = 0;
  for (int e = 0; e < tfe_complex_edge_count(mesh, ws.complex); ++e) {
    const auto [a, b] = tfe_complex_edge_vertices(mesh, ws.complex, e);
    reach = std::max(reach, squared_distance(mesh.point(a), mesh.point(b)));
  }
  for (const int v : ws.vertices) {
    bool collected = false;
    TFE_TRY(collect(mesh, ws.sweep_ball, v, ws.colour, BALL_OPEN_ALLOWED, collected));
    if (!collected) continue;
    for (const int w : ws.sweep_ball.vertices) {
      // Only a free vertex within the element stands where its tetrahedra must go. Chasing every one within reach
      // would empty the neighbourhood ring by ring, wherever the volume is made of such points.
      if (is_helper_kind(mesh.vertices.kind(w)) && squared_distance(mesh.point(w), centre) <= reach &&
          !lies_beyond_a_face(mesh, ws.complex, centre, mesh.point(w))) {
        TFE_TRY(ws.nearby.insert(w));
      }
    }
  }

  // Each removal restarts the scan from the first entry, since it may have made room for a vertex
  // refused before: if 5 is refused and 6 goes, 5 is tried again. The loop ends after a full scan
  // without a removal.
  for (bool progress = true; progress;) {
    progress = false;
    for (int entry = 1; entry <= ws.nearby.count() && !progress; ++entry) {
      const int w = ws.nearby.key(entry);
      // Removed vertices keep their entry in ws.nearby and are passed over here.
      if (!is_live_with_tetra(mesh, w)) continue;
      TFE_TRY(tfe_conform_remove_vertex(mesh, ws, w, 0, progress));
      removed += progress ? 1 : 0;
    }
  }
  return kOk;
}

}  // namespace tfe
