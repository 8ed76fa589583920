#include "hybrid/boundary_layers/layer_recovery.h"

#include "hybrid/complex_insertion.h"
#include "hybrid/insertion_pass.h"
#include "hybrid/surface_complex_insertion.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/surface_complexes.h"
#include "surface_optimisation/background.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

// A stage runs again while its last pass inserted at least this share of what it tried.
constexpr double kWorthwhilePercentage = 5.0;

struct Recovery {
  tfe_mesh_t& mesh;
  int layer;
  int colour;
  tfe_sci_work_t& sci;
  tfe_conform_ws_t& ci;

  int surface(int priority, SciStage stage, double& percentage) {
    percentage = 0;
    if (priority < 1) return kOk;
    return tfe_sci_insert_pass(mesh, sci, priority, stage, percentage);
  }

  int complexes(int priority, InsertionStrategy strategy, double& percentage) {
    percentage = 0;
    if (priority < 1) return kOk;
    return tfe_conform_insert_complexes_pass(mesh, ci, priority, strategy, colour, percentage);
  }
};

int recover_surface_complexes(Recovery& r) {
  const int p = r.layer;
  double pct = 0;
  TFE_TRY(r.surface(p, SciStage::Match, pct));
  do {
    TFE_TRY(r.surface(p, SciStage::WithoutRepair, pct));
  } while (pct >= kWorthwhilePercentage);
  do {
    double previous = 0;
    double current = 0;
    TFE_TRY(r.surface(p - 1, SciStage::WithRepair, previous));
    TFE_TRY(r.surface(p, SciStage::WithRepair, current));
    pct = std::max(previous, current);
  } while (pct >= kWorthwhilePercentage);
  return kOk;
}

int recover_complexes(Recovery& r) {
  const int p = r.layer;
  double pct = 0;
  TFE_TRY(r.complexes(p, InsertionStrategy::Match, pct));
  TFE_TRY(r.complexes(p - 1, InsertionStrategy::Clear, pct));
  for (const int q : {p, p - 1}) {
    if (q < 1) continue;
    do {
      TFE_TRY(r.complexes(q, InsertionStrategy::Swap, pct));
    } while (pct >= kWorthwhilePercentage);
    do {
      double steiner = 0;
      double clear = 0;
      TFE_TRY(r.complexes(q, InsertionStrategy::Steiner, steiner));
      TFE_TRY(r.complexes(q, InsertionStrategy::Clear, clear));
      pct = std::max(clear, steiner);
    } while (pct >= kWorthwhilePercentage);
  }
  return kOk;
}

}  // namespace

void tfe_bl_color_tets(tfe_mesh_t& mesh, int free_colour, int frozen_colour) {
  TetraStore& tetras = mesh.tetras;
  if (tetras.count == 0 || !tetras.mark.exists()) return;
  for (const int t : LiveIds(tetras)) {
    const bool frozen = tetras.is_excluded(t) || tfe_complex_of_tetra(mesh, t) != 0;
    tetras.mark[t] = static_cast<std::uint8_t>(frozen ? frozen_colour : free_colour);
  }
}

int tfe_bl_recover(tfe_mesh_t& mesh, const tfe_bl_t& bl, tfe_bl_work_t& work) {
  tfe_bl_color_tets(mesh, work.free_colour, work.frozen_colour);
  Recovery recovery{.mesh = mesh,
                    .layer = bl.layer,
                    .colour = work.free_colour,
                    .sci = *work.surface_complexes,
                    .ci = work.complexes};
  TFE_TRY(recover_surface_complexes(recovery));
  tfe_bl_color_tets(mesh, work.free_colour, work.frozen_colour);
  return recover_complexes(recovery);
}

int tfe_bl_finalise_imprint(tfe_mesh_t& mesh, const tfe_bl_t& bl) {
  Owned<tfe_so_t> so = tfe_so_new(mesh);
  if (!so) return kNoMemory;
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action) return kFailure;
  }
  // The surfaces to optimise are those on which a layer's quadrangle stands, each taking the tag of the unlayered
  // triangles that it lies on. Where every imprint was taken back, reshaping the surface would only move it off the
  // input; the points that the imprints left on it stay where they are.
  tfe_intset_t tags;
  for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
    if (tfe_surface_complex_is_deleted(mesh, s) || mesh.surface_complexes.groups[s].priority < 1) continue;
    const int f = tfe_surface_complex_first_triangle(mesh, s);
    if (f == 0) continue;
    const int tag = mesh.triangles.tag[f];
    if (!tags.contains(tag)) TFE_TRY(tags.insert(tag));
  }
  if (tags.empty()) return kOk;
  tfe_so_set_defaults(mesh, *so);
  for (const int tag : tags) tfe_so_stamp_tag(mesh, *so, tag);
  // The layers stand: across the imprinted surfaces the thin sizes of their metrics are the layers', not the surface's.
  so->recover_thin_sizes = true;
  // The imprinted surfaces are the input's: the reshaping may not flatten their bends.
  so->moves_keep_bends = true;
  // The stages move and collapse vertices of the imprinted surfaces; a copy of the surface as the layers leave it holds
  // each move to it and keeps collapses off its ridges, and the domains' volumes bound what each step sweeps, as in the
  // full optimisation.
  const int status = [&] {
    TFE_TRY(tfe_so_measure_domains(mesh, *so));
    TFE_TRY(tfe_so_background_create(mesh));
    TFE_TRY(tfe_so_adjust_density(mesh, *so));
    TFE_TRY(tfe_so_remove_slivers_and_min_edges(mesh, *so));
    return tfe_so_enhance_quality(mesh, *so);
  }();
  tfe_so_background_release(mesh);
  return status;
}

}  // namespace tfe
