// The remedies that loosen the tetrahedra around a surface change that the volume could not follow, and the clean that
// takes the temporary vertices out again.

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "operators/edge_removal.h"
#include "operators/face_flip.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_smoothing.h"
#include "surface_optimisation/operator_records.h"

namespace tfe {
namespace {

// The numbers are the values of smo.repair_step, which tfe_smo_volume_repair counts up and casts
// to this type. They must stay consecutive, with the last step holding the largest.
enum class RepairStep : int {
  BesideTriangles = 1,
  AroundVertices = 2,
  VolumeSwap = 3,
  NearEdges = 4,
  CollapseTemporaries = 5,
};

// The deletion test comes first, so the tetrahedron of a deleted vertex is not read.
bool is_live_in_volume(const tfe_mesh_t& mesh, int v) {
  return !mesh.vertices.is_deleted(v) && mesh.vertices.tetra[v] != 0;
}

// Builds the shell of the edge from a tetrahedron that may hold it, and removes the edge.
int remove_edge(tfe_mesh_t& mesh, const tfe_smo_t& smo, tfe_shell_t& shell, const Edge& edge, int hint,
                const tfe_shell_opts_t& opts, bool& removed) {
  removed = false;
  bool built = false;
  TFE_TRY(smo_build_shell(mesh, smo, shell, edge, hint, built));
  // A shell that cannot be built is no error: the result is kOk with `removed` false.
  return built ? tfe_shell_remove_edge(mesh, shell, opts, removed) : kOk;
}

// Merges the temporary vertex into its best neighbour and deletes it.
int collapse_temporary(tfe_mesh_t& mesh, tfe_smo_t& smo, int v) {
  tfe_ball_t& ball = smo.ws.repair_ball;
  smo_prepare_ball(smo, ball);
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
  if (!collected) return kOk;
  int merged_into = 0;
  TFE_TRY(tfe_op_collapse_vertex(mesh, ball, smo_ball_opts(smo, BallUse::Repair), merged_into));
  // When no neighbour takes the vertex, it stays in the mesh and in the set of temporary vertices,
  // so a later pass can try it again.
  if (merged_into != 0) tfe_mesh_delete_vertex(mesh, v);
  return kOk;
}

int collapse_temporaries(tfe_mesh_t& mesh, tfe_smo_t& smo) {
  // The set is not changed on the way, so an index stays good.
  for (int entry = 1; entry <= smo.temporary_vertices.count(); ++entry) {
    const int v = smo.temporary_vertices.key(entry);
    // Collapsed vertices keep their entry in the set, so this test is what passes over them the
    // next time.
    if (is_live_in_volume(mesh, v)) TFE_TRY(collapse_temporary(mesh, smo, v));
  }
  return kOk;
}

// The last two steps run their own remedy first and then swap the edges around the temporary
// vertices that are still in the volume. The counts that the remedies report are not passed on.
int run_step(tfe_mesh_t& mesh, tfe_smo_t& smo, RepairStep step) {
  int count = 0;
  switch (step) {
    case RepairStep::BesideTriangles:
      return tfe_smo_repair_insert_vertex(mesh, smo);
    case RepairStep::AroundVertices:
      TFE_TRY(tfe_smo_repair_rebuild_base(mesh, smo));
      return tfe_smo_repair_tmp_ortho(mesh, smo, count);
    case RepairStep::VolumeSwap:
      return tfe_smo_repair_volume_swap(mesh, smo, count);
    case RepairStep::NearEdges:
      TFE_TRY(tfe_smo_repair_tmp_extra(mesh, smo, count));
      return tfe_smo_repair_volume_swap(mesh, smo, count);
    case RepairStep::CollapseTemporaries:
      TFE_TRY(collapse_temporaries(mesh, smo));
      return tfe_smo_repair_volume_swap(mesh, smo, count);
  }
  return kOk;
}

// The blocking-tetrahedron remedies, each of which stops the repair when it succeeds.
int remove_an_edge_of(tfe_mesh_t& mesh, tfe_smo_t& smo, int t, bool& changed) {
  const tfe_shell_opts_t opts = smo_shell_opts(smo, ShellUse::Repair);
  for (int edge = 0; edge < 6 && !changed; ++edge) {
    const Edge ends = tetra_edge(mesh.tetras.vertices[t], edge);
    // An edge of the surface mesh has to survive a repair of the volume, so it is not offered for
    // removal.
    if (tfe_mesh_find_surface_edge(mesh, ends) != 0) continue;
    TFE_TRY(remove_edge(mesh, smo, smo.ws.blocking_shell, ends, t, opts, changed));
  }
  return kOk;
}

int flip_a_face_of(tfe_mesh_t& mesh, const tfe_smo_t& smo, int t, bool& changed) {
  const tfe_shell_opts_t opts = smo_shell_opts(smo, ShellUse::Repair);
  // Stops at the first flip, because the tetrahedron need not exist after it.
  for (int face = 0; face < 4 && !changed; ++face) TFE_TRY(tfe_flip_face23(mesh, t, face, opts, changed));
  return kOk;
}

int smooth_a_corner_of(tfe_mesh_t& mesh, tfe_smo_t& smo, int t, bool& changed) {
  tfe_ball_t& ball = smo.ws.blocking_ball;
  // A copy, so that the loop does not read the mesh arrays again after an operator has run.
  const Tetra corners = mesh.tetras.vertices[t];
  for (const int v : corners) {
    smo_prepare_ball(smo, ball);
    // This has to follow the preparation, which sets the ball up anew for each corner.
    ball.state &= ~BALL_OPEN_ALLOWED;
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
    if (collected) TFE_TRY(tfe_op_smooth_vertex(mesh, ball, smo_ball_opts(smo, BallUse::Repair), changed));
    if (changed) return kOk;
  }
  return kOk;
}

// The new vertex is either in the mesh and in the set of temporary vertices, or dropped again:
// `ok` is false after a cavity that was refused as well as after a commit that did not go through.
int insert_at_centroid_of(tfe_mesh_t& mesh, tfe_smo_t& smo, int t, bool& changed) {
  const Tetra corners = mesh.tetras.vertices[t];
  int v = 0;
  TFE_TRY(smo_new_temporary_vertex(mesh, centroid_of(mesh, corners), corners, v));

  tfe_insert_ws_t& ws = smo.ws.blocking_insertion;
  tfe_intlist_t& initial = smo.ws.blocking_starts;
  ws.reset();
  ws.vertex = v;
  initial.clear();
  TFE_TRY(initial.push(t));
  const tfe_op_opts_t opts = smo_insertion_opts(smo, PointUse::BlockingTetra);
  bool ok = false;
  TFE_TRY(tfe_insert_cavity_kernel(mesh, ws, t, initial, opts, ok));
  if (ok) TFE_TRY(tfe_insert_commit(mesh, ws, ok));
  if (!ok) {
    smo_drop_temporary_vertex(mesh, v);
    return kOk;
  }
  // Without this entry the later clean would not find the vertex to collapse it.
  TFE_TRY(smo.temporary_vertices.insert(v));
  changed = true;
  return kOk;
}

}  // namespace

// Each call runs the next step of the ladder, and the counter in `smo` remembers the place between
// calls. From 4, a call moves to 5 and collapses the temporaries; the next moves to 6 and returns
// with `ran` false, and calls after that leave the counter at 6.
int tfe_smo_volume_repair(tfe_mesh_t& mesh, tfe_smo_t& smo, bool& ran) {
  ran = false;
  constexpr int kLastStep = static_cast<int>(RepairStep::CollapseTemporaries);
  if (smo.repair_step > kLastStep) return kOk;
  if (++smo.repair_step > kLastStep) return kOk;  // the steps are exhausted: give up
  const SmoTimer timer(smo.times.repair);
  TFE_TRY(run_step(mesh, smo, static_cast<RepairStep>(smo.repair_step)));
  ran = true;
  return kOk;
}

// Each neighbour of the centre gets three chances in order: smoothing it, collapsing it onto the
// centre, and removing the edge between the two. The first success ends its turn and adds one to
// `improved`. The caller's ball is read throughout, so it must not be the update ball of the
// workspace, which is refilled on each turn.
int tfe_smo_improve_link_vertices(tfe_mesh_t& mesh, tfe_smo_t& smo, tfe_ball_t& ball, int& improved) {
  improved = 0;
  const SmoTimer timer(smo.times.repair);
  const int centre = ball.centre;
  const tfe_op_opts_t ball_opts = smo_ball_opts(smo, BallUse::Repair);
  const tfe_shell_opts_t shell_opts = smo_shell_opts(smo, ShellUse::Repair);
  tfe_ball_t& link_ball = smo.ws.update_ball;

  for (int i = 0; i < ball.vertices.count(); ++i) {
    const int w = ball.vertices[i];
    // The list in `ball` dates from before the loop, and an earlier turn may have taken this
    // neighbour out of the mesh.
    if (mesh.vertices.is_deleted(w) || mesh.vertices.tetra[w] == 0) continue;
    smo_prepare_ball(smo, link_ball);
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, link_ball, w, collected));
    if (collected) {
      bool smoothed = false;
      TFE_TRY(tfe_op_smooth_vertex(mesh, link_ball, ball_opts, smoothed));
      if (smoothed) {
        ++improved;
        continue;
      }
      int merged_into = 0;
      TFE_TRY(tfe_op_collapse_vertex_onto(mesh, link_ball, centre, ball_opts, merged_into));
      if (merged_into != 0) {
        tfe_mesh_delete_vertex(mesh, w);
        ++improved;
        continue;
      }
    }
    bool removed = false;
    // Reached too when no ball could be collected around the neighbour. The noted tetrahedron is
    // just a hint, as earlier turns may have changed it.
    TFE_TRY(remove_edge(mesh, smo, smo.ws.update_shell, {centre, w}, ball.vertex_tetras[i], shell_opts, removed));
    improved += removed ? 1 : 0;
  }
  return kOk;
}

// Tries four remedies on one tetrahedron, from removing an edge to placing a point at its
// centroid. A remedy runs only while `changed` is false, since the tetrahedron may be gone after a
// success.
int tfe_smo_repair_blocking_tetra(tfe_mesh_t& mesh, tfe_smo_t& smo, int tetra, bool& changed) {
  changed = false;
  // An id outside 1..count or of a deleted tetrahedron leaves nothing to do, and is answered with
  // kOk and no change.
  if (tetra < 1 || tetra > mesh.tetras.count || mesh.tetras.is_deleted(tetra)) return kOk;
  const SmoTimer timer(smo.times.repair);
  smo.ws.blocking_ball.reset();
  smo.ws.blocking_shell.reset();
  smo.ws.blocking_insertion.reset();
  smo.ws.blocking_starts.clear();

  TFE_TRY(remove_an_edge_of(mesh, smo, tetra, changed));
  if (!changed) TFE_TRY(flip_a_face_of(mesh, smo, tetra, changed));
  if (!changed) TFE_TRY(smooth_a_corner_of(mesh, smo, tetra, changed));
  if (!changed) TFE_TRY(insert_at_centroid_of(mesh, smo, tetra, changed));
  return kOk;
}

// The points still waiting are dropped before the collapses start. A temporary vertex that cannot
// be merged stays, without an error.
int tfe_smo_volume_clean(tfe_mesh_t& mesh, tfe_smo_t& smo) {
  const SmoTimer timer(smo.times.clean);
  smo_drop_waiting_points(mesh, smo);
  return collapse_temporaries(mesh, smo);
}

// Takes the edges from each live temporary vertex to its neighbours and tries to remove them. The
// neighbours are collected once per vertex, so the tetrahedra noted with them serve as hints while
// the removals go on.
int tfe_smo_repair_volume_swap(tfe_mesh_t& mesh, tfe_smo_t& smo, int& swapped) {
  swapped = 0;
  const tfe_shell_opts_t opts = smo_shell_opts(smo, ShellUse::Repair);
  tfe_ball_t& ball = smo.ws.repair_ball;
  for (int entry = 1; entry <= smo.temporary_vertices.count(); ++entry) {
    const int x = smo.temporary_vertices.key(entry);
    if (!is_live_in_volume(mesh, x)) continue;
    smo_prepare_ball(smo, ball);
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, x, collected));
    if (!collected) continue;
    for (int i = 0; i < ball.vertices.count(); ++i) {
      const int y = ball.vertices[i];
      // Edges recorded as modified are left alone; without such a record no edge is passed over.
      if (mesh.modified && mesh.modified->edges.contains({x, y})) continue;
      bool removed = false;
      TFE_TRY(remove_edge(mesh, smo, smo.ws.swap_volume_shell, {x, y}, ball.vertex_tetras[i], opts, removed));
      swapped += removed ? 1 : 0;
    }
  }
  return kOk;
}

}  // namespace tfe
