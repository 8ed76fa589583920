// The modified and the protected sets of a mesh: entities, given by their vertices, that operators can be told to keep.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Gives the mesh three empty modified sets, in place of those it had.
inline void tfe_mesh_new_modified_sets(tfe_mesh_t& mesh) { mesh.modified = ModifiedSets{}; }

// The modified sets must exist. An edge is marked with its vertices, a triangle with its edges and vertices.
[[nodiscard]] int tfe_mesh_mark_vertex_modified(tfe_mesh_t& mesh, int v);
[[nodiscard]] int tfe_mesh_mark_edge_modified(tfe_mesh_t& mesh, const Edge& edge);
[[nodiscard]] int tfe_mesh_mark_face_modified(tfe_mesh_t& mesh, const Triangle& face);

// Its vertices stay marked.
void tfe_mesh_unmark_edge_modified(tfe_mesh_t& mesh, const Edge& edge);

// Each empties the sets when they exist.
void tfe_mesh_clear_modified_sets(tfe_mesh_t& mesh);
void tfe_mesh_clear_protected_sets(tfe_mesh_t& mesh);

// Makes the protected sets exist and be empty.
void tfe_mesh_reset_protected_sets(tfe_mesh_t& mesh);

// Protects an edge. The protected sets must exist.
[[nodiscard]] int tfe_mesh_add_constrained_pair(tfe_mesh_t& mesh, const Edge& edge);

}  // namespace tfe
