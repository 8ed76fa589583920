// How an operator makes its change in the tetrahedra: it tries, and after a failure loosens the tetrahedra and tries
// again. Each operator lists its own remedies, from the gentlest; the last is always the next repair step. Private to
// this folder.
#pragma once

#include <array>
#include <cassert>
#include <optional>
#include <span>

#include "surface_optimisation/operator_records.h"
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

// One try of an operator's volume change.
struct VolumeTry {
  bool started = false;  // the ball was collected, or the shell built
  bool done = false;     // the change is made
  FailedAttempt failed;
};

// How the volume loop of an operator ended.
enum class VolumeEnd : std::uint8_t {
  Done,
  NotStarted,   // at a try that could not start: no clean
  Failed,       // after a try that was not to be repaired: no clean
  NotRepaired,  // with the remedies exhausted; the volume clean has run
};

// What differs between the operators' volume loops.
struct VolumeLoop {
  std::span<const EscalationStep> remedies;
  std::span<const int> vertices;                    // handed to the repair after each failure
  std::optional<std::array<Triangle, 2>> replaced;  // likewise, when the change has them
  bool repairs = true;                              // false: a failed try ends the loop
  bool honours_no_volume_repair = true;             // the removal of a volume edge repairs whatever the option says
};

// Tries the change, and after each failure hands its neighbourhood to the repair and runs the remedies, until the
// change is made or the remedies are exhausted. `attempt(VolumeTry&)` makes one try and returns a status.
template <typename Attempt>
[[nodiscard]] int smo_volume_loop(tfe_mesh_t& mesh, tfe_smo_t& smo, const VolumeLoop& loop, Attempt&& attempt,
                                  VolumeEnd& end) {
  Escalation escalation(loop.remedies);
  while (true) {
    VolumeTry tried;
    TFE_TRY(attempt(tried));
    if (!tried.started) {
      end = VolumeEnd::NotStarted;
      smo_drop_waiting_points(mesh, smo);  // no repair step will insert them
      return kOk;
    }
    if (tried.done) {
      end = VolumeEnd::Done;
      return kOk;
    }
    if (!loop.repairs || (loop.honours_no_volume_repair && smo.opts.no_volume_repair)) {
      end = VolumeEnd::Failed;
      return kOk;
    }
    TFE_TRY(smo_record_failure(smo, loop.vertices, loop.replaced));
    bool retry = false;
    TFE_TRY(escalation.next(mesh, smo, tried.failed, retry));
    if (!retry) {
      end = VolumeEnd::NotRepaired;
      return tfe_smo_volume_clean(mesh, smo);
    }
  }
}

}  // namespace tfe
