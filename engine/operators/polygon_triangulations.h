// Every triangulation of the convex polygons of 3 to kMaxRingSize vertices. Vertices are positions from 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "operators/shell_options.h"

namespace tfe {

// Three increasing positions, so that the triangle turns the way its polygon does.
using PolygonTriangle = std::array<std::uint8_t, 3>;

// The n - 2 triangles of one triangulation, as indices into tfe_polygon_triangles.
using Triangulation = std::span<const std::uint8_t>;

constexpr int tfe_polygon_triangle_count(int n) { return n * (n - 1) * (n - 2) / 6; }

constexpr int kMaxRingTriangles = tfe_polygon_triangle_count(kMaxRingSize);

// Ordered by their last vertex, so that those of an n-gon are the first tfe_polygon_triangle_count(n).
inline constexpr auto tfe_polygon_triangles = [] {
  std::array<PolygonTriangle, kMaxRingTriangles> triangles{};
  auto next = triangles.begin();
  for (std::uint8_t k = 2; k < kMaxRingSize; ++k) {
    for (std::uint8_t i = 0; i < k; ++i) {
      for (std::uint8_t j = i + 1; j < k; ++j) *next++ = {i, j, k};
    }
  }
  return triangles;
}();

// Whether the segment between two positions lies inside the n-gon, and is not one of its sides.
constexpr bool is_diagonal(int n, int i, int j) {
  const int gap = i < j ? j - i : i - j;
  return gap != 1 && gap != n - 1;
}

// The triangulations of one polygon. The first is the fan from vertex 0; their order decides ties.
struct PolygonTriangulations {
  const std::uint8_t* entries = nullptr;
  int count = 0;
  int triangles_each = 0;

  Triangulation operator[](int i) const {
    return {entries + i * triangles_each, static_cast<std::size_t>(triangles_each)};
  }
};

// For 3 <= n <= kMaxRingSize. The table is made on first use and shared by all threads.
PolygonTriangulations tfe_polygon_triangulations(int n);

}  // namespace tfe
