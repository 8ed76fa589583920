// Each level runs the stages of the one below, and then its own.

#include "optimisation/optimiser.h"

#include "kernel/mesh/complexes.h"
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

// Refers to the schedule without copying it, so the schedule must outlive this object.
struct Passes {
  const tfe_opt_schedule_t& schedule;
  int count;
};

// The two variants of one stage; the parameters of the mesh decide between them at run time. For
// kStandard that gives 11 passes, or 21 in an anisotropic mesh.
struct PassesByMetric {
  Passes isotropic;
  Passes anisotropic;

  const Passes& in(const tfe_mesh_t& mesh) const { return mesh.params.is_anisotropic() ? anisotropic : isotropic; }
};

constexpr PassesByMetric kStandard{{TFE_SCHED_STANDARD, 11}, {TFE_SCHED_STANDARD_ANISO, 21}};
// treat_unacceptable_elements also uses the schedule of this entry by itself, for its bands and
// extra passes.
constexpr PassesByMetric kUnacceptable{{TFE_SCHED_UNACCEPTABLE, 3}, {TFE_SCHED_UNACCEPTABLE_ANISO, 1}};
constexpr PassesByMetric kAmongHybrids{{TFE_SCHED_COMPLEX, 7}, {TFE_SCHED_COMPLEX_ANISO, 31}};
constexpr PassesByMetric kFinal{{TFE_SCHED_FINAL, 1}, {TFE_SCHED_FINAL_ANISO, 3}};
constexpr PassesByMetric kStrong{{TFE_SCHED_STRONG, 21}, {TFE_SCHED_STRONG_ANISO, 31}};
constexpr PassesByMetric kFinalStrong{{TFE_SCHED_FINAL_STRONG, 3}, {TFE_SCHED_FINAL_STRONG_ANISO, 11}};

int run(Stages& stages, const PassesByMetric& variants) {
  const Passes& passes = variants.in(stages.mesh());
  return stages.passes(passes.schedule, passes.count);
}

// Does nothing, successfully, in a mesh that stores no hybrid elements.
int run_among_hybrids(Stages& stages) {
  return tfe_complex_store_exists(stages.mesh()) ? run(stages, kAmongHybrids) : kOk;
}

int run_minimal_level(Stages& stages) {
  TFE_TRY(stages.passes_with_report(TFE_SCHED_BASE, 1));
  return stages.mesh().params.is_anisotropic() ? stages.passes_with_report(TFE_SCHED_ANISO_SWAP, 21) : kOk;
}

// The base pass has already run in the minimal level; it is repeated here on the mesh that the
// band has changed.
int run_light_level(Stages& stages) {
  TFE_TRY(stages.bands(3, {{.upper = 0.01, .target_factor = 0.001, .probability_factor = 71}}));
  return stages.passes_with_report(TFE_SCHED_BASE, 1);
}

int treat_unacceptable_elements(Stages& stages) {
  tfe_mesh_t& mesh = stages.mesh();
  const double worst = tfe_optim_worst_quality(mesh, stages.region());
  const double acceptable = mesh.params.worst_acceptable_quality;
  if (!(acceptable > 0 && acceptable > worst)) return kOk;

  tfe_mesh_log(mesh, kVerboseDetails, "Optimising unacceptable elements\n");
  const tfe_opt_schedule_t& schedule = kUnacceptable.in(mesh).schedule;
  TFE_TRY(run(stages, kUnacceptable));
  TFE_TRY(stages.bands(7, {{.upper = 0.01, .target_factor = 1e-4, .probability_factor = 111}}, schedule));
  TFE_TRY(stages.passes(schedule, 3));
  // A run that may insert vertices and has no constraints has nothing to relax, so it ends here.
  if (mesh.params.generate_volume_vertices && !stages.has_constraints()) return kOk;

  tfe_mesh_log(mesh, kVerboseDetails, "Optimising unacceptable elements with relaxed constraints\n");
  return stages.unconstrained_bands(7, {.upper = acceptable, .target_factor = 0.001, .probability_factor = 111});
}

// The general bands come first, then the repair of unacceptable elements and the passes for hybrid
// elements. The final passes stay last, to work on what all of these leave behind.
int run_standard_level(Stages& stages) {
  TFE_TRY(stages.bands(1, {{.upper = 1e-6, .target_factor = 0.001, .probability_factor = 3}}));
  TFE_TRY(stages.bands(3, {{.upper = 0.1, .target_factor = 0.001, .probability_factor = 3}}));
  TFE_TRY(run(stages, kStandard));
  TFE_TRY(stages.bands(3, {{.upper = 0.1, .target_factor = 0.001, .max_reduction = 0.95, .probability_factor = 111},
                           {.upper = 0.1, .target_factor = 0.001, .probability_factor = 111}}));
  TFE_TRY(stages.bands(7, {{.upper = 0.4, .target_factor = 1e-4, .max_reduction = 0.99, .probability_factor = 111},
                           {.upper = 0.5, .target_factor = 1e-4, .probability_factor = 111}}));
  TFE_TRY(stages.bands(7, {{.upper = 1e-6, .target_factor = 1e-4, .probability_factor = 11}}));
  TFE_TRY(treat_unacceptable_elements(stages));
  TFE_TRY(run_among_hybrids(stages));
  return run(stages, kFinal);
}

// Builds on the mesh of the standard level: its bands reach up to a quality of 0.7, where those of
// that level stop at 0.5.
int run_strong_level(Stages& stages) {
  TFE_TRY(run(stages, kStrong));
  TFE_TRY(stages.bands(1, {{.upper = 0.5, .target_factor = 0.02, .probability_factor = 71}}));
  TFE_TRY(stages.bands(3, {{.upper = 0.7, .target_factor = 0.001, .probability_factor = 71},
                           {.upper = 0.7, .target_factor = 0.001, .max_reduction = 0.8, .probability_factor = 11}}));
  TFE_TRY(stages.bands(3, {{.upper = 0.7, .target_factor = 1e-4, .probability_factor = 71}}));
  TFE_TRY(run_among_hybrids(stages));
  return run(stages, kFinalStrong);
}

// Neither adds nor removes a vertex, so the sizes stay those that the metric asked for.
int optimise_plain_shape(Stages& stages) {
  // A copy, so that narrowing the operations does not touch the shared schedule.
  tfe_opt_schedule_t schedule = TFE_SCHED_FINAL_ANISO;
  schedule.operations = TFE_OPT_SWAP | TFE_OPT_FLIP | TFE_OPT_MOVE;
  tfe_mesh_install_quality_plain(stages.mesh());
  // The status is kept and not returned at once, because the default quality has to be installed
  // again even when the passes fail.
  const int status = stages.passes(schedule, 11);
  tfe_mesh_install_quality_default(stages.mesh());
  return status;
}

// The comparisons make the levels cumulative: Standard runs the minimal, light and standard
// stages. Level None returns before all of them, and so skips the host's quality callback as well.
int run_levels(Stages& stages) {
  const MeshParameters& params = stages.mesh().params;
  const OptimisationLevel level = params.optimisation_level;
  if (level == OptimisationLevel::None) return kOk;

  TFE_TRY(run_minimal_level(stages));
  if (level >= OptimisationLevel::Light) TFE_TRY(run_light_level(stages));
  if (level >= OptimisationLevel::Standard) TFE_TRY(run_standard_level(stages));
  if (level >= OptimisationLevel::Strong) TFE_TRY(run_strong_level(stages));
  if (params.is_anisotropic() && params.optimisation_ignore_metric_for_element_shape) {
    TFE_TRY(optimise_plain_shape(stages));
  }
  if (!params.tetra_quality) return kOk;
  tfe_mesh_log(stages.mesh(), kVerboseDetails, "Optimising using user given quality callback\n");
  return stages.passes_for_host_quality(/*strong=*/level >= OptimisationLevel::Strong);
}

// Whether the optimiser must leave t as it is. Moving a corner of a hexahedron or a prism bends its quadrangles, and
// then the element no longer fills the space of its tetrahedra. A pyramid's base belongs to one of those, or to the
// surface: its apex may move.
bool holds_quadrangle_sides(const tfe_mesh_t& mesh, int t) {
  const int complex = tfe_complex_of_tetra(mesh, t);
  if (complex == 0) return false;
  const ComplexType type = tfe_complex_type(mesh, complex);
  return type == ComplexType::Hexahedron || type == ComplexType::Prism;
}

// Lets tfe_opt_run do without colouring when no element needs protection. It stops at the first
// hit.
bool has_quadrangle_sides(const tfe_mesh_t& mesh) {
  if (!tfe_complex_store_exists(mesh)) return false;
  for (const int t : LiveIds(mesh.tetras)) {
    if (holds_quadrangle_sides(mesh, t)) return true;
  }
  return false;
}

// Gives a fresh colour to the tetrahedra that the optimiser may change: those that are not excluded, and not part of
// a hexahedron or a prism.
int colour_kept_tetras(tfe_mesh_t& mesh, int& region) {
  // The marks must exist before a colour is written. `region` is set only at the end, so it keeps
  // its old value if the allocation fails.
  TFE_TRY(tfe_mesh_alloc_tetra_mark(mesh));
  const std::uint8_t colour = tfe_mesh_next_tetra_mark(mesh);
  for (const int t : LiveIds(mesh.tetras)) {
    // Tetrahedra that are passed over keep their old mark, which is why the colour has to be a
    // fresh one: it alone separates them from the rest.
    if (!mesh.tetras.is_excluded(t) && !holds_quadrangle_sides(mesh, t)) mesh.tetras.mark[t] = colour;
  }
  region = colour;
  return kOk;
}

}  // namespace

int tfe_opt_run(tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseDetails, "Optimising\n");
  tfe_timer_reset(mesh);
  tfe_mesh_install_quality_default(mesh);
  int region = 0;
  if (mesh.params.adaptation) tfe_mesh_install_quality_by_metric(mesh);
  // Has to come before the stages are set up, since they receive the region by value. It stays 0
  // when there is neither adaptation nor a hexahedron or prism.
  if (mesh.params.adaptation || has_quadrangle_sides(mesh)) TFE_TRY(colour_kept_tetras(mesh, region));

  Stages stages(mesh,
                {.region = region, .reported_region = region, .may_insert = mesh.params.generate_volume_vertices});
  // Fitting to the constraints takes the place of the connectivity step. Without constraints a
  // morphing run needs volume connectivity, the others surface connectivity.
  if (stages.has_constraints()) {
    TFE_TRY(stages.fit_to_constraints());
  } else {
    TFE_TRY(mesh.params.morph ? tfe_mesh_ensure_volume_connectivity(mesh) : tfe_mesh_ensure_surface_connectivity(mesh));
  }
  TFE_TRY(run_levels(stages));
  // Reached only when all levels succeeded; after a failure the vertex kinds are left as they are.
  tfe_mesh_set_vertex_kind(mesh, VertexKind::Volume);
  return kOk;
}

}  // namespace tfe
