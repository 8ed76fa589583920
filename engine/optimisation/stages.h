// The stages that the optimiser's sequences are made of. Each fits a stored schedule to the run's parameters, and ends
// with a poll of the interrupt.
#pragma once

#include <initializer_list>

#include "optimisation/quality_band.h"

namespace tfe {

class Stages {
 public:
  struct Options {
    int region = 0;
    int reported_region = 0;  // what the quality reports between stages cover
    bool may_insert = true;
  };

  Stages(tfe_mesh_t& mesh, const Options& options);

  tfe_mesh_t& mesh() const { return editor_.mesh; }
  int region() const { return editor_.region; }

  // Whether the run bounds edge lengths or wants over-constrained entities split.
  bool has_constraints() const { return avoided_.any() || bounds_lengths_; }

  // Cycles of passes, splits and collapses toward those constraints. Puts the mesh in volume connectivity.
  [[nodiscard]] int fit_to_constraints();

  [[nodiscard]] int passes(const tfe_opt_schedule_t& schedule, int count);
  [[nodiscard]] int passes_with_report(const tfe_opt_schedule_t& schedule, int count);

  // The bands in turn, `rounds` times over.
  [[nodiscard]] int bands(int rounds, std::initializer_list<QualityBand> sequence,
                          const tfe_opt_schedule_t& schedule = TFE_SCHED_BAND);

  // The same with insertions and without the constraints, whatever the run asks.
  [[nodiscard]] int unconstrained_bands(int rounds, const QualityBand& band);

  // Closing passes under the host's quality callback. The default measures are installed afterwards.
  [[nodiscard]] int passes_for_host_quality(bool strong);

 private:
  tfe_opt_schedule_t fitted(tfe_opt_schedule_t schedule) const;
  [[nodiscard]] int run_bands(int rounds, std::initializer_list<QualityBand> sequence,
                              const tfe_opt_schedule_t& schedule);
  [[nodiscard]] int run_fitting_cycle(int cycle, int& failures);

  RegionEditor editor_;
  const Options options_;
  const Overconstrained avoided_;
  const bool bounds_lengths_;
};

}  // namespace tfe
