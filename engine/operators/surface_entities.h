// The edges and triangles of the surface as the local operators see them. An entity is free while boundary recovery
// has split neither it nor one of its sides; once split, it no longer constrains the tetrahedra.
#pragma once

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_hashes.h"

namespace tfe {

// Whether the two vertices are the ends of a surface edge that was split.
inline bool tfe_topo_is_split_edge(const tfe_mesh_t& mesh, const Edge& edge) {
  const int e = mesh.edges.link.exists() ? tfe_mesh_find_surface_edge(mesh, edge) : 0;
  return e != 0 && mesh.edges.link[e] != 0;
}

// The surface edge between the two vertices when it is free, else 0.
inline int tfe_topo_find_free_edge(const tfe_mesh_t& mesh, const Edge& edge) {
  const int e = tfe_mesh_find_surface_edge(mesh, edge);
  return e != 0 && tfe_mesh_edge_link(mesh, e) == 0 ? e : 0;
}

// The surface triangle of the three vertices when it is free, else 0.
inline int tfe_shell_find_free_triangle(const tfe_mesh_t& mesh, const Triangle& triangle) {
  const int f = tfe_mesh_find_surface_triangle(mesh, triangle);
  if (f == 0) return 0;
  for (const Edge& side : sides_of(triangle)) {
    if (tfe_topo_is_split_edge(mesh, side)) return 0;
  }
  return f;
}

// Gives a triangle's element the face mark, and its surface edges the edge mark. A mark of 0 is not written.
void tfe_shell_set_triangle_marks(tfe_mesh_t& mesh, int triangle, int face_mark, int edge_mark);

// Copy the flags, the input id, the tag and the link to the background tessellation, and for a triangle also its
// reference and side domains. The input flag is set as given.
[[nodiscard]] int tfe_mesh_copy_edge_attrs(tfe_mesh_t& mesh, int from, int to, bool input);
[[nodiscard]] int tfe_mesh_copy_triangle_attrs(tfe_mesh_t& mesh, int from, int to, bool input);

}  // namespace tfe
