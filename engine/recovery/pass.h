#pragma once

#include "recovery/state.h"

namespace tfe {

enum class RecoveryPass {
  Main,          // leaves the surface as it is
  MoveSurface,   // may move surface vertices a little
  Intersection,  // may split surface entities where they cross
};

struct PassOutcome {
  bool complete = false;
  int iterations = 0;
  // Stopped at a crossing that refuses the run, unasked: what it left missing was never given its full effort.
  bool refused = false;
};

// Applies the operators to the missing entities, under a strategy that changes with every iteration, until none is
// missing or the effort is spent. Afterwards state.missing is exact.
[[nodiscard]] int tfe_recover_run_pass(tfe_mesh_t& mesh, tfe_recovery_t& state, RecoveryPass kind,
                                       PassOutcome& outcome);

}  // namespace tfe
