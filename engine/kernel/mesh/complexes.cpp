/*
 * Answers shape questions about complexes and forwards changes to them. Constant tables give the
 * edges and faces of each type by local vertex; a query picks the table by the complex's stored
 * type and replaces local numbers with the complex's own vertex ids. Edits to the store go through
 * a GroupEditor made for the call, whose members here are tetrahedra, while replacing a vertex
 * writes straight into the vertex list. Quality is computed by type, and one variant keeps the
 * result in the complex's first tetrahedron.
 */
#include "kernel/mesh/complexes.h"

#include <algorithm>

namespace tfe {
namespace {

// The edges and faces of one type of complex, by local vertex.
struct Topology {
  int edge_count = 0;
  int face_count = 0;
  std::array<std::array<int, 2>, 12> edges{};
  std::array<ComplexFace, 6> faces{};
};

// Built from the shared tetrahedron tables, so local edge and face numbers agree with those used
// for plain tetrahedra.
constexpr Topology kTetrahedron = [] {
  Topology topology{.edge_count = 6, .face_count = 4};
  std::ranges::copy(kTetraEdges, topology.edges.begin());
  for (int face = 0; face < 4; ++face) {
    topology.faces[face].count = 3;
    std::ranges::copy(kInwardFaces[face], topology.faces[face].ids.begin());
  }
  return topology;
}();

// In this table and the two below, neighbouring faces run along their common edge in opposite
// directions: here the base goes 0 to 1 and the side {4, 1, 0} goes 1 to 0. tfe_complex_find_face
// depends on that direction, so keep it when editing a face.
constexpr Topology kPyramid{
    .edge_count = 8,
    .face_count = 5,
    .edges = {{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}}},
    .faces = {{{4, {0, 1, 2, 3}}, {3, {4, 1, 0}}, {3, {4, 2, 1}}, {3, {4, 3, 2}}, {3, {4, 0, 3}}}}};

constexpr Topology kPrism{
    .edge_count = 9,
    .face_count = 5,
    .edges = {{{0, 1}, {1, 2}, {2, 0}, {3, 5}, {5, 4}, {4, 3}, {0, 3}, {1, 4}, {2, 5}}},
    .faces = {{{3, {0, 1, 2}}, {3, {5, 4, 3}}, {4, {0, 3, 4, 1}}, {4, {1, 4, 5, 2}}, {4, {2, 5, 3, 0}}}}};

constexpr Topology kHexahedron{
    .edge_count = 12,
    .face_count = 6,
    .edges = {{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {7, 6}, {6, 5}, {5, 4}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}},
    .faces = {{{4, {0, 1, 2, 3}},
               {4, {1, 5, 6, 2}},
               {4, {2, 6, 7, 3}},
               {4, {0, 3, 7, 4}},
               {4, {4, 5, 1, 0}},
               {4, {5, 4, 7, 6}}}}};

// In the order of ComplexType.
constexpr std::array kTopologies{kTetrahedron, kPyramid, kPrism, kHexahedron, Topology{}};

// The stored type is an unchecked index, so a new type needs its table at the matching place. A
// polyhedron gets the empty one, with no edges and no faces.
const Topology& topology_of(const tfe_mesh_t& mesh, int c) { return kTopologies[mesh.complexes.groups[c].type]; }

// Whether the triangle's vertices are corners of the face and follow one another in its direction.
bool runs_along(const ComplexFace& face, const Triangle& triangle) {
  std::array<int, 3> positions{};
  for (int i = 0; i < 3; ++i) {
    positions[i] = position_of(face.ids, triangle[i]);
    // A triangular face leaves its last slot unused, and a match there is no corner.
    if (positions[i] == kNoPosition || positions[i] >= face.count) return false;
  }
  const auto [a, b, c] = positions;
  // Three positions keep the cyclic order exactly when an even number of pairs is inverted: 2, 3,
  // 0 has two and passes, 0, 2, 1 has one and fails.
  const int inversions = int{b < a} + int{c < a} + int{c < b};
  return inversions % 2 == 0;
}

}  // namespace

int tfe_complex_store_create(tfe_mesh_t& mesh) { return GroupEditor::of_complexes(mesh).create(mesh.tetras.capacity); }

int tfe_complex_add(tfe_mesh_t& mesh, ComplexType type, std::span<const int> vertices, int& c) {
  return GroupEditor::of_complexes(mesh).add(static_cast<std::uint8_t>(type), vertices, c);
}

int tfe_complex_set_tetras(tfe_mesh_t& mesh, int c, std::span<const int> tetras) {
  return GroupEditor::of_complexes(mesh).set_members(c, tetras);
}

void tfe_complex_delete(tfe_mesh_t& mesh, int c) { GroupEditor::of_complexes(mesh).remove(c); }

int tfe_complex_pack_tetra_lists(tfe_mesh_t& mesh, double ratio) {
  return GroupEditor::of_complexes(mesh).pack_members(ratio);
}

void tfe_complex_compress(tfe_mesh_t& mesh, double ratio) { GroupEditor::of_complexes(mesh).compress(ratio); }

void tfe_complex_renumber_vertices(tfe_mesh_t& mesh, int c, const IdMap& map) {
  GroupEditor::of_complexes(mesh).renumber_vertices(c, map);
}

void tfe_complex_renumber_tetras(tfe_mesh_t& mesh, int c, const IdMap& map) {
  GroupEditor::of_complexes(mesh).renumber_members(c, map);
}

void tfe_complex_replace_vertex(tfe_mesh_t& mesh, int c, int old_vertex, int new_vertex) {
  std::ranges::replace(group_vertices(mesh.complexes, c), old_vertex, new_vertex);
}

bool tfe_complex_has_vertex(const tfe_mesh_t& mesh, int c, int v) {
  const std::span<const int> vertices = tfe_complex_vertices(mesh, c);
  return std::ranges::find(vertices, v) != vertices.end();
}

// Tests only that both ends belong to the complex, so a diagonal passes too, such as local
// vertices 0 and 2 of a hexahedron.
bool tfe_complex_has_edge(const tfe_mesh_t& mesh, int c, const Edge& edge) {
  return tfe_complex_has_vertex(mesh, c, edge[0]) && tfe_complex_has_vertex(mesh, c, edge[1]);
}

int tfe_complex_edge_count(const tfe_mesh_t& mesh, int c) { return topology_of(mesh, c).edge_count; }

int tfe_complex_face_count(const tfe_mesh_t& mesh, int c) { return topology_of(mesh, c).face_count; }

Edge tfe_complex_edge_vertices(const tfe_mesh_t& mesh, int c, int edge) {
  // Unused table entries are {0, 0} and would otherwise give the first vertex twice.
  if (edge >= tfe_complex_edge_count(mesh, c)) return {};
  const std::span<const int> vertices = tfe_complex_vertices(mesh, c);
  const auto [from, to] = topology_of(mesh, c).edges[edge];
  return {vertices[from], vertices[to]};
}

ComplexFace tfe_complex_face_vertices(const tfe_mesh_t& mesh, int c, int face) {
  const std::span<const int> vertices = tfe_complex_vertices(mesh, c);
  ComplexFace result = topology_of(mesh, c).faces[face];
  for (int i = 0; i < result.count; ++i) result.ids[i] = vertices[result.ids[i]];
  return result;
}

// A triangle may cover half of a quadrilateral: on a face 0, 1, 2, 3 both 0, 1, 2 and 2, 3, 0
// match. One that runs the other way round does not match that face.
int tfe_complex_find_face(const tfe_mesh_t& mesh, int c, const Triangle& triangle) {
  for (int face = 0; face < tfe_complex_face_count(mesh, c); ++face) {
    if (runs_along(tfe_complex_face_vertices(mesh, c, face), triangle)) return face;
  }
  return kNoPosition;
}

double tfe_complex_quality(const tfe_mesh_t& mesh, int c) {
  const std::span<const int> vertices = tfe_complex_vertices(mesh, c);
  switch (tfe_complex_type(mesh, c)) {
    case ComplexType::Tetrahedron: {
      const Tetra tetra{vertices[0], vertices[1], vertices[2], vertices[3]};
      return mesh.quality.tetra(mesh, tetra, mesh.quality.volume(mesh, tetra));
    }
    case ComplexType::Pyramid:
      return mesh.quality.pyramid(mesh, vertices);
    case ComplexType::Prism:
      return mesh.quality.prism(mesh, vertices);
    case ComplexType::Hexahedron:
      return mesh.quality.hexa(mesh, vertices);
    case ComplexType::Polyhedron:
      break;
  }
  // Only a polyhedron gets here; it has no measure of its own.
  return 0;
}

double tfe_complex_quality_cached(tfe_mesh_t& mesh, int c) {
  const int t = tfe_complex_first_tetra(mesh, c);
  if (t == 0 || !mesh.tetras.quality.exists()) return tfe_complex_quality(mesh, c);
  // The value stays until the slot is set back to kUnsetQuality, so code that changes the shape
  // must do that to get a new one.
  if (mesh.tetras.quality[t] == kUnsetQuality) mesh.tetras.quality[t] = tfe_complex_quality(mesh, c);
  return mesh.tetras.quality[t];
}

}  // namespace tfe
