/*
 * Keeps the findings about intersecting entities: flags with their counters, and sets of vertex
 * tuples. The four register functions share one routine, which drops repeats and sends a message
 * where it is given a code. Flagging is separate from registering, so a caller that needs both
 * must ask for both.
 */
#include "recovery/intersections.h"

#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

template <std::size_t N>
std::array<int, N> sorted(std::array<int, N> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Sends the message `code` for a new finding, unless the code is 0.
template <std::size_t N, std::size_t M>
int record(tfe_mesh_t& mesh, TupleSet<std::array<int, N + M>>& registry, const std::array<int, N>& first,
           const std::array<int, M>& second, int code = 0) {
  // The parts are sorted separately, so the key still tells them apart: edge (7, 3) with triangle
  // (9, 2, 5) gives (3, 7, 2, 5, 9). The message keeps the caller's order.
  const auto key = joined(sorted(first), sorted(second));
  if (mesh.params.resilient_insertion || registry.contains(key)) return kOk;
  TFE_TRY(registry.append(key));
  if (code != 0) {
    const bool is_error = !mesh.params.surface_insertion_recover_intersecting_entities;
    tfe_mesh_send_message_data(mesh, is_error ? -code : code, joined(first, second));
  }
  return kOk;
}

}  // namespace

// The early return keeps the counter equal to the number of entities flagged here. Unlike
// registering, this also works in a resilient run.
void tfe_isect_flag_edge(tfe_mesh_t& mesh, int edge) {
  if (mesh.edges.has(edge, EdgeFlag::Intersecting)) return;
  mesh.edges.set(edge, EdgeFlag::Intersecting);
  ++mesh.intersecting_edges;
}

void tfe_isect_flag_triangle(tfe_mesh_t& mesh, int triangle) {
  if (mesh.triangles.has(triangle, TriangleFlag::Intersecting)) return;
  mesh.triangles.set(triangle, TriangleFlag::Intersecting);
  ++mesh.intersecting_triangles;
}

int tfe_isect_register_edge_edge(tfe_mesh_t& mesh, const Edge& edge, const Edge& other) {
  return record(mesh, mesh.intersections.edge_edge, edge, other, kMessageEdgesIntersect);
}

int tfe_isect_register_edge_triangle(tfe_mesh_t& mesh, const Edge& edge, const Triangle& triangle) {
  return record(mesh, mesh.intersections.edge_triangle, edge, triangle, kMessageEdgeIntersectsTriangle);
}

int tfe_isect_register_triple(tfe_mesh_t& mesh, int vertex, const Edge& edge) {
  return record(mesh, mesh.intersections.vertex_edge, std::array{vertex}, edge);
}

int tfe_isect_register_quad(tfe_mesh_t& mesh, int vertex, const Triangle& triangle) {
  return record(mesh, mesh.intersections.vertex_triangle, std::array{vertex}, triangle);
}

}  // namespace tfe
