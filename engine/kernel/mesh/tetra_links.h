// What ties a tetrahedron to its surroundings: its face neighbours, the triangles on its faces, and the vertices that
// name it as their incident tetrahedron.
#pragma once

#include <cstdlib>

#include "kernel/mesh/entity_hashes.h"

namespace tfe {

// Pairs the faces of the live tetrahedra, when the neighbour array exists. Where three share a face, the first two are
// paired and the third sees the outside.
[[nodiscard]] int tfe_mesh_build_tetra_neighbours(tfe_mesh_t& mesh);

// Makes t see `new_neighbour` wherever it saw `old_neighbour`. Does nothing when t is 0.
inline void tfe_mesh_replace_neighbour(tfe_mesh_t& mesh, int t, int old_neighbour, int new_neighbour) {
  if (t == 0) return;
  mesh.tetras.neighbours[t] = with_replaced(mesh.tetras.neighbours[t], old_neighbour, new_neighbour);
}

// Makes t and `other` neighbours across this face of t. The face of `other` is found by its vertices, so this is safe
// while ids are being reused. With `other` 0 the face lies on the outside.
inline void tfe_mesh_join_tetras(tfe_mesh_t& mesh, int t, int face, int other) {
  TetraStore& tetras = mesh.tetras;
  tetras.neighbours[t][face] = other;
  if (other == 0) return;
  const Tetra& corners = tetras.vertices[other];
  const int apex = vertex_off(corners, outward_face(tetras.vertices[t], face));
  tetras.neighbours[other][position_of(corners, apex)] = t;
}

// Makes two tetrahedra neighbours across the face that they share. Nothing happens when either id is 0; kFailure when
// the face is not a face of both.
[[nodiscard]] int tfe_mesh_link_tets(tfe_mesh_t& mesh, int first, int second, const Triangle& face);

// Gives each vertex the live tetrahedron of highest id that holds it. The first creates the array and does nothing when
// it exists; the second refills it and does nothing when it does not.
[[nodiscard]] int tfe_mesh_build_vertex_tetra(tfe_mesh_t& mesh);
void tfe_mesh_update_vertex_tetra(tfe_mesh_t& mesh);
// Refills the array when it exists, and creates it otherwise.
[[nodiscard]] int tfe_mesh_refresh_vertex_tetra(tfe_mesh_t& mesh);

// Makes t the incident tetrahedron of its four vertices, when the mesh keeps those.
inline void tfe_mesh_link_tetra_vertices(tfe_mesh_t& mesh, int t) {
  if (!mesh.vertices.tetra.exists()) return;
  for (const int v : Tetra(mesh.tetras.vertices[t])) mesh.vertices.tetra[std::abs(v)] = t;
}

// To be called whenever the tetrahedron's vertices change or move.
inline void tfe_mesh_tet_reset_caches(tfe_mesh_t& mesh, int t) {
  TetraStore& tetras = mesh.tetras;
  tetras.volume.set_if_exists(t, kUnsetVolume);
  tetras.quality.set_if_exists(t, kUnsetQuality);
  tetras.sphere.set_if_exists(t, Sphere{});
  tetras.face_cache.set_if_exists(t, TetraStore::kUnsetFaces);
}

// The surface triangle on a face of t, 0 when there is none; through the face cache when there is one.
inline int tfe_mesh_tetra_face_id(tfe_mesh_t& mesh, int t, int face) {
  TetraStore& tetras = mesh.tetras;
  const auto look_up = [&] { return tfe_mesh_find_surface_triangle(mesh, outward_face(tetras.vertices[t], face)); };
  if (!tetras.face_cache.exists()) return look_up();
  if (!tetras.face_cache_valid) [[unlikely]] {
    tetras.face_cache.fill(tetras.count, TetraStore::kUnsetFaces);
    tetras.face_cache_valid = true;
  }
  int& cached = tetras.face_cache[t][face];
  if (cached == kUnsetFace) cached = look_up();
  return cached;
}

}  // namespace tfe
