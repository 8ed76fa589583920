/*
 * Runs the remedies of a failed change in order and stops at the first that alters the mesh, so
 * that the caller can try again; the phases given up are remembered between calls.
 */
#include "surface_optimisation/escalation.h"

#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

int apply(tfe_mesh_t& mesh, tfe_smo_t& smo, Remedy remedy, const FailedAttempt& failed, bool& changed) {
  changed = false;
  switch (remedy) {
    case Remedy::BlockingTetra:
      return failed.blocking_tetra == 0 ? kOk
                                        : tfe_smo_repair_blocking_tetra(mesh, smo, failed.blocking_tetra, changed);
    case Remedy::CavityUpdate: {
      if (failed.ball == nullptr) return kOk;
      int improved = 0;
      TFE_TRY(tfe_smo_improve_link_vertices(mesh, smo, *failed.ball, improved));
      changed = improved > 0;
      return kOk;
    }
    case Remedy::RepairStep:
      return tfe_smo_volume_repair(mesh, smo, changed);
  }
  return kOk;
}

}  // namespace

int Escalation::next(tfe_mesh_t& mesh, tfe_smo_t& smo, const FailedAttempt& failed, bool& retry) {
  retry = false;
  TFE_TRY(tfe_mesh_poll_interrupt(mesh));
  // The scan restarts at the first step on each call, so a remedy that has just helped is used
  // again before a later one gets its turn.
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    if (left_[i]) continue;
    const EscalationStep& step = steps_[i];
    bool changed = false;
    TFE_TRY(apply(mesh, smo, step.remedy, failed, changed));
    if (changed) {
      retry = true;
      return kOk;
    }
    left_[i] = !step.at_every_failure;
  }
  return kOk;
}

}  // namespace tfe
