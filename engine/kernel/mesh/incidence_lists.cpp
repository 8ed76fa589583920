/*
 * Threads the entries of each family, such as the triangles by edge, through one node array, with
 * a head for each key. A build creates the heads, then enters the live entities through the same
 * add function that serves later updates, which does nothing while the heads are missing.
 * Triangles and tetrahedra find their lists by looking up their edges, so they must be taken out
 * while those edges can still be found.
 */
#include "kernel/mesh/incidence_lists.h"

#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"

namespace tfe {
namespace {

// The lists that hold one entity; 0 stands for none.
std::array<int, 3> edges_of_face(const tfe_mesh_t& mesh, int f) {
  std::array<int, 3> edges{};
  const std::array<Edge, 3> sides = sides_of(mesh.triangles.vertices[f]);
  for (int i = 0; i < 3; ++i) edges[i] = tfe_mesh_find_surface_edge(mesh, sides[i]);
  return edges;
}

std::array<int, 6> edges_of_tetra(const tfe_mesh_t& mesh, int t) {
  std::array<int, 6> edges{};
  for (int i = 0; i < 6; ++i) edges[i] = tfe_mesh_find_surface_edge(mesh, tetra_edge(mesh.tetras.vertices[t], i));
  return edges;
}

int add_to_each(IncidenceLists& lists, std::span<const int> keys, int value) {
  for (const int key : keys) {
    // An edge that the lookup did not find has key 0 and no list.
    if (key != 0) TFE_TRY(tfe_incidence_add(lists, key, value));
  }
  return kOk;
}

void remove_from_each(IncidenceLists& lists, std::span<const int> keys, int value) {
  for (const int key : keys) {
    if (key != 0) tfe_incidence_remove(lists, key, value);
  }
}

template <typename KeyStore, typename ValueStore>
int build(tfe_mesh_t& mesh, IncidenceLists& lists, const KeyStore& keys, const ValueStore& values,
          int (*add)(tfe_mesh_t&, int)) {
  if (lists.head.exists() || keys.count == 0) return kOk;
  // The heads must exist before the loop, since the add functions take missing heads to mean that
  // there is nothing to do.
  TFE_TRY(create_array(keys, lists.head));
  for (const int value : LiveIds(values)) {
    if (const int status = add(mesh, value); status != kOk) {
      // Dropping the heads too keeps a partly filled family from passing for a built one.
      lists = {};
      return status;
    }
  }
  return kOk;
}

}  // namespace

int tfe_incidence_add(IncidenceLists& lists, int key, int value) {
  const IncidenceLists::Node node{.value = value, .next = lists.head[key]};
  if (lists.free_head == 0) {
    TFE_TRY(lists.nodes.push(node));
    lists.head[key] = lists.nodes.count();
  } else {
    // Reuses a freed node before the array grows. With free chain 5, 2 and a list that starts at
    // 7, the head becomes 5, node 5 leads to 7 and the free chain starts at 2.
    lists.head[key] = lists.free_head;
    lists.free_head = std::exchange(lists.nodes[lists.free_head], node).next;
  }
  return kOk;
}

void tfe_incidence_remove(IncidenceLists& lists, int key, int value) {
  // The slot is the link that leads to the node, be it the head or a predecessor's next, so
  // unlinking the first entry needs no case of its own.
  int* slot = &lists.head[key];
  while (*slot != 0 && lists.nodes[*slot].value != value) slot = &lists.nodes[*slot].next;
  const int node = *slot;
  if (node == 0) return;
  *slot = std::exchange(lists.nodes[node].next, lists.free_head);
  lists.free_head = node;
}

int tfe_mesh_add_edge_to_vertex_lists(tfe_mesh_t& mesh, int e) {
  return tfe_mesh_has_vertex_edge_lists(mesh) ? add_to_each(mesh.vertices.edges, mesh.edges.vertices[e], e) : kOk;
}

int tfe_mesh_add_face_to_edge_lists(tfe_mesh_t& mesh, int f) {
  return tfe_mesh_has_edge_face_lists(mesh) ? add_to_each(mesh.edges.triangles, edges_of_face(mesh, f), f) : kOk;
}

int tfe_mesh_add_tetra_to_edge_lists(tfe_mesh_t& mesh, int t) {
  return tfe_mesh_has_edge_tetra_lists(mesh) ? add_to_each(mesh.edges.tetras, edges_of_tetra(mesh, t), t) : kOk;
}

void tfe_mesh_remove_edge_from_vertex_lists(tfe_mesh_t& mesh, int e) {
  if (tfe_mesh_has_vertex_edge_lists(mesh)) remove_from_each(mesh.vertices.edges, mesh.edges.vertices[e], e);
}

void tfe_mesh_remove_face_from_edge_lists(tfe_mesh_t& mesh, int f) {
  if (tfe_mesh_has_edge_face_lists(mesh)) remove_from_each(mesh.edges.triangles, edges_of_face(mesh, f), f);
}

void tfe_mesh_remove_tetra_from_edge_lists(tfe_mesh_t& mesh, int t) {
  if (tfe_mesh_has_edge_tetra_lists(mesh)) remove_from_each(mesh.edges.tetras, edges_of_tetra(mesh, t), t);
}

int tfe_mesh_build_vertex_edges(tfe_mesh_t& mesh) {
  return build(mesh, mesh.vertices.edges, mesh.vertices, mesh.edges, tfe_mesh_add_edge_to_vertex_lists);
}

int tfe_mesh_build_edge_faces(tfe_mesh_t& mesh) {
  return build(mesh, mesh.edges.triangles, mesh.edges, mesh.triangles, tfe_mesh_add_face_to_edge_lists);
}

int tfe_mesh_build_edge_tetra_lists(tfe_mesh_t& mesh) {
  return build(mesh, mesh.edges.tetras, mesh.edges, mesh.tetras, tfe_mesh_add_tetra_to_edge_lists);
}

}  // namespace tfe
