/*
 * Times spans between two readings: a report takes one reading up front and measures all three
 * spans against it, so they end at the same instant.
 */
#include "kernel/mesh/timers.h"

namespace tfe {

void tfe_timer_reset(tfe_mesh_t& mesh) { mesh.timers.last = mesh.timers.intermediate = tfe_timer_read(); }

void tfe_timer_report_step(tfe_mesh_t& mesh, int verbosity) {
  if (mesh.params.verbose < verbosity) return;

  const Timers::Reading now = tfe_timer_read();
  const auto report = [&](const char* event, const Timers::Reading& then) {
    tfe_mesh_log(mesh, verbosity, "  time since %s : cpu = %e  elapsed = %e \n", event, now.cpu - then.cpu,
                 now.elapsed - then.elapsed);
  };
  report("last timer", mesh.timers.last);
  report("last intermediate timer", mesh.timers.intermediate);
  report("session creation", mesh.timers.creation);
  // Uses the reading from before the messages, so the time spent sending them counts towards the
  // next step.
  mesh.timers.last = now;
}

}  // namespace tfe
