/*
 * Compares the stored triangulations of polygons with a recursive enumeration that yields the same
 * order. The table keeps triangles once and describes each triangulation by indices into them,
 * which a helper turns back into corners. Counts, contents and order are checked for every ring
 * size up to the largest.
 */
#include "operators/polygon_triangulations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tfe {
namespace {

using Triangles = std::vector<PolygonTriangle>;

Triangles triangles_of(Triangulation triangulation) {
  Triangles triangles;
  for (const int index : triangulation) triangles.push_back(tfe_polygon_triangles[index]);
  return triangles;
}

// The table's order, stated the slow and plain way.
std::vector<Triangles> enumerate(const std::vector<std::uint8_t>& polygon) {
  // An edge has one triangulation, the empty one. Returning no entry instead would wipe out all
  // combinations with the other side.
  if (polygon.size() < 3) return {{}};
  std::vector<Triangles> all;
  for (auto apex = polygon.begin() + 2; apex != polygon.end(); ++apex) {
    // The triangle on corners 0, 1 and the apex cuts the polygon in two. With five corners and
    // apex 3, the right part is {0, 3, 4} and the left part {1, 2, 3}.
    std::vector<std::uint8_t> right{polygon[0]};
    right.insert(right.end(), apex, polygon.end());
    const std::vector<Triangles> of_right = enumerate(right);
    // The order follows from the nesting: the apex changes slowest, then the left part, and the
    // right part fastest.
    for (const Triangles& l : enumerate({polygon.begin() + 1, apex + 1})) {
      for (const Triangles& r : of_right) {
        Triangles& triangles = all.emplace_back(Triangles{{polygon[0], polygon[1], *apex}});
        triangles.insert(triangles.end(), l.begin(), l.end());
        triangles.insert(triangles.end(), r.begin(), r.end());
      }
    }
  }
  return all;
}

TEST(PolygonTriangulations, StartAsWorkedOutByHand) {
  const Triangles first{{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}, {0, 1, 4}, {0, 2, 4}, {0, 3, 4}, {1, 2, 4}};
  EXPECT_TRUE(std::equal(first.begin(), first.end(), tfe_polygon_triangles.begin()));
  EXPECT_EQ(triangles_of(tfe_polygon_triangulations(4)[0]), (Triangles{{0, 1, 2}, {0, 2, 3}}));
  EXPECT_EQ(triangles_of(tfe_polygon_triangulations(4)[1]), (Triangles{{0, 1, 3}, {1, 2, 3}}));
}

TEST(PolygonTriangulations, AreAllThereAndInOrder) {
  // Entry n - 3 belongs to n corners, so the list serves up to 11 corners and must grow with
  // kMaxRingSize.
  const std::array catalan{1, 2, 5, 14, 42, 132, 429, 1430, 4862};
  std::vector<std::uint8_t> polygon{0, 1};
  for (int n = 3; n <= kMaxRingSize; ++n) {
    polygon.push_back(n - 1);
    const PolygonTriangulations table = tfe_polygon_triangulations(n);
    ASSERT_EQ(table.count, catalan[n - 3]);
    const std::vector<Triangles> expected = enumerate(polygon);
    for (int i = 0; i < table.count; ++i) {
      ASSERT_EQ(triangles_of(table[i]), expected[i]) << "triangulation " << i << " of the " << n << "-gon";
      // Triangles are sorted by their highest corner, so those of an n-gon form the front of the
      // table.
      ASSERT_LT(std::ranges::max(table[i]), tfe_polygon_triangle_count(n));
    }
  }
}

}  // namespace
}  // namespace tfe
