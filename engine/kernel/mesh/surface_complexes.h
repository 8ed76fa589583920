// Surface complexes: quadrangles and polygons that the mesh holds as groups of triangles. Their ids run from 1 to
// tfe_surface_complex_count. A deleted one stays in place, flagged, until a compression. Local edges count from 0.
#pragma once

#include "kernel/mesh/element_kind.h"
#include "kernel/mesh/group_store.h"

namespace tfe {

enum class SurfaceComplexKind : std::uint8_t { Triangle, Quadrangle, Polygon };

// Does nothing when the store exists.
[[nodiscard]] int tfe_surface_complex_store_alloc(tfe_mesh_t& mesh);
inline bool tfe_surface_complex_store_exists(const tfe_mesh_t& mesh) { return mesh.surface_complexes.exists; }

// Appends a surface complex without triangles to the store, which must exist. `vertices` must not lie in the store.
[[nodiscard]] int tfe_surface_complex_add(tfe_mesh_t& mesh, SurfaceComplexKind kind, std::span<const int> vertices,
                                          int& s);

// Replaces its triangles. `triangles` must not lie in the store. A failure leaves it without triangles.
[[nodiscard]] int tfe_surface_complex_set_triangles(tfe_mesh_t& mesh, int s, std::span<const int> triangles);

// Its triangles stay in the mesh, without an owner. Deleting the last surface complex lowers the count.
void tfe_surface_complex_delete(tfe_mesh_t& mesh, int s);

// Deletes the owner of triangle f, when it has one.
void tfe_surface_complex_delete_of_triangle(tfe_mesh_t& mesh, int f);

// Gives back the room of released triangle lists, when it is at least that share of the pool.
[[nodiscard]] int tfe_surface_complex_compress_ids(tfe_mesh_t& mesh, double ratio);

// Renumbers the live surface complexes in order, when at least that share of all is deleted.
void tfe_surface_complex_compress_entries(tfe_mesh_t& mesh, double ratio);
inline void tfe_surface_complex_compress(tfe_mesh_t& mesh) { tfe_surface_complex_compress_entries(mesh, 0); }

// A surface complex that loses a vertex to the map is deleted, which may lower the count.
void tfe_surface_complex_renumber_vertices(tfe_mesh_t& mesh, int s, const IdMap& map);

// Triangles that the map drops leave the list. The caller moves the owner entries.
void tfe_surface_complex_renumber_triangles(tfe_mesh_t& mesh, int s, const IdMap& map);

// Reverses the order of its vertices. Its triangles are not touched.
void tfe_surface_complex_reverse(tfe_mesh_t& mesh, int s);

inline int tfe_surface_complex_count(const tfe_mesh_t& mesh) { return mesh.surface_complexes.groups.count(); }
// Also true past the count: a surface complex deleted as the last one takes the count down with it.
inline bool tfe_surface_complex_is_deleted(const tfe_mesh_t& mesh, int s) {
  return s > tfe_surface_complex_count(mesh) || mesh.surface_complexes.groups[s].deleted;
}

inline SurfaceComplexKind tfe_surface_complex_kind(const tfe_mesh_t& mesh, int s) {
  return static_cast<SurfaceComplexKind>(mesh.surface_complexes.groups[s].type);
}

inline ElementKind tfe_surface_complex_type_code(const tfe_mesh_t& mesh, int s) {
  return static_cast<ElementKind>(static_cast<int>(ElementKind::Triangle) + mesh.surface_complexes.groups[s].type);
}

// Good until the next surface complex is added.
inline std::span<const int> tfe_surface_complex_get_vertices(const tfe_mesh_t& mesh, int s) {
  return group_vertices(mesh.surface_complexes, s);
}

// Good until the triangles of any surface complex are set, or a surface complex is deleted.
inline std::span<const int> tfe_surface_complex_get_triangles(const tfe_mesh_t& mesh, int s) {
  return group_members(mesh.surface_complexes, s);
}

// 0 until the surface complex is realised in the mesh.
inline int tfe_surface_complex_first_triangle(const tfe_mesh_t& mesh, int s) {
  return group_first_member(mesh.surface_complexes, s);
}

// 0 for none, also when there is no store, and for a link past the count: that surface complex was deleted as the
// last one and no longer exists.
inline int tfe_surface_complex_of_triangle(const tfe_mesh_t& mesh, int f) {
  const int s = mesh.triangles.owner.value_or(f, 0);
  return s <= tfe_surface_complex_count(mesh) ? s : 0;
}

// A polygon lists no edges. Edge i of a triangle faces its corner i; that of a quadrangle leaves it.
int tfe_surface_complex_edge_count(const tfe_mesh_t& mesh, int s);
Edge tfe_surface_complex_get_edge(const tfe_mesh_t& mesh, int s, int edge);

// +1 when the outline runs along the edge, -1 when it runs against it, 0 when that is no edge of the outline.
int tfe_surface_complex_edge_orientation(const tfe_mesh_t& mesh, int s, const Edge& edge);

// Whether it is a triangle or a quadrangle that repeats a vertex.
bool tfe_surface_complex_is_degenerate(const tfe_mesh_t& mesh, int s);

}  // namespace tfe
