/*
 * Clears the insertion workspace and tells whether an edge or a face belongs to the star. Both
 * star tests want every corner in the star before they look into edge_cache.
 */
#include "operators/insertion_workspace.h"

namespace tfe {

void tfe_insert_ws_t::reset() {
  start_tet = colour = colour2 = 0;
  metric_mode = collect = record_failures = false;
  tets.clear();
  new_tets.clear();
  aux.clear();
  swallowed_vertices.clear();
  removed_edges.clear();
  removed_triangles.clear();
  failed_faces.clear();
}

bool tfe_insert_edge_in_star(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, int a, int b) {
  return tfe_insert_vertex_in_star(mesh, ws, a) && tfe_insert_vertex_in_star(mesh, ws, b) &&
         ws.edge_cache.has_edge(a, b);
}

// The corners match in any order, so either orientation of the face is found.
bool tfe_insert_face_in_star(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, int a, int b, int c) {
  const Triangle wanted{a, b, c};
  return std::ranges::all_of(wanted, [&](int v) { return tfe_insert_vertex_in_star(mesh, ws, v); }) &&
         std::ranges::any_of(ws.edge_cache.faces,
                             [&](const CavityFace& face) { return match::AnyOrder::same(face.vertices, wanted); });
}

}  // namespace tfe
