/*
 * Builds one packed byte table of triangulations, smallest polygon first, because each larger
 * polygon is assembled from two smaller ones already written. Callers get views into that table,
 * which lives as long as the program.
 */
#include "operators/polygon_triangulations.h"

#include <cassert>

namespace tfe {
namespace {

// The Catalan number C(n - 2). Two vertices have one triangulation, the empty one.
constexpr int triangulation_count(int n) {
  // Each division is exact, as every step yields a Catalan number: for n = 5 the count runs 1, 2,
  // 5.
  int count = 1;
  for (int k = 0; k < n - 2; ++k) count = count * 2 * (2 * k + 1) / (k + 2);
  return count;
}

// Where the triangulations of each polygon start in the table.
constexpr auto kFirstEntry = [] {
  // The starts for n = 3, 4, 5, 6 are 0, 1, 5, 20; the last element is the size of the whole
  // table.
  std::array<int, kMaxRingSize + 2> first{};
  for (int n = 2; n <= kMaxRingSize; ++n) first[n + 1] = first[n] + triangulation_count(n) * (n - 2);
  return first;
}();

// Needs i < j < k: (1, 2, 3) gives 1 + 2 + 0 = 3. A byte holds the indices up to 12 vertices (220
// triangles), not 13 (286).
constexpr std::uint8_t index_of(int i, int j, int k) {
  return static_cast<std::uint8_t>(tfe_polygon_triangle_count(k) + i * (2 * k - i - 1) / 2 + j - i - 1);
}

class TriangulationTable {
 public:
  TriangulationTable() {
    std::uint8_t* next = entries_.data();
    for (int n = 3; n <= kMaxRingSize; ++n) {
      for (int apex = 2; apex < n; ++apex) next = write_with_apex(n, apex, next);
    }
    assert(next == entries_.data() + entries_.size());
  }

  PolygonTriangulations of(int n) const { return {entries_.data() + kFirstEntry[n], triangulation_count(n), n - 2}; }

 private:
  // The triangle (0, 1, apex) cuts off the polygons (1 .. apex) and (0, apex .. n - 1), which are in the table already.
  std::uint8_t* write_with_apex(int n, int apex, std::uint8_t* out) const {
    // For n = 5 and apex 3, these become (1, 2, 3) and (0, 3, 4). A two-vertex side has one empty
    // triangulation, so its loop still runs once.
    const PolygonTriangulations left = of(apex);
    const PolygonTriangulations right = of(n - apex + 1);
    const int shift = apex - 1;
    for (int l = 0; l < left.count; ++l) {
      for (int r = 0; r < right.count; ++r) {
        *out++ = index_of(0, 1, apex);
        for (const int triangle : left[l]) {
          const auto [i, j, k] = tfe_polygon_triangles[triangle];
          *out++ = index_of(i + 1, j + 1, k + 1);
        }
        for (const int triangle : right[r]) {
          const auto [i, j, k] = tfe_polygon_triangles[triangle];
          *out++ = index_of(i == 0 ? 0 : i + shift, j + shift, k + shift);
        }
      }
    }
    return out;
  }

  std::array<std::uint8_t, kFirstEntry.back()> entries_{};
};

}  // namespace

PolygonTriangulations tfe_polygon_triangulations(int n) {
  static const auto by_size = [] {
    static const TriangulationTable table;
    std::array<PolygonTriangulations, kMaxRingSize + 1> views;
    for (int size = 3; size <= kMaxRingSize; ++size) views[size] = table.of(size);
    return views;
  }();
  assert(n >= 3 && n <= kMaxRingSize);
  return by_size[n];
}

}  // namespace tfe
