#include "validity.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

namespace {

// A hash of a triangle that changes sign with its winding. In a sum, the two sides of an inner face cancel.
std::uint64_t signed_hash(Triangle triangle) {
  constexpr std::uint64_t kOddMultiplier = 0x9E3779B97F4A7C15ULL;
  std::rotate(triangle.begin(), std::ranges::min_element(triangle), triangle.end());
  const bool reversed = triangle[1] > triangle[2];
  if (reversed) std::swap(triangle[1], triangle[2]);

  std::uint64_t hash = 0;
  for (const int v : triangle) {
    hash = (hash + static_cast<std::uint64_t>(v)) * kOddMultiplier;
    hash ^= hash >> 32U;
  }
  return reversed ? -hash : hash;
}

using Corners = std::array<int, 4>;

Corners corners_of(const tessiva_mesh_t* mesh, int t) {
  Corners corners{};
  tessiva_mesh_get_tetrahedron_vertices(mesh, t, corners.data());
  return corners;
}

// A triangle as its vertices in increasing order, and +1 or -1 for the winding it had.
std::pair<Triangle, int> sorted(Triangle triangle) {
  int sign = 1;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2 - i; ++j) {
      if (triangle[j] > triangle[j + 1]) {
        std::swap(triangle[j], triangle[j + 1]);
        sign = -sign;
      }
    }
  }
  return {triangle, sign};
}

// The exact form of the test, for surfaces that also part domains: a triangle between two domains has tetrahedra on
// both sides, which the sum of hashes cannot tell from a triangle that is missing, and a body may be wound inwards.
// It takes memory for every face.
bool bounds_exactly(const tessiva_mesh_t* mesh, int count, const Surface& surface) {
  std::map<Triangle, int> windings;  // the sum of the windings of the faces on each triangle
  for (int t = 1; t <= count; ++t) {
    const auto [a, b, c, d] = corners_of(mesh, t);
    for (const Triangle& face : {Triangle{b, c, d}, Triangle{a, d, c}, Triangle{a, b, d}, Triangle{a, c, b}}) {
      const auto [key, sign] = sorted(face);
      windings[key] += sign;
    }
  }
  for (const Triangle& triangle : surface.triangles) {
    const auto [key, sign] = sorted(triangle);
    const auto found = windings.find(key);
    if (found == windings.end()) return false;                               // no tetrahedron has it
    if (found->second == sign || found->second == -sign) found->second = 0;  // the outside, wound either way
    if (found->second != 0) return false;
  }
  return std::ranges::all_of(windings, [](const auto& entry) { return entry.second == 0; });
}

}  // namespace

bool fills(const tessiva_mesh_t* mesh, const Surface& surface) {
  int count = 0;
  tessiva_mesh_get_tetrahedron_count(mesh, &count);

  std::uint64_t unmatched = 0;
  for (int t = 1; t <= count; ++t) {
    std::array<int, 4> corners{};
    std::array<Point, 4> p{};
    tessiva_mesh_get_tetrahedron_vertices(mesh, t, corners.data());
    for (int i = 0; i < 4; ++i) tessiva_mesh_get_vertex_coordinates(mesh, corners[i], p[i].data());
    if (!(determinant(p[0], p[1], p[2], p[3]) > 0)) return false;

    const auto [a, b, c, d] = corners;
    unmatched += signed_hash({b, c, d}) + signed_hash({a, d, c}) + signed_hash({a, b, d}) + signed_hash({a, c, b});
  }
  for (const Triangle& triangle : surface.triangles) unmatched -= signed_hash(triangle);
  return unmatched == 0 || bounds_exactly(mesh, count, surface);
}
