// Entities of the input surface that were found to cut through each other.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Each flags and counts the entity, once. The driver stops trying to recover a flagged one.
void tfe_isect_flag_edge(tfe_mesh_t& mesh, int edge);
void tfe_isect_flag_triangle(tfe_mesh_t& mesh, int triangle);

inline bool tfe_isect_any(const tfe_mesh_t& mesh) { return mesh.intersecting_edges + mesh.intersecting_triangles > 0; }

// Whether a crossing of two entities was recorded, and so sent to the host.
inline bool tfe_isect_any_crossing_sent(const tfe_mesh_t& mesh) {
  return mesh.intersections.edge_edge.count() + mesh.intersections.edge_triangle.count() > 0;
}

// Each records a finding once, in whatever order its entities list their vertices, and does nothing in a resilient run.
// The two crossings are also sent to the host: as errors, unless the run is to recover intersecting entities.
[[nodiscard]] int tfe_isect_register_edge_edge(tfe_mesh_t& mesh, const Edge& edge, const Edge& other);
[[nodiscard]] int tfe_isect_register_edge_triangle(tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle);
[[nodiscard]] int tfe_isect_register_triple(tfe_mesh_t& mesh, int vertex, const Edge& edge);
[[nodiscard]] int tfe_isect_register_quad(tfe_mesh_t& mesh, int vertex, const Triangle& triangle);

}  // namespace tfe
