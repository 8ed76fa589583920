#include "surfaces.h"

#include <cmath>
#include <map>
#include <numbers>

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
      const auto [entry, is_new] = ids.try_emplace(weights, static_cast<int>(ids.size()) + 1);
      if (is_new) surface.points.push_back(on_unit_sphere(corners, weights));
      return entry->second;
    };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; i + j < n; ++j) {
        surface.triangles.push_back({vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)});
        if (i + j < n - 1) surface.triangles.push_back({vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
      }
    }
  }
  return surface;
}

Surface cube() {
  Surface surface;
  surface.points = {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}};
  surface.triangles = {{1, 2, 3}, {1, 3, 4}, {5, 6, 7}, {5, 7, 8}, {5, 8, 1}, {5, 1, 4},
                       {3, 2, 7}, {3, 7, 6}, {3, 6, 5}, {3, 5, 4}, {1, 8, 7}, {1, 7, 2}};
  return surface;
}

Surface twisted_cube() {
  Surface surface;
  surface.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  surface.triangles = {{1, 3, 2}, {1, 4, 3}, {5, 6, 7}, {5, 7, 8}, {1, 2, 6}, {1, 6, 5},
                       {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}};
  return surface;
}
