// The room that a mesh has for its entities. Any growth invalidates references into the arrays of that kind; one that
// fails leaves the mesh as it was.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// 0 leaves a value as it is.
struct Capacities {
  int vertices = 0;
  int box_watermark = 0;
  int edges = 0;
  int triangles = 0;
  int tetras = 0;
};

// Gives the arrays exactly these capacities, none of which may be below its count.
[[nodiscard]] int tfe_mesh_realloc(tfe_mesh_t& mesh, Capacities capacities);

// Moves every per-entity array into a fresh block of the same capacity, allocated by the calling thread, so that a
// worker thread works on memory of its own. Changes no value; an array that cannot move stays where it is.
void tfe_mesh_relocate_arrays(tfe_mesh_t& mesh);

// Shrinks the capacities to the counts.
[[nodiscard]] int tfe_mesh_fit_arrays(tfe_mesh_t& mesh);

// The slow path of the four reservations below.
[[nodiscard]] int tfe_mesh_grow(tfe_mesh_t& mesh, int Capacities::*kind, int count, int capacity, int more);

// Room for `more` further entities: until they are added, no new slot of that kind fails or moves an array.
[[nodiscard]] inline int tfe_mesh_reserve_vertices(tfe_mesh_t& mesh, int more) {
  const VertexStore& s = mesh.vertices;
  return more <= s.capacity - s.count ? kOk : tfe_mesh_grow(mesh, &Capacities::vertices, s.count, s.capacity, more);
}
[[nodiscard]] inline int tfe_mesh_reserve_edges(tfe_mesh_t& mesh, int more) {
  const EdgeStore& s = mesh.edges;
  return more <= s.capacity - s.count ? kOk : tfe_mesh_grow(mesh, &Capacities::edges, s.count, s.capacity, more);
}
[[nodiscard]] inline int tfe_mesh_reserve_faces(tfe_mesh_t& mesh, int more) {
  const TriangleStore& s = mesh.triangles;
  return more <= s.capacity - s.count ? kOk : tfe_mesh_grow(mesh, &Capacities::triangles, s.count, s.capacity, more);
}
[[nodiscard]] inline int tfe_mesh_reserve_tetra(tfe_mesh_t& mesh, int more) {
  const TetraStore& s = mesh.tetras;
  return more <= s.capacity - s.count ? kOk : tfe_mesh_grow(mesh, &Capacities::tetras, s.count, s.capacity, more);
}

[[nodiscard]] inline int tfe_mesh_reserve_subdomain_descriptions(tfe_mesh_t& mesh, int more) {
  return mesh.descriptions.records.reserve_more(more);
}
[[nodiscard]] inline int tfe_mesh_reserve_input_subdomain_descriptions(tfe_mesh_t& mesh, int more) {
  return mesh.input_descriptions.records.reserve_more(more);
}

// Makes room for a batch of boundary entities, records it in mesh.reserved and restarts the meshing steps. The new
// vertices get cleared slots just above the box watermark, which rises past them; the vertices that were there move
// up, and every reference that the mesh holds follows. Fill the slots with tfe_mesh_add_scaled_vertex.
[[nodiscard]] int tfe_mesh_prepare_memory(tfe_mesh_t& mesh, int vertices, int edges, int triangles);

}  // namespace tfe
