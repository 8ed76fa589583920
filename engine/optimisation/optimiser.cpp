#include "optimisation/optimiser.h"

#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/timers.h"
#include "kernel/quality/selection.h"
#include "optimisation/quality_report.h"
#include "optimisation/stages.h"

namespace tfe {
namespace {

bool is_anisotropic(const Stages& stages) { return stages.mesh().params.is_anisotropic(); }

// An adaptation keeps the tetrahedra outside its domains, and has no reason to improve them.
int colour_kept_tetras(tfe_mesh_t& mesh, int& region) {
  TFE_TRY(tfe_mesh_alloc_tetra_mark(mesh));
  region = tfe_mesh_next_tetra_mark(mesh);
  for (const int t : LiveIds(mesh.tetras)) {
    if (!mesh.tetras.is_excluded(t)) mesh.tetras.mark[t] = static_cast<std::uint8_t>(region);
  }
  return kOk;
}

int meet_constraints(Stages& stages) {
  tfe_mesh_t& mesh = stages.mesh();
  if (stages.has_constraints()) return stages.fit_to_constraints();
  return mesh.params.morph ? tfe_mesh_ensure_volume_connectivity(mesh) : tfe_mesh_ensure_surface_connectivity(mesh);
}

int minimal_stages(Stages& stages) {
  TFE_TRY(stages.passes_with_report(TFE_SCHED_BASE, 1));
  return is_anisotropic(stages) ? stages.passes_with_report(TFE_SCHED_ANISO_SWAP, 21) : kOk;
}

int light_stages(Stages& stages) {
  TFE_TRY(stages.bands(3, {{.upper = 0.01, .target_factor = 0.001, .probability_factor = 71}}));
  return stages.passes_with_report(TFE_SCHED_BASE, 1);
}

int unacceptable_element_stages(Stages& stages) {
  tfe_mesh_t& mesh = stages.mesh();
  const double acceptable = mesh.params.worst_acceptable_quality;
  const double worst = tfe_optim_worst_quality(mesh, stages.region());
  if (acceptable <= 0 || acceptable <= worst) return kOk;

  tfe_mesh_log(mesh, kVerboseDetails, "Optimising unacceptable elements\n");
  const tfe_opt_schedule_t& schedule = is_anisotropic(stages) ? TFE_SCHED_UNACCEPTABLE_ANISO : TFE_SCHED_UNACCEPTABLE;
  TFE_TRY(stages.passes(schedule, is_anisotropic(stages) ? 1 : 3));
  TFE_TRY(stages.bands(7, {{.upper = 0.01, .target_factor = 1e-4, .probability_factor = 111}}, schedule));
  TFE_TRY(stages.passes(schedule, 3));
  if (mesh.params.generate_volume_vertices && !stages.has_constraints()) return kOk;

  tfe_mesh_log(mesh, kVerboseDetails, "Optimising unacceptable elements with relaxed constraints\n");
  return stages.unconstrained_bands(7, {.upper = acceptable, .target_factor = 0.001, .probability_factor = 111});
}

int hybrid_element_stage(Stages& stages) {
  if (!tfe_complex_store_exists(stages.mesh())) return kOk;
  return is_anisotropic(stages) ? stages.passes(TFE_SCHED_COMPLEX_ANISO, 31) : stages.passes(TFE_SCHED_COMPLEX, 7);
}

int standard_stages(Stages& stages) {
  const bool aniso = is_anisotropic(stages);
  TFE_TRY(stages.bands(1, {{.upper = 1e-6, .target_factor = 0.001, .probability_factor = 3}}));
  TFE_TRY(stages.bands(3, {{.upper = 0.1, .target_factor = 0.001, .probability_factor = 3}}));
  TFE_TRY(aniso ? stages.passes(TFE_SCHED_STANDARD_ANISO, 21) : stages.passes(TFE_SCHED_STANDARD, 11));
  TFE_TRY(stages.bands(3, {{.upper = 0.1, .target_factor = 0.001, .max_reduction = 0.95, .probability_factor = 111},
                           {.upper = 0.1, .target_factor = 0.001, .probability_factor = 111}}));
  TFE_TRY(stages.bands(7, {{.upper = 0.4, .target_factor = 1e-4, .max_reduction = 0.99, .probability_factor = 111},
                           {.upper = 0.5, .target_factor = 1e-4, .probability_factor = 111}}));
  TFE_TRY(stages.bands(7, {{.upper = 1e-6, .target_factor = 1e-4, .probability_factor = 11}}));
  TFE_TRY(unacceptable_element_stages(stages));
  TFE_TRY(hybrid_element_stage(stages));
  return aniso ? stages.passes(TFE_SCHED_FINAL_ANISO, 3) : stages.passes(TFE_SCHED_FINAL, 1);
}

int strong_stages(Stages& stages) {
  const bool aniso = is_anisotropic(stages);
  TFE_TRY(aniso ? stages.passes(TFE_SCHED_STRONG_ANISO, 31) : stages.passes(TFE_SCHED_STRONG, 21));
  TFE_TRY(stages.bands(1, {{.upper = 0.5, .target_factor = 0.02, .probability_factor = 71}}));
  TFE_TRY(stages.bands(3, {{.upper = 0.7, .target_factor = 0.001, .probability_factor = 71},
                           {.upper = 0.7, .target_factor = 0.001, .max_reduction = 0.8, .probability_factor = 11}}));
  TFE_TRY(stages.bands(3, {{.upper = 0.7, .target_factor = 1e-4, .probability_factor = 71}}));
  TFE_TRY(hybrid_element_stage(stages));
  return aniso ? stages.passes(TFE_SCHED_FINAL_STRONG_ANISO, 11) : stages.passes(TFE_SCHED_FINAL_STRONG, 3);
}

// Keeps the vertices, and so the density that the metric asked for.
int metric_free_stage(Stages& stages) {
  tfe_opt_schedule_t schedule = TFE_SCHED_FINAL_ANISO;
  schedule.operations = TFE_OPT_SWAP | TFE_OPT_FLIP | TFE_OPT_MOVE;
  tfe_mesh_install_quality_plain(stages.mesh());
  TFE_TRY(stages.passes(schedule, 11));
  tfe_mesh_install_quality_default(stages.mesh());
  return kOk;
}

// Each level runs the stages of those below it first.
int improve_shapes(Stages& stages) {
  const MeshParameters& params = stages.mesh().params;
  const OptimisationLevel level = params.optimisation_level;
  if (level == OptimisationLevel::None) return kOk;
  TFE_TRY(minimal_stages(stages));
  if (level >= OptimisationLevel::Light) TFE_TRY(light_stages(stages));
  if (level >= OptimisationLevel::Standard) TFE_TRY(standard_stages(stages));
  if (level >= OptimisationLevel::Strong) TFE_TRY(strong_stages(stages));
  if (params.is_anisotropic() && params.optimisation_ignore_metric_for_element_shape)
    TFE_TRY(metric_free_stage(stages));
  if (!params.tetra_quality) return kOk;
  tfe_mesh_log(stages.mesh(), kVerboseDetails, "Optimising using user given quality callback\n");
  return stages.passes_for_host_quality(level >= OptimisationLevel::Strong);
}

}  // namespace

int tfe_opt_run(tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseDetails, "Optimising\n");
  tfe_timer_reset(mesh);
  tfe_mesh_install_quality_default(mesh);
  int region = 0;
  if (mesh.params.adaptation) {
    tfe_mesh_install_quality_by_metric(mesh);
    TFE_TRY(colour_kept_tetras(mesh, region));
  }

  Stages stages(mesh,
                {.region = region, .reported_region = region, .may_insert = mesh.params.generate_volume_vertices});
  TFE_TRY(meet_constraints(stages));
  TFE_TRY(improve_shapes(stages));
  tfe_mesh_set_vertex_kind(mesh, VertexKind::Volume);
  return kOk;
}

}  // namespace tfe
