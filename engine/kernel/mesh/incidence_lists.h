// The edges at a vertex, and the triangles and tetrahedra round an edge, newest first. An edge has lists only when it
// joins two surface vertices and is in the edge hash. Lists that do not exist read as empty.
#pragma once

#include <iterator>

#include "kernel/mesh/mesh.h"

namespace tfe {

// One list, for a range-for during which nothing is removed from it.
class Incident {
 public:
  Incident(const IncidenceLists& lists, int key) : lists_(&lists), node_(lists.head.value_or(key, 0)) {}

  bool empty() const { return node_ == 0; }

  int count() const {
    int n = 0;
    for (Incident rest = *this; !rest.empty(); ++rest) ++n;
    return n;
  }

  // The entry at this position, from 0; 0 past the end.
  int item(int position) const {
    for (const int value : *this) {
      if (position-- <= 0) return value;
    }
    return 0;
  }

  Incident begin() const { return *this; }
  std::default_sentinel_t end() const { return {}; }

  int operator*() const { return lists_->nodes[node_].value; }
  bool operator==(std::default_sentinel_t) const { return empty(); }
  Incident& operator++() {
    node_ = lists_->nodes[node_].next;
    return *this;
  }

 private:
  const IncidenceLists* lists_;
  int node_;
};

inline Incident tfe_mesh_vertex_edges(const tfe_mesh_t& mesh, int v) { return {mesh.vertices.edges, v}; }
inline Incident tfe_mesh_edge_faces(const tfe_mesh_t& mesh, int e) { return {mesh.edges.triangles, e}; }
inline Incident tfe_mesh_edge_tetras(const tfe_mesh_t& mesh, int e) { return {mesh.edges.tetras, e}; }

inline bool tfe_mesh_has_vertex_edge_lists(const tfe_mesh_t& mesh) { return mesh.vertices.edges.head.exists(); }
inline bool tfe_mesh_has_edge_face_lists(const tfe_mesh_t& mesh) { return mesh.edges.triangles.head.exists(); }
inline bool tfe_mesh_has_edge_tetra_lists(const tfe_mesh_t& mesh) { return mesh.edges.tetras.head.exists(); }

// Each builds its lists, unless they exist or the mesh has no vertex or edge to hang them on. A failure leaves none.
[[nodiscard]] int tfe_mesh_build_vertex_edges(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_build_edge_faces(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_build_edge_tetra_lists(tfe_mesh_t& mesh);

inline void tfe_mesh_free_vertex_edges(tfe_mesh_t& mesh) { mesh.vertices.edges = {}; }
inline void tfe_mesh_free_edge_faces(tfe_mesh_t& mesh) { mesh.edges.triangles = {}; }
inline void tfe_mesh_free_edge_tetra(tfe_mesh_t& mesh) { mesh.edges.tetras = {}; }

// On one list of a family that exists, such as mesh.edges.triangles. Removing an absent value does nothing.
[[nodiscard]] int tfe_incidence_add(IncidenceLists& lists, int key, int value);
void tfe_incidence_remove(IncidenceLists& lists, int key, int value);

// Enter an entity in the lists of its vertices or edges, or take it out before they change. Without those lists they do
// nothing.
[[nodiscard]] int tfe_mesh_add_edge_to_vertex_lists(tfe_mesh_t& mesh, int e);
[[nodiscard]] int tfe_mesh_add_face_to_edge_lists(tfe_mesh_t& mesh, int f);
[[nodiscard]] int tfe_mesh_add_tetra_to_edge_lists(tfe_mesh_t& mesh, int t);
void tfe_mesh_remove_edge_from_vertex_lists(tfe_mesh_t& mesh, int e);
void tfe_mesh_remove_face_from_edge_lists(tfe_mesh_t& mesh, int f);
void tfe_mesh_remove_tetra_from_edge_lists(tfe_mesh_t& mesh, int t);

}  // namespace tfe
