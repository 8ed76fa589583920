// Small closed surfaces built in code, with their normals pointing out of the body.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include "kernel/geometry/vec3.h"

namespace tfe::test {

// An element names its vertices by their position in `points`, counted from 1.
template <std::size_t N>
struct Element {
  std::array<int, N> vertices{};
  int tag = 0;
  bool required = false;

  bool operator==(const Element&) const = default;
};

// A sub-domain description. The orientation is +1 when the normal of the face points out of the region.
struct Seed {
  int tag = 0;
  int face = 0;
  int orientation = 1;
  int kind = 2000;

  bool operator==(const Seed&) const = default;
};

// A mesh as a host holds it: the input of a compute, or its result.
struct HostMesh {
  std::vector<Vec3> points;
  std::vector<int> point_tags;  // may be shorter than `points`
  std::vector<Element<2>> edges;
  std::vector<Element<3>> triangles;
  std::vector<Element<4>> quadrangles;
  std::vector<Element<4>> tetrahedra;
  std::vector<Seed> seeds;

  int vertex_count() const { return static_cast<int>(points.size()); }
  const Vec3& point(int v) const { return points.at(v - 1); }
  bool operator==(const HostMesh&) const = default;
};

template <typename Move>
HostMesh moved(HostMesh mesh, Move move) {
  for (Vec3& p : mesh.points) p = move(p);
  return mesh;
}

inline HostMesh scaled(HostMesh mesh, double factor, const Vec3& shift = {}) {
  return moved(std::move(mesh), [&](const Vec3& p) { return factor * p + shift; });
}

// Turned about an oblique axis, so that points on a common plane lie on it only within rounding.
inline HostMesh turned(const HostMesh& surface, double angle) {
  const Vec3 axis = Vec3{2, 3, 6} / 7;
  return moved(surface, [&](const Vec3& p) {
    return std::cos(angle) * p + std::sin(angle) * cross(axis, p) + (1 - std::cos(angle)) * dot(axis, p) * axis;
  });
}

inline HostMesh inside_out(HostMesh surface) {
  for (Element<3>& triangle : surface.triangles) std::swap(triangle.vertices[0], triangle.vertices[2]);
  return surface;
}

inline HostMesh tagged(HostMesh surface, int tag) {
  for (Element<3>& triangle : surface.triangles) triangle.tag = tag;
  return surface;
}

// The points and triangles of the second surface follow those of the first.
inline HostMesh joined(HostMesh first, const HostMesh& second) {
  for (Element<3> triangle : second.triangles) {
    for (int& v : triangle.vertices) v += first.vertex_count();
    first.triangles.push_back(triangle);
  }
  first.points.insert(first.points.end(), second.points.begin(), second.points.end());
  return first;
}

// Builds a surface from triangles whose corners are named by keys; equal keys are one vertex.
template <typename Key, typename Place>
HostMesh welded(const std::vector<std::pair<std::array<Key, 3>, int>>& tagged_triangles, Place place) {
  HostMesh surface;
  std::map<Key, int> ids;
  for (const auto& [keys, tag] : tagged_triangles) {
    Element<3> triangle{.tag = tag};
    for (int i = 0; i < 3; ++i) {
      const auto [entry, is_new] = ids.try_emplace(keys[i], surface.vertex_count() + 1);
      if (is_new) surface.points.push_back(place(keys[i]));
      triangle.vertices[i] = entry->second;
    }
    surface.triangles.push_back(triangle);
  }
  return surface;
}

// The unit sphere as 20 n^2 near-equal triangles of tag 1.
inline HostMesh sphere(int n) {
  constexpr int kCorners = 12;
  constexpr double kAboveSide = 2.1;
  std::vector<Vec3> corners;
  for (const double one : {-1.0, 1.0}) {
    for (const double phi : {-std::numbers::phi, std::numbers::phi}) {
      corners.insert(corners.end(), {{0, one, phi}, {one, phi, 0}, {phi, 0, one}});
    }
  }

  using Weights = std::array<int, kCorners>;
  std::vector<std::pair<std::array<Weights, 3>, int>> triangles;
  const auto subdivide = [&](int a, int b, int c) {
    const Vec3 p = corners[a], q = corners[b], r = corners[c];
    if (std::max({distance(p, q), distance(q, r), distance(p, r)}) > kAboveSide) return;
    if (dot(p, cross(q, r)) < 0) std::swap(b, c);
    const auto at = [&](int i, int j) {
      Weights weights{};
      weights[a] = n - i - j, weights[b] = i, weights[c] = j;
      return weights;
    };
    for (int i = 0; i < n; ++i) {
      for (int j = 0; i + j < n; ++j) {
        triangles.push_back({{at(i, j), at(i + 1, j), at(i, j + 1)}, 1});
        if (i + j < n - 1) triangles.push_back({{at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, 1});
      }
    }
  };
  for (int a = 0; a < kCorners; ++a) {
    for (int b = a + 1; b < kCorners; ++b) {
      for (int c = b + 1; c < kCorners; ++c) subdivide(a, b, c);
    }
  }

  return welded(triangles, [&](const Weights& weights) {
    Vec3 p;
    for (int corner = 0; corner < kCorners; ++corner) p += weights[corner] * corners[corner];
    return p / norm(p);
  });
}

// The surface of a block of unit cells, each cell side that no other cell covers an n x n grid, scaled so that the
// block's largest extent is 1. A side whose normal points along -x, +x, -y, +y, -z or +z has the tag 1 to 6.
inline HostMesh cell_block(const std::set<std::array<int, 3>>& block, int n) {
  using Node = std::array<int, 3>;
  std::vector<std::pair<std::array<Node, 3>, int>> triangles;
  int extent = 0;
  for (const Node& cell : block) extent = std::max({extent, cell[0] + 1, cell[1] + 1, cell[2] + 1});
  for (const Node& cell : block) {
    for (int side = 0; side < 6; ++side) {
      const int axis = side / 2;
      const bool high = side % 2 == 1;
      Node beside = cell;
      beside[axis] += high ? 1 : -1;
      if (block.contains(beside)) continue;
      const auto at = [&](int i, int j) {
        Node node{cell[0] * n, cell[1] * n, cell[2] * n};
        node[axis] += high ? n : 0, node[(axis + 1) % 3] += i, node[(axis + 2) % 3] += j;
        return node;
      };
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
          std::array ring{at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
          if (!high) std::reverse(ring.begin(), ring.end());
          triangles.push_back({{ring[0], ring[1], ring[2]}, side + 1});
          triangles.push_back({{ring[0], ring[2], ring[3]}, side + 1});
        }
      }
    }
  }
  return welded(triangles, [&](const Node& node) {
    return Vec3{1.0 * node[0], 1.0 * node[1], 1.0 * node[2]} / (extent * n);
  });
}

// The unit cube, each side an n x n grid: coplanar and cospherical points throughout. The sides x = 0, x = 1, y = 0 and
// so on have the tags 1 to 6.
inline HostMesh box(int n) { return cell_block({{0, 0, 0}}, n); }

// A prism over the regular n-gon of radius 1, its top turned by an angle. The mantle has tag 1, the fan caps 2 and 3.
inline HostMesh prism(int n, double height, double twist) {
  HostMesh surface;
  for (const int top : {0, 1}) {
    for (int i = 0; i < n; ++i) {
      const double angle = 2 * std::numbers::pi * i / n + top * twist;
      surface.points.push_back({std::cos(angle), std::sin(angle), top * height});
    }
  }
  for (int i = 1; i <= n; ++i) {
    const int next = i % n + 1;
    surface.triangles.insert(surface.triangles.end(), {{{i, next, n + next}, 1}, {{i, n + next, n + i}, 1}});
  }
  for (int i = 2; i < n; ++i) {
    surface.triangles.insert(surface.triangles.end(), {{{1, i + 1, i}, 2}, {{n + 1, n + i, n + i + 1}, 3}});
  }
  return surface;
}

// Has no tetrahedral mesh without an added point.
inline HostMesh twisted(int n) { return prism(n, 1, std::numbers::pi / 6); }

// A cylinder 100 radii long of n full-length strips, as CAD exports it.
inline HostMesh rod(int n) { return prism(n, 100, 0); }

// The box, one ten-thousandth as thick as it is wide.
inline HostMesh plate(int n) {
  return moved(box(n), [](const Vec3& p) { return Vec3{p.x, p.y, p.z / 1e4}; });
}

// The sphere around a cavity of half its radius, whose triangles come second and have tag 2.
inline HostMesh nested(int n) { return joined(sphere(n), tagged(inside_out(scaled(sphere(n), 0.5)), 2)); }

// Negative for a surface that is inside out. A cavity counts against the body around it.
inline double enclosed_volume(const HostMesh& surface) {
  double sum = 0;
  for (const Element<3>& triangle : surface.triangles) {
    const auto at = [&](int corner) { return surface.point(triangle.vertices[corner]) - surface.points.front(); };
    sum += dot(at(0), cross(at(1), at(2)));
  }
  return sum / 6;
}

}  // namespace tfe::test
