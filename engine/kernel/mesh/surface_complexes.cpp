/*
 * Keeps the surface complexes of a mesh, each a group with a kind, a ring of vertices and member
 * triangles. Changes to the store go through a GroupEditor made for the one call, while reversal
 * and the questions about edges work on the vertex ring directly. Polygons are set apart: they
 * report no edges and never count as degenerate.
 */
#include "kernel/mesh/surface_complexes.h"

#include <algorithm>

namespace tfe {

int tfe_surface_complex_store_alloc(tfe_mesh_t& mesh) {
  return GroupEditor::of_surface_complexes(mesh).create(mesh.triangles.capacity);
}

int tfe_surface_complex_add(tfe_mesh_t& mesh, SurfaceComplexKind kind, std::span<const int> vertices, int& s) {
  return GroupEditor::of_surface_complexes(mesh).add(static_cast<std::uint8_t>(kind), vertices, s);
}

int tfe_surface_complex_set_triangles(tfe_mesh_t& mesh, int s, std::span<const int> triangles) {
  return GroupEditor::of_surface_complexes(mesh).set_members(s, triangles);
}

void tfe_surface_complex_delete(tfe_mesh_t& mesh, int s) { GroupEditor::of_surface_complexes(mesh).remove(s); }

void tfe_surface_complex_delete_of_triangle(tfe_mesh_t& mesh, int f) {
  // A triangle in no complex gives 0, and nothing happens. Otherwise the whole complex goes, not
  // just this triangle's part in it.
  if (const int s = tfe_surface_complex_of_triangle(mesh, f); s != 0) tfe_surface_complex_delete(mesh, s);
}

int tfe_surface_complex_compress_ids(tfe_mesh_t& mesh, double ratio) {
  return GroupEditor::of_surface_complexes(mesh).pack_members(ratio);
}

void tfe_surface_complex_compress_entries(tfe_mesh_t& mesh, double ratio) {
  GroupEditor::of_surface_complexes(mesh).compress(ratio);
}

void tfe_surface_complex_renumber_vertices(tfe_mesh_t& mesh, int s, const IdMap& map) {
  GroupEditor::of_surface_complexes(mesh).renumber_vertices(s, map);
}

void tfe_surface_complex_renumber_triangles(tfe_mesh_t& mesh, int s, const IdMap& map) {
  GroupEditor::of_surface_complexes(mesh).renumber_members(s, map);
}

void tfe_surface_complex_reverse(tfe_mesh_t& mesh, int s) {
  // This flips the sign that tfe_surface_complex_edge_orientation gives: the ring 1, 2, 3 becomes
  // 3, 2, 1, and the edge from 1 to 2 goes from 1 to -1.
  std::ranges::reverse(group_vertices(mesh.surface_complexes, s));
}

int tfe_surface_complex_edge_count(const tfe_mesh_t& mesh, int s) {
  if (tfe_surface_complex_kind(mesh, s) == SurfaceComplexKind::Polygon) return 0;
  return mesh.surface_complexes.groups[s].vertex_count;
}

Edge tfe_surface_complex_get_edge(const tfe_mesh_t& mesh, int s, int edge) {
  const int count = tfe_surface_complex_edge_count(mesh, s);
  // Without this, a polygon's count of 0 would be the divisor below.
  if (count == 0) return {};
  const std::span<const int> vertices = tfe_surface_complex_get_vertices(mesh, s);
  // In a triangle, edge i lies opposite vertex i; in other kinds it starts at vertex i. The
  // triangle 7, 8, 9 has edge 0 from 8 to 9 and edge 2 from 7 to 8, while the ring 4, 5, 6, 7 has
  // edge 0 from 4 to 5 and edge 3 from 7 to 4.
  const int first = tfe_surface_complex_kind(mesh, s) == SurfaceComplexKind::Triangle ? edge + 1 : edge;
  return {vertices[first % count], vertices[(first + 1) % count]};
}

int tfe_surface_complex_edge_orientation(const tfe_mesh_t& mesh, int s, const Edge& edge) {
  const std::span<const int> vertices = tfe_surface_complex_get_vertices(mesh, s);
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const int from = vertices[i];
    // The remainder closes the ring, so the last vertex is paired with the first.
    const int to = vertices[(i + 1) % vertices.size()];
    if (edge == Edge{from, to}) return 1;
    if (edge == Edge{to, from}) return -1;
  }
  return 0;
}

bool tfe_surface_complex_is_degenerate(const tfe_mesh_t& mesh, int s) {
  if (tfe_surface_complex_kind(mesh, s) == SurfaceComplexKind::Polygon) return false;
  const std::span<const int> vertices = tfe_surface_complex_get_vertices(mesh, s);
  // A vertex counts itself once, so a count of 2 means a repeat: 4, 5, 4, 6 is degenerate.
  return std::ranges::any_of(vertices, [&](int v) { return std::ranges::count(vertices, v) > 1; });
}

}  // namespace tfe
