// Adding and deleting vertices, edges, triangles and tetrahedra.
//
// Deleting the entity with the highest id lowers the count, so its id is the next to be given out. Any other stays in
// place, flagged, until a compaction.
#pragma once

#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/growth.h"

namespace tfe {

// Each of these four gives a cleared slot whose point or vertices the caller writes, or 0 when memory runs out. A new
// tetrahedron has no neighbours, and reads as deleted until it is written.
[[nodiscard]] int tfe_mesh_new_vertex(tfe_mesh_t& mesh, VertexKind kind);
[[nodiscard]] int tfe_mesh_new_edge_slot(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_new_face_slot(tfe_mesh_t& mesh);
[[nodiscard]] inline int tfe_mesh_append_tet(tfe_mesh_t& mesh) {
  return tfe_mesh_reserve_tetra(mesh, 1) == kOk ? append_slot(mesh.tetras) : 0;
}

// Puts an input surface vertex into the next slot that tfe_mesh_prepare_memory opened, and returns its id. The point
// and the scalar size are in input units.
int tfe_mesh_add_scaled_vertex(tfe_mesh_t& mesh, const Vec3& point, double scalar_size);

// Append an entity and register it. In volume connectivity a triangle also gets the edges that it lacks. The id is 0
// after a failure.
[[nodiscard]] int tfe_mesh_add_edge(tfe_mesh_t& mesh, Edge ends, int& edge);
[[nodiscard]] int tfe_mesh_add_face(tfe_mesh_t& mesh, Triangle corners, int& triangle);

// The caller has already taken the vertex out of every element.
inline void tfe_mesh_delete_vertex(tfe_mesh_t& mesh, int v) {
  mesh.vertices.set(v, VertexFlag::Deleted);
  release_slot(mesh.vertices, v);
}

// Unregisters and deletes the edge.
void tfe_mesh_delete_edge(tfe_mesh_t& mesh, int edge);

// Unregisters and deletes the triangle, with its surface complex and the generated edges that nothing else uses.
void tfe_mesh_delete_face(tfe_mesh_t& mesh, int triangle);

// Neighbours, incident tetrahedra and edge lists are the caller's to mend. The second form never lowers the count.
inline void tfe_mesh_delete_tetra(tfe_mesh_t& mesh, int t) {
  mesh.tetras.vertices[t][0] = 0;
  release_slot(mesh.tetras, t);
}
inline void tfe_mesh_delete_tetra_in_place(tfe_mesh_t& mesh, int t) {
  mesh.tetras.vertices[t][0] = 0;
  ++mesh.tetras.deleted;
}

// Gives every live provisional vertex this kind.
void tfe_mesh_set_vertex_kind(tfe_mesh_t& mesh, VertexKind kind);

int tfe_mesh_count_vertices_of_kind(const tfe_mesh_t& mesh, VertexKind kind);

}  // namespace tfe
