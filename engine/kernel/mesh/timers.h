// The timers of a mesh: one runs from its creation, one from the last reset, one from the last report or reset.
#pragma once

#include "kernel/mesh/messages.h"
#include "os/clock.h"

namespace tfe {

// In seconds: the user processor time of the whole process, and a wall clock of arbitrary origin.
inline double tfe_timer_cpu_time() { return os::process_user_seconds(); }
inline double tfe_timer_elapsed_time() { return os::wall_seconds(); }

inline Timers::Reading tfe_timer_read() { return {.cpu = tfe_timer_cpu_time(), .elapsed = tfe_timer_elapsed_time()}; }

void tfe_timer_reset(tfe_mesh_t& mesh);

// When the mesh is at least this verbose, sends the three timers and restarts the last.
void tfe_timer_report_step(tfe_mesh_t& mesh, int verbosity);
inline void tfe_timer_report(tfe_mesh_t& mesh) { tfe_timer_report_step(mesh, kVerboseDetails); }

}  // namespace tfe
