/*
 * Runs the optimiser's stages on one region editor, under constraints read from the mesh's
 * parameters at construction. Except in the unconstrained bands, a stored schedule is first fitted
 * to those constraints; it then goes to the pass engine, the quality bands or the fitting steps,
 * with a poll of the interrupt after each. A failure ends a stage at once, save for the host
 * quality passes, which first put the default measures back.
 */
#include "optimisation/stages.h"

#include "kernel/mesh/connectivity.h"
#include "kernel/quality/selection.h"
#include "optimisation/edge_length_fitting.h"
#include "optimisation/overconstrained_splitting.h"
#include "optimisation/pass_engine.h"
#include "optimisation/quality_report.h"

namespace tfe {
namespace {

constexpr int kFittingCycles = 4;

// In this cycle an operation toward one constraint may break another, to get past what the first could not mend.
constexpr int kRelaxedCycle = 1;

constexpr int kHostQualityPasses = 3;
constexpr int kStrongHostQualityPasses = 7;

}  // namespace

// A length of 0 stands for no bound. The constraints are fixed here: later changes to the mesh's
// parameters do not reach this object.
Stages::Stages(tfe_mesh_t& mesh, const Options& options)
    : editor_(mesh, options.region),
      options_(options),
      avoided_{.edges = mesh.params.split_overconstrained_edges,
               .tetrahedra = mesh.params.split_overconstrained_tetrahedra},
      bounds_lengths_(mesh.params.max_edge_length.length > 0 || mesh.params.min_edge_length.length > 0) {}

tfe_opt_schedule_t Stages::fitted(tfe_opt_schedule_t schedule) const {
  tfe_optim_schedule_set_option_bits(schedule, avoided_);
  tfe_optim_schedule_set_constraint_bits(schedule, bounds_lengths_);
  if (!options_.may_insert) schedule.operations &= ~TFE_OPT_INSERT;
  return schedule;
}

int Stages::run_fitting_cycle(int cycle, int& failures) {
  TFE_TRY(passes_with_report(TFE_SCHED_BASE, 1));

  tfe_opt_schedule_t schedule = fitted(TFE_SCHED_CONSTRAINED);
  // The call of fitted() has just set the length bits if the run has bounds; in cycle 1, the
  // second, they are taken off again for both splitting and fitting.
  if (cycle == kRelaxedCycle) tfe_optim_schedule_set_constraint_bits(schedule, false);

  Outcomes splitting;
  if (avoided_.any()) {
    TFE_TRY(tfe_opt_split_constrained_tets(editor_, schedule, avoided_, splitting));
    TFE_TRY(tfe_mesh_poll_interrupt(mesh()));
    tfe_optim_quality_report(mesh(), 0);
  }
  Outcomes fitting;
  if (bounds_lengths_) {
    TFE_TRY(tfe_optim_fit_edges_to_sizes(editor_, schedule, fitting));
    TFE_TRY(tfe_mesh_poll_interrupt(mesh()));
    tfe_optim_quality_report(mesh(), options_.reported_region);
  }
  // Counts both steps, so the cycles end early only when neither had a failure.
  failures = splitting.failed + fitting.failed;
  return kOk;
}

int Stages::fit_to_constraints() {
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh()));
  // Failures left after the fourth cycle are no error: the result is still kOk.
  for (int cycle = 0; cycle < kFittingCycles; ++cycle) {
    int failures = 0;
    TFE_TRY(run_fitting_cycle(cycle, failures));
    if (failures == 0) break;
  }
  return kOk;
}

int Stages::passes(const tfe_opt_schedule_t& schedule, int count) {
  TFE_TRY(tfe_opt_run_passes(editor_, fitted(schedule), count));
  return tfe_mesh_poll_interrupt(mesh());
}

int Stages::passes_with_report(const tfe_opt_schedule_t& schedule, int count) {
  TFE_TRY(passes(schedule, count));
  tfe_optim_quality_report(mesh(), options_.reported_region);
  return kOk;
}

int Stages::run_bands(int rounds, std::initializer_list<QualityBand> sequence, const tfe_opt_schedule_t& schedule) {
  for (int round = 0; round < rounds; ++round) {
    for (const QualityBand& band : sequence) {
      TFE_TRY(tfe_optim_band(editor_, band, schedule));
      TFE_TRY(tfe_mesh_poll_interrupt(mesh()));
    }
  }
  return kOk;
}

int Stages::bands(int rounds, std::initializer_list<QualityBand> sequence, const tfe_opt_schedule_t& schedule) {
  return run_bands(rounds, sequence, fitted(schedule));
}

int Stages::unconstrained_bands(int rounds, const QualityBand& band) {
  return run_bands(rounds, {band}, TFE_SCHED_BAND);
}

int Stages::passes_for_host_quality(bool strong) {
  tfe_mesh_install_quality_user(mesh());
  tfe_optim_quality_report(mesh(), options_.reported_region);
  // The status is kept rather than returned at once, because the default measures must be
  // installed again after a failed pass too.
  int status = passes_with_report(TFE_SCHED_FINAL, kHostQualityPasses);
  if (status == kOk && strong) status = passes_with_report(TFE_SCHED_FINAL_STRONG, kStrongHostQualityPasses);
  tfe_mesh_install_quality_default(mesh());
  return status;
}

}  // namespace tfe
