// How an operator whose volume change failed loosens the tetrahedra before it tries again. Each operator lists its own
// remedies, from the gentlest; the last is always the next repair step. Private to this folder.
#pragma once

#include <array>
#include <cassert>
#include <span>

#include "surface_optimisation/surface_operations.h"

namespace tfe {

enum class Remedy : std::uint8_t {
  BlockingTetra,  // rework the first tetrahedron that made the change fail
  CavityUpdate,   // smooth, collapse or detach the link vertices of the operator's ball
  RepairStep,     // the next step of tfe_smo_volume_repair
};

struct EscalationStep {
  Remedy remedy;
  // A phase is left for good at the first failure after which the remedy changes nothing; a remedy that is tried at
  // every failure is never left.
  bool at_every_failure = false;
};

// What the failed attempt leaves for the remedies.
struct FailedAttempt {
  int blocking_tetra = 0;      // 0 when the operation named none
  tfe_ball_t* ball = nullptr;  // for the cavity update
};

class Escalation {
 public:
  explicit Escalation(std::span<const EscalationStep> steps) : steps_(steps) { assert(steps.size() <= kMaxSteps); }

  // Runs remedies until one changes the mesh, and tells whether to try the change again. `retry` is false once the
  // repair steps are exhausted. kInterrupted when the host asks for a stop.
  [[nodiscard]] int next(tfe_mesh_t& mesh, tfe_smo_t& smo, const FailedAttempt& failed, bool& retry);

 private:
  static constexpr std::size_t kMaxSteps = 4;

  std::span<const EscalationStep> steps_;
  std::array<bool, kMaxSteps> left_{};
};

// The remedies of the operators, in their order.
inline constexpr std::array kBallEscalation{EscalationStep{Remedy::BlockingTetra}, EscalationStep{Remedy::CavityUpdate},
                                            EscalationStep{Remedy::RepairStep}};
inline constexpr std::array kSplitEscalation{EscalationStep{Remedy::BlockingTetra, /*at_every_failure=*/true},
                                             EscalationStep{Remedy::RepairStep}};
inline constexpr std::array kRepairOnly{EscalationStep{Remedy::RepairStep}};

}  // namespace tfe
