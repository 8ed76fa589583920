/*
 * Records which vertices, edges and faces were modified, and which edges and faces are protected.
 * Both groups of sets are optional: inserting fails when the group is absent, while clearing or
 * unmarking then does nothing. Only the reset of the protected sets creates a group here, so it
 * has to precede adding a constrained pair.
 */
#include "kernel/mesh/entity_sets.h"

namespace tfe {

int tfe_mesh_mark_vertex_modified(tfe_mesh_t& mesh, int v) {
  return mesh.modified ? mesh.modified->vertices.insert(v) : kFailure;
}

int tfe_mesh_mark_edge_modified(tfe_mesh_t& mesh, const Edge& edge) {
  if (!mesh.modified) return kFailure;
  for (const int v : edge) TFE_TRY(mesh.modified->vertices.insert(v));
  return mesh.modified->edges.insert(edge);
}

// Marks downwards too: three sides, and through them each corner twice, so inserting a vertex
// again must be harmless.
int tfe_mesh_mark_face_modified(tfe_mesh_t& mesh, const Triangle& face) {
  if (!mesh.modified) return kFailure;
  for (const Edge& side : sides_of(face)) TFE_TRY(tfe_mesh_mark_edge_modified(mesh, side));
  return mesh.modified->faces.insert(face);
}

// The ends of the edge, and faces that contain it, stay marked.
void tfe_mesh_unmark_edge_modified(tfe_mesh_t& mesh, const Edge& edge) {
  if (mesh.modified) mesh.modified->edges.remove(edge);
}

void tfe_mesh_clear_modified_sets(tfe_mesh_t& mesh) {
  if (!mesh.modified) return;
  mesh.modified->vertices.clear();
  mesh.modified->edges.clear();
  mesh.modified->faces.clear();
}

void tfe_mesh_clear_protected_sets(tfe_mesh_t& mesh) {
  if (!mesh.protected_sets) return;
  mesh.protected_sets->edges.clear();
  mesh.protected_sets->faces.clear();
}

void tfe_mesh_reset_protected_sets(tfe_mesh_t& mesh) {
  if (!mesh.protected_sets) mesh.protected_sets.emplace();
  tfe_mesh_clear_protected_sets(mesh);
}

int tfe_mesh_add_constrained_pair(tfe_mesh_t& mesh, const Edge& edge) {
  return mesh.protected_sets ? mesh.protected_sets->edges.insert(edge) : kFailure;
}

}  // namespace tfe
