/*
 * Runs the operator calls that several passes share and prints a pass's closing line. A collapse
 * or a move first finds a live tetrahedron to start from, then resets the operator state in
 * so.smo, lets the caller's settings function adjust it, runs the operator and, on success, checks
 * the drift against a value measured beforehand. Projecting a vertex searches the background
 * through so.query and hands the target it finds to the move. A refused change is no error: it
 * comes back as kOk with `done` false.
 */
#include "surface_optimisation/optimiser_passes.h"

#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/messages.h"
#include "surface_optimisation/drift_check.h"
#include "surface_optimisation/operator_records.h"

namespace tfe {

// `start` has to come from tfe_so_start_pass, which also resets the operator timers; otherwise the
// four times in brackets would include earlier passes. The modes are printed only when both
// pointers are given.
void tfe_so_print_pass(const tfe_mesh_t& mesh, const tfe_so_t& so, const char* name, const SoTally& tally, double start,
                       const int* a, const int* b) {
  const SmoTimes& t = so.smo->times;
  const double seconds = tfe_so_elapsed_seconds() - start;
  if (a != nullptr && b != nullptr) {
    tfe_mesh_log(mesh, kVerboseStages, "  %s : %d (%d) in %.2lf seconds %d %d (s=%.2lf, v=%.2lf, p=%.2lf, c=%.2lf)\n",
                 name, tally.done, tally.failed, seconds, *a, *b, t.operators, t.volume, t.repair, t.clean);
  } else {
    tfe_mesh_log(mesh, kVerboseStages, "  %s : %d (%d) in %.2lf seconds (s=%.2lf, v=%.2lf, p=%.2lf, c=%.2lf)\n", name,
                 tally.done, tally.failed, seconds, t.operators, t.volume, t.repair, t.clean);
  }
}

tfe_op_opts_t tfe_so_repair_ball_opts(const tfe_so_t& so) {
  constexpr double kRepairGain = 1.01;
  tfe_op_opts_t opts = smo_ball_opts(*so.smo, BallUse::Repair);
  opts.min_volume = so.tolerance;
  opts.min_quality = so.volume_quality_floor;
  opts.quality_factor = kRepairGain;
  return opts;
}

int tfe_so_collapse(tfe_mesh_t& mesh, tfe_so_t& so, Edge ends, SoSettings settings, int a, int b, bool& done,
                    int tetra) {
  done = false;
  SoEdgeSite site;
  if (tetra != 0 && !mesh.tetras.is_deleted(tetra)) {
    // A tetrahedron that does not hold the edge gives local edge 0, which sends the call on to the
    // search below.
    site = {tetra, tfe_mesh_tetra_local_edge(mesh.tetras.vertices[tetra], ends)};
  }
  if (site.signed_edge == 0) TFE_TRY(tfe_so_find_edge_site(mesh, ends[0], ends[1], site));
  if (site.tetra == 0) {
    // A caller may read the operators' results after a refusal: they must not be those of an earlier call.
    tfe_smo_reset(*so.smo);
    return kOk;
  }
  tfe_smo_t& smo = tfe_so_prepare_operator(so);
  settings(so, smo, a, b);
  // Measured before the collapse, because ends[0] is gone afterwards; the check then looks around
  // ends[1], the end that stays.
  const double sharpest = tfe_so_sharpest_near(mesh, {ends[0], ends[1]});
  TFE_TRY(tfe_smo_collapse_edge(mesh, smo, site.tetra, site.signed_edge, done));
  if (done) tfe_so_check_drift(mesh, so, "collapse", ends[1], sharpest);
  return kOk;
}

int tfe_so_collapse_either_way(tfe_mesh_t& mesh, tfe_so_t& so, Edge ends, SoSettings settings, int a, int b, bool& done,
                               int tetra) {
  TFE_TRY(tfe_so_collapse(mesh, so, ends, settings, a, b, done, tetra));
  // The same hint can be passed again, since each call tests that it is alive and holds the edge.
  if (!done) TFE_TRY(tfe_so_collapse(mesh, so, {ends[1], ends[0]}, settings, a, b, done, tetra));
  return kOk;
}

namespace {

void projection_settings(tfe_so_t& so, tfe_smo_t& smo, int a, int) {
  tfe_smo_set_max_dihedral_angle(smo, 0);
  tfe_smo_set_keep_tag_boundaries(smo, true);
  tfe_smo_set_surface_edges_only(smo, true);
  tfe_smo_set_min_triangle_quality(smo, so.sliver_bound());
  if (a != 0) tfe_smo_set_check_sharp_angles(smo, true);
}

}  // namespace

int tfe_so_project_vertex(tfe_mesh_t& mesh, tfe_so_t& so, int v, int a, SoOnInput on_input, SoProjection& outcome,
                          bool& asked, bool& done) {
  asked = done = false;
  tfe_so_point_t& point = *so.query;
  tfe_so_point_reset(point);
  tfe_so_point_set_vertex(mesh, point, v);
  Vec3 target;
  TFE_TRY(tfe_so_project_on_background(mesh, point, target, asked));
  outcome = point.outcome;
  // A vertex already at its nearest point asks for no move, so the operator is not run for it.
  if (on_input == SoOnInput::Projects && outcome == SoProjection::OnBackground) asked = target != mesh.point(v);
  if (asked) TFE_TRY(tfe_so_move(mesh, so, v, &target, projection_settings, a, 0, done));
  return kOk;
}

int tfe_so_move(tfe_mesh_t& mesh, tfe_so_t& so, int v, const Vec3* target, SoSettings settings, int a, int b,
                bool& done, int tetra) {
  done = false;
  const int t = tetra != 0 ? tetra : mesh.vertices.tetra.value_or(v, 0);
  if (t == 0 || mesh.tetras.is_deleted(t)) return kOk;
  const int corner = position_of(mesh.tetras.vertices[t], v);
  if (corner == kNoPosition) return kOk;
  tfe_smo_t& smo = tfe_so_prepare_operator(so);
  settings(so, smo, a, b);
  const double sharpest = tfe_so_sharpest_near(mesh, {v});
  // position_of counts corners from 0 and the operator from 1: a vertex at position 2 is passed as
  // corner 3.
  TFE_TRY(tfe_smo_move_vertex(mesh, smo, t, corner + 1, target, done));
  // A smoothing move is checked by its caller once the vertex is back on the input.
  if (done && target != nullptr) tfe_so_check_drift(mesh, so, "move", v, sharpest);
  return kOk;
}

}  // namespace tfe
