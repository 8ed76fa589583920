#include "operators/surface_entities.h"

#include "operators/element_marks.h"

namespace tfe {

void tfe_shell_set_triangle_marks(tfe_mesh_t& mesh, int triangle, int face_mark, int edge_mark) {
  tfe_op_mark_surface_element(mesh, triangle, face_mark);
  tfe_op_mark_sides(mesh, mesh.triangles.vertices[triangle], edge_mark);
}

int tfe_mesh_copy_edge_attrs(tfe_mesh_t& mesh, int from, int to, bool input) {
  EdgeStore& edges = mesh.edges;
  edges.flags[to] = edges.flags[from];
  edges.set(to, EdgeFlag::Input, input);
  TFE_TRY(edges.input_id.set(to, edges.input_id[from]));
  // A piece of a curve of the input surface stays on that curve.
  edges.background_link.set_if_exists(to, edges.background_link.value_or(from, 0));
  return edges.tag.set(to, edges.tag[from]);
}

int tfe_mesh_copy_triangle_attrs(tfe_mesh_t& mesh, int from, int to, bool input) {
  TriangleStore& triangles = mesh.triangles;
  triangles.flags[to] = triangles.flags[from];
  triangles.set(to, TriangleFlag::Input, input);
  triangles.reference[to] = triangles.reference[from];
  if (triangles.side_domains.exists()) triangles.side_domains[to] = triangles.side_domains[from];
  TFE_TRY(triangles.input_id.set(to, triangles.input_id[from]));
  // A triangle that replaces another lies on the same patch of the input surface.
  triangles.background_link.set_if_exists(to, triangles.background_link.value_or(from, 0));
  return triangles.tag.set(to, triangles.tag[from]);
}

}  // namespace tfe
