#include "validity.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace {

// A face as its vertices from the smallest on, turning the way that puts the smaller neighbour second, and +1 or -1
// for whether that keeps the winding it had.
using Face = std::array<int, 4>;  // a triangle ends with 0

struct Canonical {
  Face vertices{};
  int sign = 1;
};

Canonical canonical(std::span<const int> face) {
  Canonical result;
  const std::span<int> v(result.vertices.data(), face.size());
  std::copy(face.begin(), face.end(), v.begin());
  std::rotate(v.begin(), std::min_element(v.begin(), v.end()), v.end());
  if (v[1] > v.back()) {
    std::reverse(v.begin() + 1, v.end());
    result.sign = -1;
  }
  return result;
}

// A hash of a face that changes sign with its winding. In a sum, the two sides of an inner face cancel.
std::uint64_t signed_hash(std::span<const int> face) {
  constexpr std::uint64_t kOddMultiplier = 0x9E3779B97F4A7C15ULL;
  const Canonical key = canonical(face);
  std::uint64_t hash = 0;
  for (const int v : key.vertices) {
    hash = (hash + static_cast<std::uint64_t>(v)) * kOddMultiplier;
    hash ^= hash >> 32U;
  }
  return key.sign < 0 ? -hash : hash;
}

// One kind of element: its corners, the corner tetrahedra that must be positive, and its faces wound outwards.
struct ElementKind {
  int (*count)(const tessiva_mesh_t*, int*);
  int (*corners)(const tessiva_mesh_t*, int, int*);
  std::vector<std::array<int, 4>> tetrahedra;  // positions among the corners
  std::vector<std::vector<int>> faces;
};

const std::vector<ElementKind>& element_kinds() {
  static const std::vector<ElementKind> kinds{
      {tessiva_mesh_get_tetrahedron_count,
       tessiva_mesh_get_tetrahedron_vertices,
       {{0, 1, 2, 3}},
       {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}}},
      {tessiva_mesh_get_pyramid_count,
       tessiva_mesh_get_pyramid_vertices,
       {{0, 1, 3, 4}, {1, 2, 0, 4}, {2, 3, 1, 4}, {3, 0, 2, 4}},
       {{0, 3, 2, 1}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}},
      {tessiva_mesh_get_prism_count,
       tessiva_mesh_get_prism_vertices,
       {{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5}, {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}},
       {{0, 2, 1}, {3, 4, 5}, {0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}}},
  };
  return kinds;
}

// Calls `visit` with every face of every element, wound outwards; false when some corner tetrahedron is not positive.
template <typename Visit>
bool visit_faces(const tessiva_mesh_t* mesh, Visit visit) {
  for (const ElementKind& kind : element_kinds()) {
    int count = 0;
    kind.count(mesh, &count);
    std::array<int, 6> corners{};
    std::array<Point, 6> p{};
    std::vector<int> face;
    for (int e = 1; e <= count; ++e) {
      corners.fill(0);
      kind.corners(mesh, e, corners.data());
      for (std::size_t i = 0; i < corners.size(); ++i) {
        if (corners[i] > 0) tessiva_mesh_get_vertex_coordinates(mesh, corners[i], p[i].data());
      }
      for (const auto& [a, b, c, d] : kind.tetrahedra) {
        if (!(determinant(p[a], p[b], p[c], p[d]) > 0)) return false;
      }
      for (const std::vector<int>& local : kind.faces) {
        face.clear();
        for (const int i : local) face.push_back(corners[i]);
        visit(std::span<const int>(face));
      }
    }
  }
  return true;
}

// The exact form of the test, for surfaces that also part domains: a triangle between two domains has elements on
// both sides, which the sum of hashes cannot tell from a triangle that is missing, and a body may be wound inwards.
// It takes memory for every face.
bool bounds_exactly(const tessiva_mesh_t* mesh, const Surface& surface) {
  std::map<Face, int> windings;  // the sum of the windings of the elements' faces on each face
  visit_faces(mesh, [&](std::span<const int> face) {
    const Canonical key = canonical(face);
    windings[key.vertices] += key.sign;
  });
  for (const Triangle& triangle : surface.triangles) {
    const Canonical key = canonical(triangle);
    const auto found = windings.find(key.vertices);
    if (found == windings.end()) return false;                                       // no element has it
    if (found->second == key.sign || found->second == -key.sign) found->second = 0;  // the outside, wound either way
    if (found->second != 0) return false;
  }
  return std::ranges::all_of(windings, [](const auto& entry) { return entry.second == 0; });
}

}  // namespace

bool fills(const tessiva_mesh_t* mesh, const Surface& surface) {
  std::uint64_t unmatched = 0;
  if (!visit_faces(mesh, [&](std::span<const int> face) { unmatched += signed_hash(face); })) return false;
  for (const Triangle& triangle : surface.triangles) unmatched -= signed_hash(triangle);
  return unmatched == 0 || bounds_exactly(mesh, surface);
}
