/*
 * Carries a vertex map through everything in the mesh that names vertices by id. Elements come
 * first, then complexes, layer roots, box corners and the input map, all by steps that return no
 * status. The description index and the key sets are built anew, which can fail, so they come last
 * and a failure finds the elements finished.
 */
#include "kernel/mesh/vertex_renumbering.h"

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/surface_complexes.h"

namespace tfe {
namespace {

using HashChange = void (*)(tfe_mesh_t&, int);

// A negative id is a marked one, and stays so.
void renumber_tetras(TetraStore& tetras, const IdMap& map) {
  for (const int t : LiveIds(tetras)) {
    // The map is asked about positive ids only: with 7 mapped to 3, -7 becomes -3.
    for (int& v : tetras.vertices[t]) v = v < 0 ? -renumbered(map, -v) : renumbered(map, v);
  }
}

template <typename Store>
void renumber_hashed(tfe_mesh_t& mesh, Store& store, const IdMap& map, HashChange remove, HashChange insert) {
  for (const int id : LiveIds(store)) {
    // Comes before the skip below, because an entity whose own vertices keep their ids may still
    // link to one that moved.
    if (store.link.exists()) store.link[id] = renumbered(map, store.link[id]);
    const auto vertices = renumbered(map, store.vertices[id]);
    if (vertices == store.vertices[id]) continue;
    // The hash is keyed by the vertices, so the entity leaves it under the old ones and enters
    // again under the new ones.
    remove(mesh, id);
    store.vertices[id] = vertices;
    insert(mesh, id);
  }
}

void renumber_complexes(tfe_mesh_t& mesh, const IdMap& map) {
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (!tfe_complex_is_deleted(mesh, c)) tfe_complex_renumber_vertices(mesh, c, map);
  }
  // The count is read anew each turn, since renumbering can delete the last surface complex and
  // lower it.
  for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
    if (!tfe_surface_complex_is_deleted(mesh, s)) tfe_surface_complex_renumber_vertices(mesh, s, map);
  }
}

void renumber_layer_roots(VertexStore& vertices, const IdMap& map) {
  if (!vertices.layer_root.exists()) return;
  for (const int v : LiveIds(vertices)) vertices.layer_root[v] = renumbered(map, vertices.layer_root[v]);
}

void renumber_values(tfe_intmap_t& vertex_of, const IdMap& map) {
  for (int entry = 1; entry <= vertex_of.count(); ++entry) {
    vertex_of.value(entry) = renumbered(map, vertex_of.value(entry));
  }
}

int renumber_descriptions(tfe_mesh_t& mesh, const IdMap& map) {
  DescriptionTable& table = mesh.descriptions;
  for (SubdomainDescription& record : table.records) record.key = renumbered(map, record.key);
  // The index goes by the old keys, so it is dropped and built again from the records; a table
  // without one stays without.
  if (!table.by_key) return kOk;
  table.by_key.reset();
  return tfe_mesh_build_subdomain_map(mesh);
}

bool names_lost_vertex(int key) { return key == 0; }

template <std::size_t N>
bool names_lost_vertex(const std::array<int, N>& key) {
  return holds(key, 0);
}

// Built anew rather than changed in place, because old and new ids overlap: with 5 mapped to 4 and
// 4 to 3, a moved key could pass for one still to be moved. After a failed insertion the set holds
// just the keys entered so far.
template <typename Set>
int renumber_set(Set& set, const IdMap& map) {
  const Set old = std::exchange(set, Set());
  for (const auto& old_key : old) {
    const auto key = renumbered(map, old_key);
    if (!names_lost_vertex(key)) TFE_TRY(set.insert(key));
  }
  return kOk;
}

int renumber_sets(tfe_mesh_t& mesh, const IdMap& map) {
  if (mesh.modified) {
    TFE_TRY(renumber_set(mesh.modified->vertices, map));
    TFE_TRY(renumber_set(mesh.modified->edges, map));
    TFE_TRY(renumber_set(mesh.modified->faces, map));
  }
  if (mesh.protected_sets) {
    TFE_TRY(renumber_set(mesh.protected_sets->edges, map));
    TFE_TRY(renumber_set(mesh.protected_sets->faces, map));
  }
  return kOk;
}

}  // namespace

int tfe_mesh_renumber_vertex_references(tfe_mesh_t& mesh, const IdMap& map) {
  renumber_tetras(mesh.tetras, map);
  renumber_hashed(mesh, mesh.edges, map, tfe_edgehash_remove, tfe_edgehash_insert);
  renumber_hashed(mesh, mesh.triangles, map, tfe_facehash_remove, tfe_facehash_insert);
  renumber_complexes(mesh, map);
  renumber_layer_roots(mesh.vertices, map);
  mesh.cfd_box_corners = renumbered(map, mesh.cfd_box_corners);
  if (mesh.input_vertex_map) renumber_values(*mesh.input_vertex_map, map);

  TFE_TRY(renumber_descriptions(mesh, map));
  return renumber_sets(mesh, map);
}

}  // namespace tfe
