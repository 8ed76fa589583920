// The marks by which an operator tells its caller what it touched. A mark of 0, or an absent array, writes nothing.
#pragma once

#include <cstdint>

#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_hashes.h"

namespace tfe {

// Sets the colour of tetrahedron t.
inline void tfe_op_colour_tetra(tfe_mesh_t& mesh, int t, int colour) {
  if (colour != 0) mesh.tetras.mark.set_if_exists(t, static_cast<std::uint8_t>(colour));
}

// Sets the second mark of the element of tetrahedron t: on the first tetrahedron of its complex, or on t itself.
inline void tfe_op_mark_element(tfe_mesh_t& mesh, int t, int mark) {
  if (mark == 0) return;
  mesh.tetras.mark2.set_if_exists(tfe_mesh_element_first_tetra(mesh, t), static_cast<std::uint8_t>(mark));
}

// Marks the surface element of triangle f: the first triangle of its surface complex, or f itself.
inline void tfe_op_mark_surface_element(tfe_mesh_t& mesh, int f, int mark) {
  if (mark == 0) return;
  mesh.triangles.mark.set_if_exists(tfe_mesh_surface_element_first(mesh, f), static_cast<std::uint8_t>(mark));
}

// Marks edge e; nothing for e = 0.
inline void tfe_op_mark_edge(tfe_mesh_t& mesh, int e, int mark) {
  if (mark != 0 && e != 0) mesh.edges.mark.set_if_exists(e, static_cast<std::uint8_t>(mark));
}

// Marks those sides of the triangle that are mesh edges between surface vertices.
inline void tfe_op_mark_sides(tfe_mesh_t& mesh, const Triangle& triangle, int mark) {
  if (mark == 0) return;
  for (const Edge& side : sides_of(triangle)) tfe_op_mark_edge(mesh, tfe_mesh_find_surface_edge(mesh, side), mark);
}

}  // namespace tfe
