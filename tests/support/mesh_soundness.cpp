/*
 * Checks a mesh through its public interface: each element by exact orientation signs, then the
 * way elements and listed boundary faces fit together. unsoundness_of counts how many elements use
 * each face, keyed by sorted vertex ids, and judges the faces and finally the open sides from
 * those counts. element_volume is a separate path that sums signed volumes under the faces in
 * floating point. Both walk the elements through the table of element_kinds, whose corner orders
 * they depend on.
 */
#include "support/mesh_soundness.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "predicates/exact_predicates.h"

namespace tfe::test {
namespace {

using Face = std::vector<int>;  // sorted vertex ids
using Side = std::array<int, 2>;

MeshPoint minus(const MeshPoint& a, const MeshPoint& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The determinant of the three vectors, which is six times the signed volume of the tetrahedron
// they span with the origin.
double triple(const MeshPoint& a, const MeshPoint& b, const MeshPoint& c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// Two elements list a shared face from different corners and in opposite directions. Sorting gives
// both the same key.
Face sorted_face(std::span<const int> ids, const std::vector<int>& local) {
  Face face;
  for (const int corner : local) face.push_back(ids[static_cast<std::size_t>(corner)]);
  std::ranges::sort(face);
  return face;
}

// The boundary faces that the mesh lists: its triangles and quadrangles.
std::set<Face> listed_faces(const tessiva_mesh_t* mesh) {
  std::set<Face> listed;
  for_each_listed_face(mesh, [&](std::span<const int> ids) {
    Face face(ids.begin(), ids.end());
    std::ranges::sort(face);
    listed.insert(face);
  });
  return listed;
}

// The triangles of three corners of each listed quadrangle that no element has as a face.
std::set<Face> halves_of_unused_quadrangles(const std::set<Face>& listed, const std::map<Face, int>& uses) {
  std::set<Face> halves;
  for (const Face& face : listed) {
    if (face.size() != 4 || uses.contains(face)) continue;
    // Leaving out each corner in turn covers both diagonals: 1, 2, 3, 4 gives 234, 134, 124 and
    // 123. The input is sorted, so the halves are too and can be compared with the keys of uses.
    for (std::size_t left_out = 0; left_out < 4; ++left_out) {
      Face half;
      for (std::size_t i = 0; i < 4; ++i) {
        if (i != left_out) half.push_back(face[i]);
      }
      halves.insert(half);
    }
  }
  return halves;
}

std::string text_of(const Side& side) { return std::to_string(side[0]) + "-" + std::to_string(side[1]); }

// Each side of the faces that end the mesh must be on an even number of them. The sorted vertices of a quadrangle do
// not give its sides; its corners in order do, through the elements.
std::string open_side(const tessiva_mesh_t* mesh, const std::map<Face, int>& uses) {
  std::map<Side, int> sides;
  const auto add = [&](int p, int q) { ++sides[{std::min(p, q), std::max(p, q)}]; };
  for_each_element(mesh, [&](const ElementKind& kind, std::span<const int> ids) {
    for (const std::vector<int>& local : kind.faces) {
      // at() finds every face, because unsoundness_of has counted all elements before it calls
      // this.
      if (uses.at(sorted_face(ids, local)) != 1) continue;
      for (std::size_t i = 0; i < local.size(); ++i) {
        add(ids[static_cast<std::size_t>(local[i])], ids[static_cast<std::size_t>(local[(i + 1) % local.size()])]);
      }
    }
  });
  for (const auto& [side, count] : sides) {
    // Even, not exactly two: where two parts of the boundary touch along an edge, four faces can
    // meet there.
    if (count % 2 != 0) return "the boundary is open at edge " + text_of(side);
  }
  return {};
}

}  // namespace

// Built on the first call and shared from then on. The order of corners in a face matters:
// open_side takes consecutive corners as sides, and the volume sum needs the outward winding for
// its sign.
const std::array<ElementKind, 4>& element_kinds() {
  static const std::array<ElementKind, 4> table{{
      {"tetrahedron",
       tessiva_mesh_get_tetrahedron_count,
       tessiva_mesh_get_tetrahedron_vertices,
       tessiva_mesh_get_tetrahedron_tag,
       4,
       {{0, 1, 2, 3}},
       {{0, 1, 2, 3}},
       {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}}},
      {"pyramid",
       tessiva_mesh_get_pyramid_count,
       tessiva_mesh_get_pyramid_vertices,
       tessiva_mesh_get_pyramid_tag,
       5,
       {{3, 0, 1, 4}, {0, 1, 2, 4}, {1, 2, 3, 4}, {2, 3, 0, 4}},
       {{0, 1, 2, 4}, {0, 2, 3, 4}},
       {{3, 2, 1, 0}, {0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}},
      {"prism",
       tessiva_mesh_get_prism_count,
       tessiva_mesh_get_prism_vertices,
       tessiva_mesh_get_prism_tag,
       6,
       {{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5}, {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}},
       {{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}},
       {{2, 1, 0}, {3, 4, 5}, {1, 4, 3, 0}, {2, 5, 4, 1}, {0, 3, 5, 2}}},
      {"hexahedron",
       tessiva_mesh_get_hexahedron_count,
       tessiva_mesh_get_hexahedron_vertices,
       tessiva_mesh_get_hexahedron_tag,
       8,
       {{0, 1, 3, 4}, {1, 2, 0, 5}, {2, 3, 1, 6}, {3, 0, 2, 7}, {4, 7, 5, 0}, {5, 4, 6, 1}, {6, 5, 7, 2}, {7, 6, 4, 3}},
       {{0, 1, 3, 4}, {1, 2, 3, 6}, {4, 3, 7, 6}, {4, 5, 1, 6}, {4, 1, 3, 6}},
       {{3, 2, 1, 0}, {1, 5, 4, 0}, {2, 6, 5, 1}, {3, 7, 6, 2}, {0, 4, 7, 3}, {5, 6, 7, 4}}},
  }};
  return table;
}

std::array<int, 4> element_counts(const tessiva_mesh_t* mesh) {
  std::array<int, 4> counts{};
  for (std::size_t k = 0; k < element_kinds().size(); ++k) element_kinds()[k].count(mesh, &counts[k]);
  return counts;
}

std::vector<MeshPoint> mesh_points(const tessiva_mesh_t* mesh) {
  int count = 0;
  tessiva_mesh_get_vertex_count(mesh, &count);
  // One entry more than there are vertices, since ids start at 1. A mesh without vertices gives a
  // single entry.
  std::vector<MeshPoint> points(static_cast<std::size_t>(std::max(count, 0)) + 1);
  for (int v = 1; v <= count; ++v)
    tessiva_mesh_get_vertex_coordinates(mesh, v, points[static_cast<std::size_t>(v)].data());
  return points;
}

// The corner tetrahedra are tested before the pieces, so a fault at a corner is the one reported
// when both fail.
std::string element_fault(const ElementKind& kind, std::span<const MeshPoint> corners) {
  const auto positive = [&](const std::array<int, 4>& t) {
    const auto at = [&](std::size_t k) -> const MeshPoint& { return corners[static_cast<std::size_t>(t[k])]; };
    return tessiva::predicates::orientation_sign(at(0), at(1), at(2), at(3)) > 0;
  };
  if (!std::ranges::all_of(kind.corner_tetrahedra, positive)) {
    return std::string("a ") + kind.name + " is not positive at a corner";
  }
  if (!std::ranges::all_of(kind.pieces, positive)) return std::string("a ") + kind.name + " has a piece of no volume";
  return {};
}

std::string unsoundness_of(const tessiva_mesh_t* mesh, QuadrangleSplits splits) {
  const std::vector<MeshPoint> points = mesh_points(mesh);
  // Finite coordinates come first, because element_fault requires them.
  for (std::size_t v = 1; v < points.size(); ++v) {
    if (!std::ranges::all_of(points[v], [](double x) { return std::isfinite(x); })) {
      return "vertex " + std::to_string(v) + " is not finite";
    }
  }
  std::map<Face, int> uses;
  int elements = 0;
  std::string fault;
  for_each_element(mesh, [&](const ElementKind& kind, std::span<const int> ids) {
    ++elements;
    // The walk cannot be stopped from here, so after the first fault the remaining elements are
    // only counted.
    if (!fault.empty()) return;
    std::array<MeshPoint, 8> corners{};
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // Entry 0 of points is a placeholder, so id 0 is rejected like any id past the end. This
      // must precede the lookup below.
      if (ids[i] < 1 || ids[i] >= static_cast<int>(points.size())) {
        fault = std::string("a ") + kind.name + " names no vertex";
        return;
      }
      corners[i] = points[static_cast<std::size_t>(ids[i])];
    }
    fault = element_fault(kind, std::span<const MeshPoint>(corners.data(), ids.size()));
    if (!fault.empty()) return;
    for (const std::vector<int>& local : kind.faces) ++uses[sorted_face(ids, local)];
  });
  if (!fault.empty()) return fault;
  if (elements == 0) return "no elements";

  const std::set<Face> listed = listed_faces(mesh);
  const std::set<Face> halves =
      splits == QuadrangleSplits::Allowed ? halves_of_unused_quadrangles(listed, uses) : std::set<Face>{};
  for (const auto& [face, count] : uses) {
    if (count > 2) return "a face is shared by " + std::to_string(count) + " elements";
    // Only quadrangles are refused here; a listed triangle may lie between two elements.
    if (count == 2 && face.size() == 4 && listed.contains(face)) return "a boundary quadrangle is inside";
    // A face used once ends the mesh, so the boundary must list it or, where splits are allowed,
    // hold it as half of a quadrangle.
    if (count == 1 && !listed.contains(face) && !halves.contains(face)) {
      return "a face of " + std::to_string(face.size()) + " vertices ends the mesh unlisted";
    }
  }
  // Comes last, as it needs the complete counts and takes each face used once as boundary.
  return open_side(mesh, uses);
}

// Fans the ring into triangles from its smallest id and keeps the winding. Ring 7, 3, 9, 5 starts
// at 3 and gives 3, 9, 5 and 3, 5, 7. A neighbour that lists the ring backwards gets the same
// triangles reversed, so the two contributions cancel.
double six_volume_under(const std::vector<MeshPoint>& points, std::span<const int> ring, const MeshPoint& origin) {
  const auto first = std::ranges::min_element(ring);
  const auto start = static_cast<std::size_t>(first - ring.begin());
  const auto at = [&](std::size_t k) {
    return minus(points[static_cast<std::size_t>(ring[(start + k) % ring.size()])], origin);
  };
  double six = 0;
  for (std::size_t k = 1; k + 1 < ring.size(); ++k) six += triple(at(0), at(k), at(k + 1));
  return six;
}

// With outward faces the sum is positive for a sound element. The tetrahedron of the origin and
// the three unit points gives 1, six times its volume of 1/6.
double six_volume_of(const ElementKind& kind, std::span<const int> ids, const std::vector<MeshPoint>& points,
                     const MeshPoint& origin) {
  double six = 0;
  for (const std::vector<int>& local : kind.faces) {
    std::array<int, 4> ring{};
    for (std::size_t i = 0; i < local.size(); ++i) ring[i] = ids[static_cast<std::size_t>(local[i])];
    six += six_volume_under(points, std::span<const int>(ring.data(), local.size()), origin);
  }
  return six;
}

double element_volume(const tessiva_mesh_t* mesh) {
  const std::vector<MeshPoint> points = mesh_points(mesh);
  // Without vertices there is no points[1] to measure from.
  if (points.size() < 2) return 0;
  double six = 0;
  for_each_element(mesh, [&](const ElementKind& kind, std::span<const int> ids) {
    // One origin serves all elements, so that inner faces cancel. A vertex of the mesh keeps the
    // differences small when the mesh lies far from zero, which limits rounding.
    six += six_volume_of(kind, ids, points, points[1]);
  });
  return six / 6;
}

}  // namespace tfe::test
