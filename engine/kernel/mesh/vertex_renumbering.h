#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Rewrites every vertex id that the mesh holds, once the vertices have moved as the map says. Entries of the modified
// and protected sets that name a lost vertex are dropped. The elements are right even after a failure.
[[nodiscard]] int tfe_mesh_renumber_vertex_references(tfe_mesh_t& mesh, const IdMap& map);

}  // namespace tfe
