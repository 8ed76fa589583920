#include "validity.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "support/mesh_soundness.h"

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

// Calls `visit` with every face of every element, wound outwards; false when some element is not sound at its corners.
// It reads the points of one element at a time.
template <typename Visit>
bool visit_faces(const tessiva_mesh_t* mesh, Visit visit) {
  bool sound = true;
  std::vector<int> face;
  tfe::test::for_each_element(mesh, [&](const tfe::test::ElementKind& kind, std::span<const int> corners) {
    if (!sound) return;
    std::array<tfe::test::MeshPoint, 8> p{};
    for (std::size_t i = 0; i < corners.size(); ++i) {
      if (tessiva_mesh_get_vertex_coordinates(mesh, corners[i], p[i].data()) != 0) sound = false;
    }
    if (!sound || !tfe::test::element_fault(kind, std::span(p.data(), corners.size())).empty()) {
      sound = false;
      return;
    }
    for (const std::vector<int>& local : kind.faces) {
      face.clear();
      for (const int i : local) face.push_back(corners[static_cast<std::size_t>(i)]);
      visit(std::span<const int>(face));
    }
  });
  return sound;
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
