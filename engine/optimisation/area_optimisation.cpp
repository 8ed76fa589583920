/*
 * Takes the tetrahedra of one region through a fixed sequence of passes and quality bands. The
 * mesh is first fitted to its constraints, or given surface connectivity if it has none, and the
 * stages then work on it in turn, each on what the one before left. A status other than success
 * ends the sequence at once.
 */
#include "optimisation/area_optimisation.h"

#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/timers.h"
#include "kernel/quality/selection.h"
#include "optimisation/stages.h"

namespace tfe {
namespace {

// After the first band the upper limit goes from 0.01 to 1e-6 and back to 0.01, so the middle band
// is run a second time on the mesh that the narrowest one has changed.
int run_first_bands(Stages& stages) {
  TFE_TRY(stages.bands(3, {{.upper = 0.1, .target_factor = 0.001, .probability_factor = 71}}));
  for (const double upper : {0.01, 1e-6, 0.01}) {
    TFE_TRY(stages.bands(3, {{.upper = upper, .target_factor = 0.001, .probability_factor = 3}}));
  }
  return kOk;
}

// The limits go from 0.1 down to 1e-6 and then up to 0.4 and 0.5. Bands in one list are handed
// over together, and where two limits are alike or close, the one with an explicit max_reduction
// comes first.
int run_last_bands(Stages& stages) {
  TFE_TRY(stages.bands(3, {{.upper = 0.1, .target_factor = 0.001, .max_reduction = 0.95, .probability_factor = 111},
                           {.upper = 0.1, .target_factor = 0.001, .probability_factor = 111}}));
  TFE_TRY(stages.bands(3, {{.upper = 1e-6, .target_factor = 1e-4, .probability_factor = 3}}));
  return stages.bands(7, {{.upper = 0.4, .target_factor = 1e-4, .max_reduction = 0.99, .probability_factor = 111},
                          {.upper = 0.5, .target_factor = 1e-4, .probability_factor = 111},
                          {.upper = 0.001, .target_factor = 1e-4, .max_reduction = 0, .probability_factor = 1111}});
}

}  // namespace

int tfe_opt_run_area(tfe_mesh_t& mesh, int region) {
  const MeshParameters& params = mesh.params;
  tfe_mesh_log(mesh, kVerboseDetails, "Optimising specific mesh area\n");
  tfe_timer_reset(mesh);
  tfe_mesh_install_quality_default(mesh);

  Stages stages(mesh, {.region = region, .reported_region = 0, .may_insert = true});
  TFE_TRY(stages.has_constraints() ? stages.fit_to_constraints() : tfe_mesh_ensure_surface_connectivity(mesh));
  TFE_TRY(stages.passes(TFE_SCHED_BASE, 1));
  TFE_TRY(run_first_bands(stages));
  TFE_TRY(params.is_anisotropic() ? stages.passes(TFE_SCHED_STANDARD_ANISO, 31)
                                  : stages.passes(TFE_SCHED_STANDARD, 27));
  TFE_TRY(run_last_bands(stages));
  TFE_TRY(stages.passes(TFE_SCHED_FINAL, 1));

  // Only this stage depends on the optimisation level; the ones above run even at level None. It
  // comes last, so the host's own measure has the final say on the shapes.
  if (params.optimisation_level != OptimisationLevel::None && params.tetra_quality) {
    tfe_mesh_log(mesh, kVerboseDetails, "Optimising specific mesh area using user given quality callback\n");
    TFE_TRY(stages.passes_for_host_quality(/*strong=*/true));
  }
  tfe_mesh_set_vertex_kind(mesh, VertexKind::Volume);
  return kOk;
}

}  // namespace tfe
