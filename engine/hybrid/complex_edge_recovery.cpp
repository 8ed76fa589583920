// Bringing the edges and faces of a complex into the tetrahedra: walks that flip and remove what lies across an edge,
// points inserted along an edge and collapsed again, and a point at the complex's centroid for a face.

#include "hybrid/complex_tools.h"
#include "hybrid/conformity_options.h"
#include "kernel/geometry/proximity.h"
#include "kernel/mesh/complexes.h"
#include "kernel/search/tetra_search.h"
#include "operators/edge_split.h"
#include "operators/face_flip.h"
#include "operators/face_split.h"
#include "operators/segment_walk.h"
#include "operators/vertex_insertion.h"

namespace tfe {
namespace {

// Recovers a complex's missing edges and faces by local changes to the tetrahedra, with a
// workspace that carries the colour, the complex's vertices and the scratch lists from step to
// step. An edge is either walked, clearing one obstacle per try, or traced by provisional points,
// each put in where the last one's ball is left, which are then merged along the edge. A face is
// recovered by inserting a centroid point and collapsing it onto a corner. The return value
// carries errors only: kOk with done or present still false means that the recovery did not
// succeed.
constexpr int kMaxWalkTries = 10;

// A walk of points along an edge that makes no progress must end: it cannot need more points than this.
constexpr int kMaxPathPoints = 100;

// Below this share of the shortest squared side, a point is split into the nearest edge rather than into the face.
constexpr double kNearEdgeShare = 0.1;

constexpr tfe_shell_opts_t kWalkShell = conform_shell_options(kConformShellKeep);
constexpr tfe_shell_opts_t kPathShell = conform_shell_options(kConformShellProtect);

// Collapses the points inserted along (a, b) onto the vertices of the chain, until none is left.
int collapse_edge_path(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, const Edge& edge, bool& done) {
  // The chain holds both ends and the inserted points, and a point may merge only into a neighbour
  // on it, so the path shortens along the edge instead of drifting to other vertices.
  done = false;
  ws.chain.clear();
  TFE_TRY(ws.chain.insert(edge[0]));
  TFE_TRY(ws.chain.insert(edge[1]));
  for (const int p : ws.path_points) TFE_TRY(ws.chain.insert(p));

  // Each removal changes the balls, so the scan starts again after one. Two points that both go
  // take three passes: one removal in each of the first two, and a third that finds none left. A
  // pass that removes nothing ends with done false.
  for (;;) {
    bool any_left = false;
    bool removed = false;
    for (int i = 0; i < ws.path_points.count() && !removed; ++i) {
      const int p = ws.path_points[i];
      if (mesh.vertices.is_deleted(p) || mesh.vertices.tetra[p] == 0) continue;
      any_left = true;
      tfe_ball_t& ball = ws.path_ball;
      ball.reset();
      bool collected = false;
      TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, p, collected));
      if (!collected) continue;
      // Iterates over a copy, because the removal is handed ws, which owns this ball.
      TFE_TRY(ws.scratch.assign(ball.vertices));
      for (const int w : ws.scratch) {
        if (!ws.chain.contains(w)) continue;
        TFE_TRY(tfe_conform_remove_vertex(mesh, ws, p, w, removed));
        if (removed) break;
      }
    }
    if (!any_left) {
      done = true;
      return kOk;
    }
    if (!removed) return kOk;
  }
}

// The step of a walk of points from c toward b: the face of c's ball that the segment crosses nearest to it.
struct PathStep {
  // Zero means that no face was found.
  int tetra = 0;
  int face = 0;
  Vec3 point;
  // From the point to the face itself, since the plane may be met outside the triangle.
  double distance = kInfinity;
};

// Meets the line through c and b with the plane of each face opposite c, and keeps the face whose
// triangle lies nearest to that meeting point. On a tie the first face found stays.
PathStep next_step(const tfe_mesh_t& mesh, const tfe_ball_t& ball, int c, int b) {
  PathStep best;
  for (const int t : ball.tetras) {
    const Tetra& tetra = mesh.tetras.vertices[t];
    const int face = position_of(tetra, c);
    const auto [p, q, r] = outward_face(tetra, face);
    const Vec3 x =
        tfe_geom_segment_plane_point(mesh.point(c), mesh.point(b), mesh.point(p), mesh.point(q), mesh.point(r));
    const double d = tfe_geom_point_triangle_distance(x, mesh.point(p), mesh.point(q), mesh.point(r));
    if (d < best.distance) best = {.tetra = t, .face = face, .point = x, .distance = d};
  }
  return best;
}

// Puts v at the step's point into the face, or into its nearest edge when the point lies close to one.
int insert_on_step(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, const PathStep& step, int v, bool& done) {
  const Triangle face = outward_face(mesh.tetras.vertices[step.tetra], step.face);
  double nearest = kInfinity;
  double shortest = kInfinity;
  Edge nearest_edge{};
  for (const Edge& side : sides_of(face)) {
    const double d = tfe_geom_point_segment_distance(step.point, mesh.point(side[0]), mesh.point(side[1]));
    if (d < nearest) nearest = d, nearest_edge = side;
    shortest = std::min(shortest, squared_distance(mesh.point(side[0]), mesh.point(side[1])));
  }
  if (nearest >= kNearEdgeShare * shortest) {
    return tfe_flip_insert_vertex_on_face(mesh, step.tetra, step.face, v, ws.colour, kPathShell, done);
  }
  // A point almost on a side would leave a nearly flat tetrahedron over that side if it split the
  // face. Splitting the side instead divides the tetrahedra round it, hence the shell.
  tfe_shell_t& shell = ws.path_shell;
  shell.reset();
  shell.colour = ws.colour;
  bool built = false;
  TFE_TRY(tfe_shell_build(mesh, shell, nearest_edge[0], nearest_edge[1], step.tetra, built));
  return built ? tfe_shell_split_edge(mesh, shell, v, kPathShell, done) : kOk;
}

// A quadrangle counts as present when both triangles of the same split exist; one triangle from
// each diagonal is not enough. After a failed lookup the later ones are skipped and count as
// absent, so the caller must test status before it uses the answer.
bool face_is_present(tfe_mesh_t& mesh, const ComplexFace& face, int& status) {
  const auto held = [&](const Triangle& triangle) {
    int t = 0;
    if (status == kOk) status = tfe_mesh_find_tetra_of_triangle(mesh, triangle, false, t);
    return t != 0;
  };
  if (face.count == 3) return held({face.ids[0], face.ids[1], face.ids[2]});
  return std::ranges::any_of(quadrangle_splits(face),
                             [&](const auto& split) { return held(split[0]) && held(split[1]); });
}

}  // namespace

// Starts afresh from edge[0] on every try, because the previous flip or removal has changed the
// tetrahedra there. Writes blocking only when a complex stands in the way, so the caller must set
// it beforehand.
int tfe_conform_walk_edge(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, const Edge& edge, int& blocking, bool& done) {
  done = false;
  for (int attempt = 0; attempt < kMaxWalkTries; ++attempt) {
    tfe_walk_t walk = tfe_walk_init(edge[0], edge[1]);
    TFE_TRY(tfe_walk_step(mesh, walk));
    bool changed = false;
    switch (walk.state) {
      case WalkState::Arrived:
        done = true;
        return kOk;
      case WalkState::CrossingEdge:
        TFE_TRY(tfe_conform_remove_edge(mesh, ws.removal_shell, ws.colour, walk.edge, walk.edge_tetra, kWalkShell,
                                        changed));
        break;
      case WalkState::CrossingFace: {
        if (const int other = tfe_complex_of_tetra(mesh, walk.next_tetra); other != 0) {
          blocking = other;
          return kOk;
        }
        // A 2-3 flip joins the two vertices opposite the shared face. When the far one is the
        // target, the new edge is the wanted one and no further walk is needed.
        const bool joins = tfe_walk_at_target(walk);
        TFE_TRY(tfe_flip_face23_coloured(mesh, walk.face_tetra, walk.face, ws.colour, kWalkShell, changed));
        if (changed && joins) {
          done = true;
          return kOk;
        }
        break;
      }
      case WalkState::Stopped:
      case WalkState::AtVertex:
        break;
    }
    // A stopped walk, one that meets a vertex, and a refused flip or removal all end here, as the
    // next try would meet the same mesh.
    if (!changed) return kOk;
  }
  return kOk;
}

int tfe_conform_split_edge_path(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, const Edge& edge, int& blocking, bool& done) {
  done = false;
  ws.path_points.clear();
  const int b = edge[1];
  for (int c = edge[0]; ws.path_points.count() < kMaxPathPoints;) {
    tfe_ball_t& ball = ws.path_ball;
    ball.reset();
    ball.state |= BALL_OPEN_ALLOWED;
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, c, collected));
    if (!collected) return kOk;
    // If b is already a neighbour of edge[0], the path is empty and the collapse reports done at
    // once.
    if (tfe_ball_has_vertex(mesh, ball, b)) return collapse_edge_path(mesh, ws, edge, done);

    const PathStep step = next_step(mesh, ball, c, b);
    if (step.tetra == 0) return kOk;
    if (const int other = tfe_complex_of_tetra(mesh, step.tetra); other != 0) {
      blocking = other;
      return kOk;
    }
    int v = 0;
    TFE_TRY(tfe_conform_new_vertex(mesh, VertexKind::Provisional, step.point, ws.vertices, v));
    bool inserted = false;
    TFE_TRY(insert_on_step(mesh, ws, step, v, inserted));
    // Only the point that failed is dropped. Those inserted before it are part of the mesh and
    // stay there as provisional vertices.
    if (!inserted) {
      tfe_conform_drop_vertex(mesh, v);
      return kOk;
    }
    TFE_TRY(ws.path_points.push(v));
    c = v;
  }
  return kOk;
}

int tfe_conform_recover_face(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, const ComplexFace& face, bool& present) {
  present = false;
  // The second pass only checks, so at most one point is inserted per call.
  for (int pass = 0;; ++pass) {
    int status = kOk;
    present = face_is_present(mesh, face, status);
    TFE_TRY(status);
    if (present || pass == 1) return kOk;

    int p = 0;
    TFE_TRY(
        tfe_conform_new_vertex(mesh, VertexKind::Provisional, tfe_conform_centroid(mesh, ws.vertices), ws.vertices, p));
    tfe_insert_ws_t& insertion = ws.insertion;
    const tfe_op_opts_t opts = with_flags(kConformInsertion, kConformInsertRobust);
    bool valid = false;
    // Only a cavity that is not star-shaped is worth another try, and only while the sweep still
    // removes something. The start tetrahedron is read again each time, as a sweep may have
    // replaced it.
    for (;;) {
      insertion.reset();
      insertion.vertex = p;
      insertion.start_tet = mesh.vertices.tetra[ws.vertices[0]];
      insertion.colour = ws.colour;
      TFE_TRY(tfe_insert_find_cavity(mesh, insertion, opts, valid));
      if (valid || insertion.status != CavityStatus::NotStarShaped) break;
      int removed = 0;
      TFE_TRY(tfe_conform_sweep(mesh, ws, kGentleTarget, kGentleSkip, removed));
      if (removed == 0) break;
    }
    bool committed = false;
    if (valid) TFE_TRY(tfe_insert_commit(mesh, insertion, committed));
    if (!committed) {
      tfe_conform_drop_vertex(mesh, p);
      return kOk;
    }

    bool removed = false;
    // The first corner that takes the point ends the loop. If none does, the point stays in the
    // mesh and the face is reported as not present.
    for (int i = 0; i < face.count && !removed; ++i) {
      TFE_TRY(tfe_conform_remove_vertex(mesh, ws, p, face.ids[i], removed));
    }
    if (!removed) return kOk;
  }
}

}  // namespace tfe
