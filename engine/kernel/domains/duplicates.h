#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Of edges or triangles on the same vertices, in any order, keeps the one that the hash finds and merges the others'
// tags into it. A deleted triangle takes its surface complex with it. Needs the edge and face hashes.
[[nodiscard]] int tfe_mesh_merge_duplicates(tfe_mesh_t& mesh);

}  // namespace tfe
