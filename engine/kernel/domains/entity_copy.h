// Copies entity i of one mesh into slot j of another, which exists already. Edges, triangles and tetrahedra take the
// given vertices, in the target's numbering, and belong to no complex. Other ids (neighbours, links, domains) are
// copied as they are. An array that only the target has gets the value of a new slot.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

[[nodiscard]] int tfe_mesh_copy_vertex(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j);
[[nodiscard]] int tfe_mesh_copy_edge(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j, const Edge& vertices);
[[nodiscard]] int tfe_mesh_copy_face(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j,
                                     const Triangle& vertices);
[[nodiscard]] int tfe_mesh_copy_tetra(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j,
                                      const Tetra& vertices);

}  // namespace tfe
