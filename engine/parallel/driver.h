// Runs a session: splits the domain, meshes the sub-domains on worker threads and builds the results.
#pragma once

#include "kernel/mesh/mesh.h"
#include "kernel/mesh/mesh_watch.h"
#include "parallel/input_points.h"
#include "session/session.h"

namespace tfe {

// The status of a compute that succeeded on a session that has sent an error at some time.
constexpr int kOkAfterErrors = 1;

// Meshes the input of a session whose parameters were checked and whose earlier run was released. On success it fills
// the session's results and, when the parameters ask for it, its kept run.
[[nodiscard]] int tfe_parallel_compute(Session& session);

// Runs the late steps again on the kept run and rebuilds the results. kFailure when there is no kept run.
[[nodiscard]] int tfe_parallel_update(Session& session);

// The engine mesh of a kept run, and the watch through which views reach it. An update notes a renumbering.
tfe_mesh_t& tfe_parallel_kept_mesh(KeptRun& run);
MeshWatch& tfe_parallel_kept_watch(KeptRun& run);

// The host's own coordinates for the input vertices of the kept mesh; they live as long as the run.
const InputPoints& tfe_parallel_kept_input_points(const KeptRun& run);

}  // namespace tfe
