/*
 * Builds triangle surfaces from formulas or fixed tables, or loads one from an OBJ file, and keeps
 * no state between calls. The sphere cuts up the faces of an icosahedron, both prisms come from
 * one builder that differs in height and twist, and one cube is derived from the other by relying
 * on the order of its triangles. A vertex number in a built surface is its position in the points
 * plus one, so points must be appended in the order in which they are numbered.
 */
#include "surfaces.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>

namespace {

constexpr int kCorners = 12;
using Corners = std::array<Point, kCorners>;

// A point of a face of the icosahedron, as a weight for each corner. Faces that share the point give it equal weights.
using Weights = std::array<int, kCorners>;

Corners icosahedron_corners() {
  Corners corners{};
  int count = 0;
  for (const double y : {-1.0, 1.0}) {
    for (const double z : {-std::numbers::phi, std::numbers::phi}) {
      for (const Point& rotation : {Point{0, y, z}, Point{y, z, 0}, Point{z, 0, y}}) corners[count++] = rotation;
    }
  }
  return corners;
}

// As positions among the corners.
std::vector<Triangle> icosahedron_faces(const Corners& corners) {
  // Neighbouring corners are 2 apart and the next distance is 2 * phi, about 3.24, so the bound
  // leaves room for rounding. Three corners joined pairwise are always a face.
  constexpr double kJustOverAnEdge = 2.1;
  const auto joined = [&](int a, int b) {
    const Point &p = corners[a], &q = corners[b];
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) < kJustOverAnEdge;
  };
  std::vector<Triangle> faces;
  for (int a = 0; a < kCorners; ++a) {
    for (int b = a + 1; b < kCorners; ++b) {
      for (int c = b + 1; c < kCorners; ++c) {
        if (!joined(a, b) || !joined(b, c) || !joined(a, c)) continue;
        // Seen from the centre, a positive volume means that a, b, c wind outwards; otherwise
        // swapping two corners turns the face.
        const bool outward = determinant({}, corners[a], corners[b], corners[c]) > 0;
        faces.push_back(outward ? Triangle{a, b, c} : Triangle{a, c, b});
      }
    }
  }
  return faces;
}

Point on_unit_sphere(const Corners& corners, const Weights& weights) {
  Point p{};
  for (int corner = 0; corner < kCorners; ++corner) {
    for (int x = 0; x < 3; ++x) p[x] += weights[corner] * corners[corner][x];
  }
  // The weights need no division by their sum, since scaling to length 1 cancels it.
  const double length = std::hypot(p[0], p[1], p[2]);
  return {p[0] / length, p[1] / length, p[2] / length};
}

}  // namespace

Surface sphere(int n) {
  const Corners corners = icosahedron_corners();
  Surface surface;
  std::map<Weights, int> ids;
  for (const Triangle& face : icosahedron_faces(corners)) {
    const auto vertex = [&](int i, int j) {
      Weights weights{};
      weights[face[0]] = n - i - j;
      weights[face[1]] = i;
      weights[face[2]] = j;
      // The new number is worked out before the insertion, so it equals the position that the
      // point is about to take, plus one. On an edge the third weight is 0, so both faces build
      // the same key and share the vertex; with n = 2 a midpoint has weights 1 and 1.
      const auto [entry, is_new] = ids.try_emplace(weights, static_cast<int>(ids.size()) + 1);
      if (is_new) surface.points.push_back(on_unit_sphere(corners, weights));
      return entry->second;
    };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; i + j < n; ++j) {
        surface.triangles.push_back({vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)});
        // The inverted triangle between upright ones exists only where i + j + 2 <= n; beyond that
        // its middle vertex would have a negative weight. With n = 2 a face gets three upright and
        // one inverted.
        if (i + j < n - 1) surface.triangles.push_back({vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
      }
    }
  }
  return surface;
}

Surface cube() {
  Surface surface;
  surface.points = {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}};
  // Two successive triangles form a side as (a, b, c), (a, c, d); cube_with_other_diagonals
  // depends on this pairing.
  surface.triangles = {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}, {5, 8, 1}, {5, 1, 4},
                       {3, 2, 7}, {3, 7, 6}, {3, 6, 5}, {3, 5, 4}, {1, 8, 7}, {1, 7, 2}};
  return surface;
}

Surface cube_with_other_diagonals() {
  Surface surface = cube();
  std::vector<Triangle> flipped;
  for (std::size_t i = 0; i + 1 < surface.triangles.size(); i += 2) {
    // Each side is (a, b, c), (a, c, d): split it along (b, d) in place of (a, c).
    const auto [a, b, c] = surface.triangles[i];
    const int d = surface.triangles[i + 1][2];
    // Both halves keep the winding: side 1, 2, 3, 4 becomes (1, 2, 4) and (2, 3, 4).
    flipped.push_back({a, b, d});
    flipped.push_back({b, c, d});
  }
  surface.triangles = flipped;
  return surface;
}

Surface twisted_cube() {
  Surface surface;
  surface.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  // The last four pairs are the upright sides, each cut from a bottom corner to the top corner
  // above the next one: 1-6, 2-7, 3-8, 4-5.
  surface.triangles = {{1, 3, 2}, {1, 4, 3}, {5, 6, 7}, {5, 7, 8}, {1, 2, 6}, {1, 6, 5},
                       {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}};
  return surface;
}

namespace {

// Bottom vertices are 1 to n and top ones n + 1 to 2n; a closed result needs n >= 3 and has 4n - 4
// triangles.
Surface prism(int n, double height, double twist) {
  Surface surface;
  for (const int top : {0, 1}) {
    for (int i = 0; i < n; ++i) {
      const double angle = 2 * std::numbers::pi * i / n + top * twist;
      surface.points.push_back({std::cos(angle), std::sin(angle), top * height});
    }
  }
  for (int i = 0; i < n; ++i) {
    const int next = (i + 1) % n;
    surface.triangles.push_back({i + 1, next + 1, n + next + 1});
    // The diagonal runs from bottom i to top next, the way a positive twist turns, which makes it
    // the longer one: 150 degrees round the axis against 90 for n = 3 and a twelfth of a turn.
    surface.triangles.push_back({i + 1, n + next + 1, n + i + 1});
  }
  for (int i = 1; i < n - 1; ++i) {
    // The bottom fan runs backwards so that its normals point down, away from the solid.
    surface.triangles.push_back({1, i + 2, i + 1});
    surface.triangles.push_back({n + 1, n + i + 1, n + i + 2});
  }
  return surface;
}

}  // namespace

Surface twisted_prism(int n) {
  constexpr double kTwelfth = std::numbers::pi / 6;
  return prism(n, 1.0, kTwelfth);
}

Surface rod(int n) {
  constexpr double kLength = 100;
  return prism(n, kLength, 0.0);
}

Surface read_obj(const std::string& path) {
  std::ifstream file(path);
  Surface surface;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    // Whole keywords are compared, so normals (vn) and texture coordinates (vt) are skipped and do
    // not shift the vertex numbers.
    if (keyword == "v") {
      Point& p = surface.points.emplace_back();
      words >> p[0] >> p[1] >> p[2];
    } else if (keyword == "f") {
      std::vector<int> corners;
      for (std::string corner; words >> corner;) corners.push_back(std::atoi(corner.c_str()));  // drops "/..."
      if (corners.size() != 3) return {};
      surface.triangles.push_back({corners[0], corners[1], corners[2]});
    }
    if (file.bad() || words.bad()) return {};
  }
  return surface;
}
