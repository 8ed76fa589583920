#pragma once

#include "parallel/input_points.h"
#include "parallel/leaves.h"

namespace tfe {

// Deleting each leaf as soon as it is written keeps the leaves and the output from taking their memory at once.
enum class AfterWriting { KeepLeaves, DeleteLeaves };

// Writes the gathered leaves, each entity at its global id, as the session's result mesh and size maps. A morphed mesh
// is numbered afresh: it gives its plain tetrahedra, and of the rest only what is tagged. A failure stores nothing.
[[nodiscard]] int tfe_parallel_assemble_output(Session& session, Leaves leaves, const InputPoints& input_points,
                                               AfterWriting after);

}  // namespace tfe
