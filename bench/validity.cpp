#include "validity.h"

#include <algorithm>
#include <cstdint>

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
  return unmatched == 0;
}
