// Setters of the values that an entity may carry. Tags and input ids are read, resized and trimmed through their
// LabelArray, as in mesh.edges.tag[e] and mesh.edges.tag.trim().
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

[[nodiscard]] inline int tfe_mesh_set_vertex_tag(tfe_mesh_t& mesh, int v, int tag) {
  return mesh.vertices.tag.set(v, tag);
}
[[nodiscard]] inline int tfe_mesh_set_edge_tag(tfe_mesh_t& mesh, int e, int tag) { return mesh.edges.tag.set(e, tag); }
[[nodiscard]] inline int tfe_mesh_set_triangle_tag(tfe_mesh_t& mesh, int f, int tag) {
  return mesh.triangles.tag.set(f, tag);
}

[[nodiscard]] inline int tfe_mesh_set_vertex_input_id(tfe_mesh_t& mesh, int v, int id) {
  return mesh.vertices.input_id.set(v, id);
}
[[nodiscard]] inline int tfe_mesh_set_edge_global_id(tfe_mesh_t& mesh, int e, int id) {
  return mesh.edges.input_id.set(e, id);
}
[[nodiscard]] inline int tfe_mesh_set_triangle_global_id(tfe_mesh_t& mesh, int f, int id) {
  return mesh.triangles.input_id.set(f, id);
}

// Set the input id of the simplex, or of all the simplices of the complex that owns it.
[[nodiscard]] int tfe_mesh_set_element_global_id(tfe_mesh_t& mesh, int t, int id);
[[nodiscard]] int tfe_mesh_set_surface_element_global_id(tfe_mesh_t& mesh, int f, int id);

// The first link that is set creates its array.
[[nodiscard]] int tfe_mesh_set_edge_link(tfe_mesh_t& mesh, int e, int vertex);
[[nodiscard]] int tfe_mesh_set_face_link(tfe_mesh_t& mesh, int f, int vertex);
inline int tfe_mesh_edge_link(const tfe_mesh_t& mesh, int e) { return mesh.edges.link.value_or(e, 0); }
inline int tfe_mesh_face_link(const tfe_mesh_t& mesh, int f) { return mesh.triangles.link.value_or(f, 0); }
inline void tfe_mesh_clear_edge_link(tfe_mesh_t& mesh, int e) { mesh.edges.link.set_if_exists(e, 0); }

// Stores the first value, or the first six in an anisotropic mesh, whose metric object follows. The first form takes
// them in the mesh's frame, the second in input units.
void tfe_mesh_set_vertex_size(tfe_mesh_t& mesh, int v, std::span<const double> values);
void tfe_mesh_set_vertex_size_from_input(tfe_mesh_t& mesh, int v, std::span<const double> values);

}  // namespace tfe
