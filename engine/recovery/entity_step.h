// One step of a recovery pass: an operator applied to missing edges or triangles, drawn at random within a budget.
#pragma once

#include "recovery/strategy.h"

namespace tfe {

constexpr int kTriesPerCompaction = 11111;

template <typename Entity>
struct EntityStep {
  RecoveryOperator<Entity> recover = nullptr;
  std::optional<double> fraction;  // of its kind's budget; none for the swaps, which have a budget of their own
  int tries_per_compaction = kTriesPerCompaction;
  bool changes_both_kinds = false;  // so that both counts are reported
};

struct StepTally {
  int tried = 0;
  int recovered = 0;

  double success_ratio() const { return tried == 0 ? 0 : static_cast<double>(recovered) / tried; }
};

// For Edge and for Triangle.
template <typename Entity>
[[nodiscard]] int tfe_recover_run_entity_step(tfe_mesh_t& mesh, const RecoveryStrategy& strategy,
                                              const EntityStep<Entity>& step, tfe_recovery_t& state, StepTally& tally);

}  // namespace tfe
