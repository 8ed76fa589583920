// Elements as tuples of vertex ids, and the numbering of their corners, faces and edges. Local positions count from 0.
// A valid tetrahedron has orient3d(corner 0, 1, 2, 3) > 0; its face i and its neighbour i lie opposite corner i.
#pragma once

#include <array>
#include <bit>
#include <cstddef>

namespace tfe {

using Edge = std::array<int, 2>;
using Triangle = std::array<int, 3>;
using Tetra = std::array<int, 4>;

constexpr int kNoPosition = -1;

// The corners of each face, wound so that the normal leaves the tetrahedron.
constexpr std::array<std::array<int, 3>, 4> kOutwardFaces{{{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}}};

// The corners of each face, wound so that the normal points at the opposite corner.
constexpr std::array<std::array<int, 3>, 4> kInwardFaces{{{1, 3, 2}, {0, 2, 3}, {0, 3, 1}, {0, 1, 2}}};

// The faces that hold each corner, in increasing order.
constexpr std::array<std::array<int, 3>, 4> kFacesAtCorner{{{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}}};

constexpr std::array<std::array<int, 2>, 6> kTetraEdges{{{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}}};

// The two corners off each edge, in the order that makes (edge, these two) an even permutation. They also number the
// two faces that hold the edge.
constexpr std::array<std::array<int, 2>, 6> kCornersOffEdge{{{2, 3}, {0, 3}, {1, 3}, {2, 1}, {0, 2}, {1, 0}}};

constexpr Triangle outward_face(const Tetra& t, int face) {
  return {t[kOutwardFaces[face][0]], t[kOutwardFaces[face][1]], t[kOutwardFaces[face][2]]};
}

constexpr Triangle inward_face(const Tetra& t, int face) {
  return {t[kInwardFaces[face][0]], t[kInwardFaces[face][1]], t[kInwardFaces[face][2]]};
}

constexpr Edge tetra_edge(const Tetra& t, int edge) { return {t[kTetraEdges[edge][0]], t[kTetraEdges[edge][1]]}; }

// The sides of (a, b, c) going round: (a, b), (b, c), (c, a).
constexpr std::array<Edge, 3> sides_of(const Triangle& f) { return {{{f[0], f[1]}, {f[1], f[2]}, {f[2], f[0]}}}; }

// The sides of (a, b, c) by the corner they face: (b, c), (c, a), (a, b).
constexpr std::array<Edge, 3> opposite_sides_of(const Triangle& f) {
  return {{{f[1], f[2]}, {f[2], f[0]}, {f[0], f[1]}}};
}

constexpr Triangle reversed(const Triangle& f) { return {f[2], f[1], f[0]}; }

// One bit for each position at which the id stands. That is as good as random, so the searches below never branch on
// it.
template <std::size_t N>
constexpr unsigned positions_of(const std::array<int, N>& ids, int id) {
  unsigned bits = 0;
  for (std::size_t i = 0; i < N; ++i) bits |= static_cast<unsigned>(ids[i] == id) << i;
  return bits;
}

// Where the id first stands among an element's vertices or neighbours; kNoPosition when it does not.
template <std::size_t N>
constexpr int position_of(const std::array<int, N>& ids, int id) {
  const unsigned bits = positions_of(ids, id);
  return bits == 0 ? kNoPosition : std::countr_zero(bits);
}

template <std::size_t N>
constexpr bool holds(const std::array<int, N>& ids, int id) {
  return positions_of(ids, id) != 0;
}

// The corner of a vertex that the tetrahedron should hold. Always a valid corner: the last when it does not.
constexpr int corner_of(const Tetra& t, int v) {
  constexpr unsigned kLastCorner = 1U << 3U;
  return std::countr_zero(positions_of(t, v) | kLastCorner);
}

// One bit for each vertex of an element that is also a vertex of another.
template <std::size_t N, std::size_t M>
constexpr unsigned positions_of(const std::array<int, N>& ids, const std::array<int, M>& others) {
  unsigned bits = 0;
  for (const int id : others) bits |= positions_of(ids, id);
  return bits;
}

// The ids of one element followed by those of another.
template <std::size_t N, std::size_t M>
constexpr std::array<int, N + M> joined(const std::array<int, N>& first, const std::array<int, M>& second) {
  std::array<int, N + M> ids{};
  for (std::size_t i = 0; i < N + M; ++i) ids[i] = i < N ? first[i] : second[i - N];
  return ids;
}

// The element with one vertex exchanged for another.
template <std::size_t N>
constexpr std::array<int, N> with_replaced(std::array<int, N> ids, int old_id, int new_id) {
  for (int& id : ids) id = id == old_id ? new_id : id;
  return ids;
}

// The first vertex of an element that is not a vertex of its face or edge; 0 when there is none.
template <std::size_t N, std::size_t M>
constexpr int vertex_off(const std::array<int, N>& element, const std::array<int, M>& part) {
  const auto position = static_cast<std::size_t>(std::countr_one(positions_of(element, part)));
  return position < N ? element[position] : 0;
}

// Whether an element names one vertex twice, as an input triangle may: it encloses nothing and no tetrahedron has it.
template <std::size_t N>
constexpr bool repeats_a_vertex(const std::array<int, N>& element) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (element[i] == element[j]) return true;
    }
  }
  return false;
}

}  // namespace tfe
