/*
 * Improves the mesh around one vertex by smoothing it and then trying local operators in a fixed
 * order until one changes the topology. The helpers read the ball of that vertex from editor.ball,
 * while the balls of its neighbours go into editor.link_ball so that the first one is not
 * overwritten. Smoothing keeps the connectivity, so other steps may follow it. A flip, a
 * re-starring or a collapse makes editor.ball stale, hence the later steps run only while nothing
 * has been rewired. Flags of the schedule decide which steps are tried at all.
 */
#include "optimisation/vertex_remeshing.h"

#include "kernel/mesh/entity_hashes.h"
#include "operators/face_flip.h"
#include "operators/shell_reduction.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_smoothing.h"

namespace tfe {
namespace {

constexpr int kFlipBudget = 111;

// Each of these works on the ball that the editor holds. Those that change the topology stop at their first success,
// which leaves that ball void.

int remove_an_edge(RegionEditor& editor, const tfe_shell_opts_t& opts, bool& changed) {
  tfe_mesh_t& mesh = editor.mesh;
  const tfe_ball_t& ball = editor.ball;
  for (int i = 0; i < ball.vertices.count() && !changed; ++i) {
    const Edge edge{ball.centre, ball.vertices[i]};
    if (opts.has(SHELL_KEEP_SURFACE_EDGE) && tfe_mesh_find_surface_edge(mesh, edge) != 0) continue;
    if (mesh.modified && mesh.modified->edges.contains(edge)) continue;

    bool built = false;
    TFE_TRY(editor.build_shell(edge, ball.vertex_tetras[i], built));
    if (!built) continue;
    int flips = 0;
    bool removed = false;
    TFE_TRY(tfe_shell_reduce_and_remove_edge(mesh, editor.shell, opts, /*force=*/true, kFlipBudget, flips, removed));
    // A reduction may flip faces and still leave the edge in place. The flips alone make the ball
    // stale, so they, and not `removed`, end the loop.
    changed = flips > 0;
  }
  return kOk;
}

int flip_an_outer_face(RegionEditor& editor, const tfe_shell_opts_t& opts, bool& flipped) {
  tfe_mesh_t& mesh = editor.mesh;
  for (const int t : editor.ball.tetras) {
    // The face opposite a corner shares its index, so this picks the face of t on the border of
    // the ball. The flip needs a tetrahedron beyond it, and one of the same region.
    const int face = position_of(mesh.tetras.vertices[t], editor.ball.centre);
    const int beyond = mesh.tetras.neighbours[t][face];
    if (beyond == 0 || !has_colour(mesh, beyond, editor.region)) continue;
    TFE_TRY(tfe_flip_face23(mesh, t, face, opts, flipped));
    if (flipped) break;
  }
  return kOk;
}

int restar_a_neighbour(RegionEditor& editor, const tfe_op_opts_t& opts, bool& done) {
  const tfe_ball_t& ball = editor.ball;
  for (int i = 0; i < ball.vertices.count() && !done; ++i) {
    TFE_TRY(editor.restar(ball.vertices[i], ball.vertex_tetras[i], opts, done));
  }
  return kOk;
}

int smooth_neighbours(RegionEditor& editor, const tfe_opt_schedule_t& schedule, bool& any_moved) {
  tfe_mesh_t& mesh = editor.mesh;
  for (const int w : editor.ball.vertices) {
    if (!is_free_vertex(mesh, w)) continue;
    bool collected = false;
    bool moved = false;
    TFE_TRY(editor.collect(editor.link_ball, w, Balls::Closed, collected));
    if (collected) TFE_TRY(tfe_op_smooth_vertex(mesh, editor.link_ball, move_options_for(mesh, w, schedule), moved));
    // Accumulates, because the caller passes in whether v itself moved, and a neighbour that stays
    // put must not wipe that out.
    any_moved = any_moved || moved;
  }
  return kOk;
}

// Volume vertices stay: the size field asked for them.
int collapse_a_neighbour(RegionEditor& editor, const tfe_op_opts_t& opts, bool& collapsed) {
  const tfe_mesh_t& mesh = editor.mesh;
  for (const int w : editor.ball.vertices) {
    if (!is_free_vertex(mesh, w) || is_layer_vertex(mesh, w) || mesh.vertices.kind(w) == VertexKind::Volume) continue;
    bool collected = false;
    TFE_TRY(editor.collect(editor.link_ball, w, Balls::Closed, collected));
    if (collected) TFE_TRY(editor.collapse(editor.link_ball, opts, collapsed));
    // The list being walked describes the mesh before the collapse, so the loop cannot go on after
    // one.
    if (collapsed) break;
  }
  return kOk;
}

}  // namespace

int tfe_optim_band_remesh(RegionEditor& editor, int v, const tfe_opt_schedule_t& schedule, bool& changed) {
  changed = false;
  TFE_TRY(editor.tick());
  bool collected = false;
  // An open ball is accepted too, but then v is not smoothed and no neighbour is collapsed. The
  // other operators still get their turn.
  TFE_TRY(editor.collect(editor.ball, v, Balls::OpenToo, collected));
  if (!collected) return kOk;

  const bool closed = !editor.ball.has(BALL_OPEN);
  bool moved = false;
  bool rewired = false;
  if (closed && schedule.has(TFE_OPT_MOVE)) {
    TFE_TRY(tfe_op_smooth_vertex(editor.mesh, editor.ball, move_options_for(editor.mesh, v, schedule), moved));
  }
  if (schedule.has(TFE_OPT_SWAP | TFE_OPT_SWAP_SURFACE)) TFE_TRY(remove_an_edge(editor, schedule.swap_opts, rewired));
  if (!rewired && schedule.has(TFE_OPT_FLIP)) TFE_TRY(flip_an_outer_face(editor, schedule.swap_opts, rewired));
  if (!rewired && schedule.has(TFE_OPT_RESTAR)) TFE_TRY(restar_a_neighbour(editor, schedule.insert_opts, rewired));
  if (!rewired && schedule.has(TFE_OPT_MOVE)) TFE_TRY(smooth_neighbours(editor, schedule, moved));
  if (!rewired && closed && schedule.has(TFE_OPT_COLLAPSE)) {
    TFE_TRY(collapse_a_neighbour(editor, schedule.collapse_opts, rewired));
  }
  changed = moved || rewired;
  return kOk;
}

}  // namespace tfe
