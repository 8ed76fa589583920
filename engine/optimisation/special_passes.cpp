/*
 * Runs the pass engine with a stored schedule on a region editor made for the call. Where bits
 * must change, they change in a local copy, and the constant stays as it is.
 */
#include "optimisation/special_passes.h"

#include "kernel/mesh/entities.h"
#include "optimisation/pass_engine.h"

namespace tfe {

int tfe_opt_run_swap_pass(tfe_mesh_t& mesh) {
  RegionEditor editor(mesh, 0);
  const int status = tfe_opt_run_passes(editor, TFE_SCHED_SURFACE_SWAP, 1);
  // Done before the status is returned, so it happens after a failed pass too.
  tfe_mesh_set_vertex_kind(mesh, VertexKind::Volume);
  return status;
}

int tfe_opt_run_morphing_pass(tfe_mesh_t& mesh, int region) {
  tfe_opt_schedule_t schedule = TFE_SCHED_STANDARD;
  schedule.operations |= TFE_OPT_NO_COMPACTION;
  tfe_optim_schedule_set_option_bits(schedule, {.edges = true, .tetrahedra = true});
  RegionEditor editor(mesh, region);
  return tfe_opt_run_passes(editor, schedule, 1);
}

int tfe_opt_run_extended_passes(tfe_mesh_t& mesh, int region) {
  constexpr int kMaxPasses = 71;
  tfe_opt_schedule_t schedule = TFE_SCHED_CONNECTIVITY;
  tfe_optim_schedule_set_option_bits(schedule, {.edges = true});
  RegionEditor editor(mesh, region);
  TFE_TRY(tfe_opt_run_passes(editor, schedule, kMaxPasses));
  tfe_mesh_set_vertex_kind(mesh, VertexKind::Volume);
  return kOk;
}

}  // namespace tfe
