// The schedule of a recovery pass: cautious settings first, then bolder and ever more random ones.
#pragma once

#include "recovery/state.h"

namespace tfe {

// A step tries at least `lower` entities, and up to `upper` for as long as it recovers enough of them.
struct StepBudget {
  int lower = 111;
  int upper = 111;
};

// How a budget follows from the number of missing entities.
struct BudgetRule {
  double min_success_ratio = 0.1;
  double lower_per_entity = 0.01;
  double upper_per_entity = 3.0;
  StepBudget floor;
};

struct RecoveryStrategy {
  tfe_recover_params_t params;
  BudgetRule rule;
  StepBudget swap_budget;
  StepBudget edge_budget;
  StepBudget triangle_budget;
  int cycle = 0;  // the scheduled changes so far, modulo ten
};

// Sets the strategy for an iteration of the pass, counted from 1.
void tfe_recover_change_strategy(tfe_mesh_t& mesh, const tfe_missing_set_t& missing, int iteration,
                                 RecoveryStrategy& strategy);

}  // namespace tfe
