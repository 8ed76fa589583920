// Finding an edge or a triangle by its vertices, in any order. A hash holds exactly what was inserted and not removed,
// whatever the deleted flags say; among duplicates it finds the newest. Without a hash every lookup gives 0.
#pragma once

#include <cstdint>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Replace the hash by an empty one. The number of entries is only a hint: a hash grows by itself.
[[nodiscard]] int tfe_edgehash_create(tfe_mesh_t& mesh, int entries);
[[nodiscard]] int tfe_facehash_create(tfe_mesh_t& mesh, int entries);

inline void tfe_edgehash_free(tfe_mesh_t& mesh) { mesh.edges.hash = {}; }
inline void tfe_facehash_free(tfe_mesh_t& mesh) { mesh.triangles.hash = {}; }
inline bool tfe_edgehash_exists(const tfe_mesh_t& mesh) { return mesh.edges.hash.next.exists(); }
inline bool tfe_facehash_exists(const tfe_mesh_t& mesh) { return mesh.triangles.hash.next.exists(); }

// These never fail, and do nothing without a hash. Remove an entity before its vertices change.
void tfe_edgehash_insert(tfe_mesh_t& mesh, int e);
void tfe_facehash_insert(tfe_mesh_t& mesh, int f);
void tfe_edgehash_remove(tfe_mesh_t& mesh, int e);
void tfe_facehash_remove(tfe_mesh_t& mesh, int f);

template <typename Key>
int hash_bucket_of(const Key& vertices, int bucket_count) {
  constexpr unsigned kHashBits = 32;
  return static_cast<int>((std::uint64_t{match::hash(vertices)} * static_cast<unsigned>(bucket_count)) >> kHashBits);
}

template <typename Store, typename Key>
int find_in_hash(const Store& store, const Key& vertices) {
  const EntityHash& hash = store.hash;
  if (hash.entries == 0) return 0;
  int id = hash.buckets[hash_bucket_of(vertices, hash.buckets.count())];
  while (id != 0 && !match::AnyOrder::same(store.vertices[id], vertices)) id = hash.next[id];
  return id;
}

inline int tfe_mesh_find_edge(const tfe_mesh_t& mesh, const Edge& ends) { return find_in_hash(mesh.edges, ends); }
inline int tfe_mesh_find_face(const tfe_mesh_t& mesh, const Triangle& corners) {
  return find_in_hash(mesh.triangles, corners);
}

// The same, but 0 unless all the vertices are surface vertices.
inline int tfe_mesh_find_surface_edge(const tfe_mesh_t& mesh, const Edge& ends) {
  const VertexStore& vertices = mesh.vertices;
  return vertices.is_surface(ends[0]) && vertices.is_surface(ends[1]) ? tfe_mesh_find_edge(mesh, ends) : 0;
}
inline int tfe_mesh_find_surface_triangle(const tfe_mesh_t& mesh, const Triangle& corners) {
  const VertexStore& vertices = mesh.vertices;
  const bool on_surface =
      vertices.is_surface(corners[0]) && vertices.is_surface(corners[1]) && vertices.is_surface(corners[2]);
  return on_surface ? tfe_mesh_find_face(mesh, corners) : 0;
}

}  // namespace tfe
