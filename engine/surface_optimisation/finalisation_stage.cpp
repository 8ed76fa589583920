// The last stage: the volume layer, smoothing with projection back onto the input surface, the removal of tiny
// triangles along the borders of its patches, and the quality and sliver passes once more.

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "surface_optimisation/background.h"
#include "surface_optimisation/drift_check.h"
#include "surface_optimisation/optimiser_passes.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

constexpr double kQualityGain = 1.01;
constexpr double kAreaRatio = 10;
constexpr double kDetailsThreshold = 5;
constexpr double kLastThreshold = 2;
constexpr double kDepartureShare = 1e-3;  // of the input's diagonal

// The optimiser's maximal dihedral angle stays: without it a collapse along a border slides the border's vertices
// away one after the other, and a round edge of the part becomes a polygon of a few sides.
void details_settings(tfe_so_t& so, tfe_smo_t& smo, int, int) {
  tfe_smo_set_min_triangle_quality(smo, so.sliver_bound());
  tfe_smo_set_keep_tag_boundaries(smo, true);
}

// A vertex that lies where the input bends and is smoothed to another point of the input leaves its triangles cutting
// across the bend: they must pass within the distance that the optimiser keeps its vertices to the input of the place
// that the vertex leaves.
void smoothing_settings(tfe_so_t& so, tfe_smo_t& smo, int a, int) {
  tfe_smo_set_max_dihedral_angle(smo, 0);
  tfe_smo_set_min_quality_gain(smo, kQualityGain);
  tfe_smo_set_max_departure(smo, kDepartureShare * so.input_diagonal);
  tfe_smo_set_keep_tag_boundaries(smo, true);
  tfe_smo_set_surface_edges_only(smo, true);
  if (so.min_edge_length != 0) tfe_smo_set_min_edge_length_sq(smo, so.min_edge_length_sq);
  if (a != 0) tfe_smo_set_check_sharp_angles(smo, true);
}

int patch_of(const tfe_mesh_t& mesh, int f) { return mesh.triangles.background_link.value_or(f, 0); }

int short_edge_loop(tfe_mesh_t& mesh, tfe_so_t& so) {
  if (so.min_edge_length == 0) return kOk;
  int count = 0;
  do {
    TFE_TRY(tfe_so_begin_iteration(mesh, so));
    TFE_TRY(tfe_so_remove_min_edges(mesh, so, 0, 0, count));
  } while (count > 0);
  return kOk;
}

// The detail and quality loops of the finalisation share one iteration counter: only the very first repeats for sure.
int quality_loops(tfe_mesh_t& mesh, tfe_so_t& so) {
  int iterations = 0;
  bool repeat = true;
  while (repeat) {
    TFE_TRY(tfe_so_begin_iteration(mesh, so));
    int count = 0;
    TFE_TRY(tfe_so_finalize_details(mesh, so, count));
    TFE_TRY(tfe_so_enhance_quality_passes(mesh, so, 0, 0, 1));
    repeat = ++iterations == 1 || tfe_so_quality_classes_moved(so, kDetailsThreshold);
  }
  repeat = true;
  while (repeat) {
    TFE_TRY(tfe_so_begin_iteration(mesh, so));
    TFE_TRY(tfe_so_enhance_quality_passes(mesh, so, 0, 1, 0));
    repeat = tfe_so_quality_classes_moved(so, kLastThreshold);
  }
  return kOk;
}

int smoothing(tfe_mesh_t& mesh, tfe_so_t& so, int a, int bound_index) {
  int count = 0;
  TFE_TRY(tfe_so_begin_iteration(mesh, so));
  return tfe_so_finalize_smooth(mesh, so, a, bound_index, count);
}

}  // namespace

int tfe_so_finalize_details(tfe_mesh_t& mesh, tfe_so_t& so, int& count) {
  const auto over = [&](SoTally& tally) {
    for (const int e : LiveIds(mesh.edges)) {
      if (!tfe_so_edge_is_visited(mesh, so, e)) continue;
      const Incident faces = tfe_mesh_edge_faces(mesh, e);
      if (faces.count() != 2) continue;
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, e));
      const int f1 = faces.item(0);
      const int f2 = faces.item(1);
      if (patch_of(mesh, f1) == patch_of(mesh, f2)) continue;
      const double area1 =
          tfe_geom_triangle_area(mesh.point(mesh.triangles.vertices[f1][0]), mesh.point(mesh.triangles.vertices[f1][1]),
                                 mesh.point(mesh.triangles.vertices[f1][2]));
      const double area2 =
          tfe_geom_triangle_area(mesh.point(mesh.triangles.vertices[f2][0]), mesh.point(mesh.triangles.vertices[f2][1]),
                                 mesh.point(mesh.triangles.vertices[f2][2]));
      const double smaller = std::min(area1, area2);
      if (smaller > 0 && std::max(area1, area2) < kAreaRatio * smaller) continue;
      const Triangle small = mesh.triangles.vertices[area2 < area1 ? f2 : f1];

      bool done = false;
      TFE_TRY(tfe_so_collapse_either_way(mesh, so, mesh.edges.vertices[e], details_settings, 0, 0, done));
      for (const Edge& side : opposite_sides_of(small)) {
        if (done) break;
        TFE_TRY(tfe_so_collapse_either_way(mesh, so, side, details_settings, 0, 0, done));
      }
      tally.add(done);
    }
    return kOk;
  };
  return tfe_so_tallied_pass(mesh, so, "finalize_details", count, over);
}

int tfe_so_finalize_smooth(tfe_mesh_t& mesh, tfe_so_t& so, int a, int bound_index, int& count) {
  const double start = tfe_so_start_pass(so);
  SoTally tally;
  int smoothed = 0;
  int projected = 0;
  int on_background = 0;
  const double bound = so.surface_stats.bounds[bound_index];
  const bool projects = tfe_so_has_background(mesh);
  if (so.input_diagonal == 0) so.input_diagonal = tfe_so_background_diagonal(mesh);
  for (const int f : LiveIds(mesh.triangles)) {
    if (!tfe_so_is_worked_on(mesh, so, f)) continue;
    if (tfe_geom_triangle_quality(mesh, mesh.triangles.vertices[f]) > bound) continue;
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, f));
    for (const int v : Triangle(mesh.triangles.vertices[f])) {
      if (mesh.vertices.is_deleted(v)) continue;
      bool moved = false;
      const double sharpest = tfe_so_sharpest_near(mesh, {v});
      TFE_TRY(tfe_so_move(mesh, so, v, nullptr, smoothing_settings, a, 0, moved));
      if (!moved) continue;
      ++smoothed;
      if (!projects) continue;

      SoProjection outcome = SoProjection::None;
      bool asked = false;
      bool done = false;
      TFE_TRY(tfe_so_project_vertex(mesh, so, v, a, SoOnInput::Stays, outcome, asked, done));
      if (asked) {
        ++projected;
        tally.add(done);
      } else if (outcome == SoProjection::OnBackground) {
        ++on_background;
      }
      tfe_so_check_drift(mesh, so,
                         outcome == SoProjection::Found         ? "smoothing and projection"
                         : outcome == SoProjection::NoCandidate ? "smoothing without projection"
                                                                : "smoothing",
                         v, sharpest);
    }
  }
  const SmoTimes& t = so.smo->times;
  tfe_mesh_log(mesh, kVerboseStages,
               "  finalize_smooth : %d (%d) in %.2lf seconds (%d, %d (%d)) (s=%.2lf, v=%.2lf, p=%.2lf, c=%.2lf)\n",
               tally.done, tally.failed, tfe_so_elapsed_seconds() - start, smoothed, projected, on_background,
               t.operators, t.volume, t.repair, t.clean);
  count = tally.done;
  return kOk;
}

int tfe_so_finalize(tfe_mesh_t& mesh, tfe_so_t& so) {
  tfe_mesh_log(mesh, kVerboseStages, "SO - Finalizing\n");
  TFE_TRY(tfe_so_begin_iteration(mesh, so));
  TFE_TRY(tfe_so_optimise_volume_layer(mesh, so));
  TFE_TRY(smoothing(mesh, so, 1, kIntermediate));
  TFE_TRY(smoothing(mesh, so, 0, kBad));
  TFE_TRY(short_edge_loop(mesh, so));
  TFE_TRY(quality_loops(mesh, so));
  TFE_TRY(short_edge_loop(mesh, so));
  TFE_TRY(tfe_so_remove_remaining_slivers(mesh, so));
  TFE_TRY(smoothing(mesh, so, 0, kBad));
  TFE_TRY(smoothing(mesh, so, 1, kIntermediate));
  tfe_so_close_iteration(mesh, so);
  return kOk;
}

}  // namespace tfe
