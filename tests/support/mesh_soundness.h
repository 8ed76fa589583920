// The exact check of a volume mesh as a host receives it, for the tests, the fuzzing harness and the benchmark alike:
//
//   const std::string fault = unsoundness_of(mesh, QuadrangleSplits::Allowed);
//   EXPECT_TRUE(fault.empty()) << fault;
//
// It reads the mesh through the mesh-data interface alone and needs neither the engine nor a test framework.
#pragma once

#include <tessiva/mesh.h>

#include <array>
#include <span>
#include <string>
#include <tuple>
#include <vector>

namespace tfe::test {

using MeshPoint = std::array<double, 3>;

// One kind of element: its corner tetrahedra, positive for a sound element however its quadrangles are split, the
// tetrahedra that split it into pieces, and its faces, wound out of it. Entries are positions among its corners.
struct ElementKind {
  const char* name;
  int (*count)(const tessiva_mesh_t*, int*);
  int (*vertices)(const tessiva_mesh_t*, int, int*);
  int (*tag)(const tessiva_mesh_t*, int, int*);
  int corners;
  std::vector<std::array<int, 4>> corner_tetrahedra;
  std::vector<std::array<int, 4>> pieces;
  std::vector<std::vector<int>> faces;
};

// Tetrahedra, pyramids, prisms and hexahedra, in that order.
const std::array<ElementKind, 4>& element_kinds();

// The number of elements of each kind, in the order of element_kinds().
std::array<int, 4> element_counts(const tessiva_mesh_t* mesh);

// Entry v is the point of vertex v; entry 0 is unused.
std::vector<MeshPoint> mesh_points(const tessiva_mesh_t* mesh);

// Calls visit(kind, the element's vertex ids) for every element of every kind.
template <typename Visit>
void for_each_element(const tessiva_mesh_t* mesh, Visit visit) {
  for (const ElementKind& kind : element_kinds()) {
    int count = 0;
    kind.count(mesh, &count);
    for (int e = 1; e <= count; ++e) {
      std::array<int, 8> ids{};
      kind.vertices(mesh, e, ids.data());
      visit(kind, std::span<const int>(ids.data(), static_cast<std::size_t>(kind.corners)));
    }
  }
}

// Calls visit(the face's vertex ids) for every boundary triangle, then every boundary quadrangle, that the mesh lists.
template <typename Visit>
void for_each_listed_face(const tessiva_mesh_t* mesh, Visit visit) {
  using Count = int (*)(const tessiva_mesh_t*, int*);
  using Vertices = int (*)(const tessiva_mesh_t*, int, int*);
  const std::array<std::tuple<Count, Vertices, std::size_t>, 2> kinds{{
      {tessiva_mesh_get_triangle_count, tessiva_mesh_get_triangle_vertices, 3},
      {tessiva_mesh_get_quadrangle_count, tessiva_mesh_get_quadrangle_vertices, 4},
  }};
  for (const auto& [count_of, vertices_of, corners] : kinds) {
    int count = 0;
    count_of(mesh, &count);
    for (int f = 1; f <= count; ++f) {
      std::array<int, 4> ids{};
      vertices_of(mesh, f, ids.data());
      visit(std::span<const int>(ids.data(), corners));
    }
  }
}

// What is wrong with one element: a corner tetrahedron or piece that is not positive in exact arithmetic. Empty when it
// is sound. corners[i] is the point of its corner i, and must be finite.
std::string element_fault(const ElementKind& kind, std::span<const MeshPoint> corners);

// Whether a boundary quadrangle that no element has as a face may be met by two triangles, as when a quadrangle that
// no pyramid fits is given up under a warning.
enum class QuadrangleSplits { Allowed, Forbidden };

// The checks of the whole mesh: every vertex finite, every element sound, no face of three or four vertices shared by
// more than two elements, no boundary quadrangle between two elements, every face of one element on a boundary
// triangle or quadrangle (or, where allowed, on half of a boundary quadrangle that no element has as a face), and each
// edge of those faces on an even number of them. Empty when sound, else the first fault found.
std::string unsoundness_of(const tessiva_mesh_t* mesh, QuadrangleSplits splits);

// The volume of the elements, summed over their faces with each quadrangle split at its vertex of the smallest id, so
// that the two elements on a face, and a boundary on it, split it alike.
double element_volume(const tessiva_mesh_t* mesh);

// Six times the volume under a face, seen from the origin, split as element_volume() splits it. Entry v of points is
// the point of vertex v.
double six_volume_under(const std::vector<MeshPoint>& points, std::span<const int> ring, const MeshPoint& origin);

// Six times the volume of one element, summed over its faces as element_volume() sums them.
double six_volume_of(const ElementKind& kind, std::span<const int> ids, const std::vector<MeshPoint>& points,
                     const MeshPoint& origin);

}  // namespace tfe::test
