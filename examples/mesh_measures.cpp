/*
 * Computes volumes and collects face tags by reading a mesh through its C interface, where items
 * count from 1. The volumes of tetrahedra and of closed surfaces both rest on one signed
 * determinant: the first drops its sign, while the second keeps it, because the sign tells which
 * way the faces turn.
 */
#include "mesh_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Point = std::array<double, 3>;

Point coordinates(const tessiva_mesh_t* mesh, int vertex) {
  Point p{};
  tessiva_mesh_get_vertex_coordinates(mesh, vertex, p.data());
  return p;
}

// Six times the signed volume of the tetrahedron (o, a, b, c).
double six_volume(const Point& o, const Point& a, const Point& b, const Point& c) {
  const Point u{a[0] - o[0], a[1] - o[1], a[2] - o[2]};
  const Point v{b[0] - o[0], b[1] - o[1], b[2] - o[2]};
  const Point w{c[0] - o[0], c[1] - o[1], c[2] - o[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

}  // namespace

// The box is aligned with the axes; a mesh without vertices gives 0.
double bounding_box_volume(const tessiva_mesh_t* mesh) {
  int count = 0;
  tessiva_mesh_get_vertex_count(mesh, &count);
  if (count < 1) return 0;
  // Starts from a real vertex and not from zero, which would stretch the box to the origin: x from
  // 2 to 3 would measure 3 instead of 1.
  Point low = coordinates(mesh, 1), high = low;
  for (int v = 2; v <= count; ++v) {
    const Point p = coordinates(mesh, v);
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], p[axis]);
      high[axis] = std::max(high[axis], p[axis]);
    }
  }
  return (high[0] - low[0]) * (high[1] - low[1]) * (high[2] - low[2]);
}

double tetrahedra_volume(const tessiva_mesh_t* mesh) {
  int count = 0;
  tessiva_mesh_get_tetrahedron_count(mesh, &count);
  double volume = 0;
  for (int t = 1; t <= count; ++t) {
    int corners[4];
    if (tessiva_mesh_get_tetrahedron_vertices(mesh, t, corners) != TESSIVA_STATUS_OK) continue;
    // The absolute value is taken for each tetrahedron, so differing corner orders can't cancel
    // out. Unreadable ones are skipped.
    volume += std::abs(six_volume(coordinates(mesh, corners[0]), coordinates(mesh, corners[1]),
                                  coordinates(mesh, corners[2]), coordinates(mesh, corners[3]))) /
              6;
  }
  return volume;
}

// Positive when the faces turn counter-clockwise seen from outside, negative when reversed. For a
// closed surface the origin's position doesn't matter, as cones outside the volume cancel.
double enclosed_volume(const tessiva_mesh_t* surface) {
  int vertex_count = 0, triangle_count = 0, quadrangle_count = 0;
  tessiva_mesh_get_vertex_count(surface, &vertex_count);
  tessiva_mesh_get_triangle_count(surface, &triangle_count);
  tessiva_mesh_get_quadrangle_count(surface, &quadrangle_count);
  // One extra slot lets vertex numbers index directly; slot 0 is unused.
  std::vector<Point> points(vertex_count + 1);
  for (int v = 1; v <= vertex_count; ++v) points[v] = coordinates(surface, v);

  // The cones from the origin over each face, split into triangles.
  double volume = 0;
  // A triangle gives one cone; a quadrangle gives two, over corners 0, 1, 2 and 0, 2, 3. For a
  // unit cube with a corner at the origin, the three far faces add 2 each and the others 0, so the
  // sum is 6 and the volume 1.
  const auto add_fan = [&](const int* corners, int count) {
    for (int k = 1; k + 1 < count; ++k) {
      volume += six_volume({0, 0, 0}, points[corners[0]], points[corners[k]], points[corners[k + 1]]);
    }
  };
  for (int t = 1; t <= triangle_count; ++t) {
    int corners[3];
    if (tessiva_mesh_get_triangle_vertices(surface, t, corners) == TESSIVA_STATUS_OK) add_fan(corners, 3);
  }
  for (int q = 1; q <= quadrangle_count; ++q) {
    int corners[4];
    if (tessiva_mesh_get_quadrangle_vertices(surface, q, corners) == TESSIVA_STATUS_OK) add_fan(corners, 4);
  }
  return volume / 6;
}

// Triangles and quadrangles share one set, so a tag used by both appears once, and the tags come
// out in ascending order.
std::set<int> face_tags(const tessiva_mesh_t* surface) {
  int triangle_count = 0, quadrangle_count = 0;
  tessiva_mesh_get_triangle_count(surface, &triangle_count);
  tessiva_mesh_get_quadrangle_count(surface, &quadrangle_count);
  std::set<int> tags;
  for (int t = 1; t <= triangle_count; ++t) {
    int tag = 0;
    if (tessiva_mesh_get_triangle_tag(surface, t, &tag) == TESSIVA_STATUS_OK) tags.insert(tag);
  }
  for (int q = 1; q <= quadrangle_count; ++q) {
    int tag = 0;
    if (tessiva_mesh_get_quadrangle_tag(surface, q, &tag) == TESSIVA_STATUS_OK) tags.insert(tag);
  }
  return tags;
}
