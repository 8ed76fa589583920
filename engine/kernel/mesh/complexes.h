// Complexes: hybrid elements that the mesh holds as groups of tetrahedra. Their ids run from 1 to tfe_complex_count.
// A deleted one stays in place, flagged, until a compression. Local edges and faces count from 0.
//
// Vertex order: a pyramid has its base 0-1-2-3, then its apex; a prism and a hexahedron have one end, then the other in
// the same order.
#pragma once

#include "kernel/mesh/element_kind.h"
#include "kernel/mesh/group_store.h"

namespace tfe {

enum class ComplexType : std::uint8_t { Tetrahedron, Pyramid, Prism, Hexahedron, Polyhedron };

// A triangle or a quadrangle, wound so that its normal enters the element.
struct ComplexFace {
  int count = 0;
  std::array<int, 4> ids{};

  std::span<const int> vertices() const { return {ids.data(), static_cast<std::size_t>(count)}; }
};

// Does nothing when the store exists.
[[nodiscard]] int tfe_complex_store_create(tfe_mesh_t& mesh);
inline bool tfe_complex_store_exists(const tfe_mesh_t& mesh) { return mesh.complexes.exists; }

// Appends a complex without tetrahedra to the store, which must exist. `vertices` must not lie in the store.
[[nodiscard]] int tfe_complex_add(tfe_mesh_t& mesh, ComplexType type, std::span<const int> vertices, int& c);

// Replaces the complex's tetrahedra, and forgets the cached qualities of the old and the new. `tetras` must not lie in
// the store. A failure leaves the complex without tetrahedra.
[[nodiscard]] int tfe_complex_set_tetras(tfe_mesh_t& mesh, int c, std::span<const int> tetras);

// Its tetrahedra stay in the mesh, without an owner. Deleting the last complex lowers the count.
void tfe_complex_delete(tfe_mesh_t& mesh, int c);

// Gives back the room of released tetrahedron lists, when it is at least that share of the pool.
[[nodiscard]] int tfe_complex_pack_tetra_lists(tfe_mesh_t& mesh, double ratio);

// Renumbers the live complexes in order, when at least that share of all is deleted.
void tfe_complex_compress(tfe_mesh_t& mesh, double ratio);
inline void tfe_complex_compress_all(tfe_mesh_t& mesh) { tfe_complex_compress(mesh, 0); }

// A complex that loses a vertex to the map is deleted, which may lower the count.
void tfe_complex_renumber_vertices(tfe_mesh_t& mesh, int c, const IdMap& map);

// Tetrahedra that the map drops leave the list. The caller moves the owner entries.
void tfe_complex_renumber_tetras(tfe_mesh_t& mesh, int c, const IdMap& map);

void tfe_complex_replace_vertex(tfe_mesh_t& mesh, int c, int old_vertex, int new_vertex);

inline int tfe_complex_count(const tfe_mesh_t& mesh) { return mesh.complexes.groups.count(); }
inline bool tfe_complex_is_deleted(const tfe_mesh_t& mesh, int c) { return mesh.complexes.groups[c].deleted; }

inline ComplexType tfe_complex_type(const tfe_mesh_t& mesh, int c) {
  return static_cast<ComplexType>(mesh.complexes.groups[c].type);
}

inline ElementKind tfe_complex_output_type(const tfe_mesh_t& mesh, int c) {
  return static_cast<ElementKind>(static_cast<int>(ElementKind::Tetrahedron) + mesh.complexes.groups[c].type);
}

// Good until the next complex is added.
inline std::span<const int> tfe_complex_vertices(const tfe_mesh_t& mesh, int c) {
  return group_vertices(mesh.complexes, c);
}

// Good until the tetrahedra of any complex are set, or a complex is deleted.
inline std::span<const int> tfe_complex_tetras(const tfe_mesh_t& mesh, int c) {
  return group_members(mesh.complexes, c);
}

// 0 until the complex is realised in the mesh.
inline int tfe_complex_first_tetra(const tfe_mesh_t& mesh, int c) { return group_first_member(mesh.complexes, c); }

// 0 for none, also when there is no store.
inline int tfe_complex_of_tetra(const tfe_mesh_t& mesh, int t) { return mesh.tetras.owner.value_or(t, 0); }

bool tfe_complex_has_vertex(const tfe_mesh_t& mesh, int c, int v);

// Whether both ends are vertices of the complex.
bool tfe_complex_has_edge(const tfe_mesh_t& mesh, int c, const Edge& edge);

// A polyhedron lists no edges and no faces.
int tfe_complex_edge_count(const tfe_mesh_t& mesh, int c);
int tfe_complex_face_count(const tfe_mesh_t& mesh, int c);
Edge tfe_complex_edge_vertices(const tfe_mesh_t& mesh, int c, int edge);
ComplexFace tfe_complex_face_vertices(const tfe_mesh_t& mesh, int c, int face);

// The face that holds the triangle's vertices and is wound like it; kNoPosition when there is none.
int tfe_complex_find_face(const tfe_mesh_t& mesh, int c, const Triangle& triangle);

// By the installed measures; 0 for a polyhedron.
double tfe_complex_quality(const tfe_mesh_t& mesh, int c);

// The same, kept in the quality cache entry of the complex's first tetrahedron.
double tfe_complex_quality_cached(tfe_mesh_t& mesh, int c);

}  // namespace tfe
