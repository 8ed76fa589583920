// How edges, triangles and tetrahedra sit in one another, from their vertex ids alone.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// 1..6 for the pair as kTetraEdges directs it, the negative for the reversed pair, 0 when it is no edge.
constexpr int tfe_mesh_tetra_local_edge(const Tetra& tetra, const Edge& edge) {
  constexpr std::array<std::array<int, 4>, 4> kCodes = [] {
    std::array<std::array<int, 4>, 4> codes{};
    for (int e = 0; e < 6; ++e) {
      codes[kTetraEdges[e][0]][kTetraEdges[e][1]] = e + 1;
      codes[kTetraEdges[e][1]][kTetraEdges[e][0]] = -(e + 1);
    }
    return codes;
  }();
  const int from = position_of(tetra, edge[0]);
  const int to = position_of(tetra, edge[1]);
  return from == kNoPosition || to == kNoPosition ? 0 : kCodes[from][to];
}

// The face through which one turns forward around the directed edge of this non-zero code; negate it to turn back.
constexpr int forward_face(int edge_code) {
  return edge_code > 0 ? kCornersOffEdge[edge_code - 1][0] : kCornersOffEdge[-edge_code - 1][1];
}

// +1 when the face followed by the fourth vertex is an even permutation of the tetrahedron, which then lies on the side
// that the face's normal points to; -1 when it is odd; 0 when the triangle is not a face.
constexpr int permutation_sign(const Tetra& tetra, const Triangle& face) {
  std::array<int, 4> positions{kNoPosition, kNoPosition, kNoPosition, kNoPosition};
  for (int corner = 0; corner < 4; ++corner) {
    const int role = position_of(face, tetra[corner]);
    positions[role == kNoPosition ? 3 : role] = corner;
  }
  if (holds(positions, kNoPosition)) return 0;

  int sign = 1;
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) sign = positions[i] > positions[j] ? -sign : sign;
  }
  return sign;
}

inline int tfe_mesh_tet_permutation_sign(const tfe_mesh_t& mesh, int t, const Triangle& face) {
  return permutation_sign(mesh.tetras.vertices[t], face);
}

// The corner of the tetrahedron that lies off the triangle, kNoPosition when the triangle is not one of its faces.
constexpr int tet_opposite_corner(const Tetra& tetra, const Triangle& face) {
  const unsigned on_face = positions_of(tetra, face);
  return std::popcount(on_face) == 3 ? std::countr_one(on_face) : kNoPosition;
}

inline int tfe_mesh_tet_opposite_index(const tfe_mesh_t& mesh, int t, const Triangle& face) {
  return tet_opposite_corner(mesh.tetras.vertices[t], face);
}

// The number of sides that two triangles share. `shared` gets the last of the first triangle's (a, b), (b, c), (a, c)
// that is, or {0, 0}.
constexpr int tfe_mesh_triangle_shared_edges(const Triangle& first, const Triangle& second, Edge& shared) {
  shared = {};
  int count = 0;
  for (const Edge& side : {Edge{first[0], first[1]}, Edge{first[1], first[2]}, Edge{first[0], first[2]}}) {
    if (!holds(second, side[0]) || !holds(second, side[1])) continue;
    shared = side;
    ++count;
  }
  return count;
}

}  // namespace tfe
