#include "support/hybrid_validity.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "kernel/geometry/predicates.h"

namespace tfe::test {
namespace {

using Face = std::vector<int>;

struct Kind {
  int (*count)(const tessiva_mesh_t*, int*);
  int (*vertices)(const tessiva_mesh_t*, int, int*);
  int corners;
  std::vector<std::array<int, 4>> splits;  // tetrahedra whose volumes make the element's
  std::vector<Face> faces;
};

const std::array<Kind, 4>& kinds() {
  static const std::array<Kind, 4> table{{
      {tessiva_mesh_get_tetrahedron_count,
       tessiva_mesh_get_tetrahedron_vertices,
       4,
       {{0, 1, 2, 3}},
       {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}}},
      {tessiva_mesh_get_pyramid_count,
       tessiva_mesh_get_pyramid_vertices,
       5,
       {{0, 1, 2, 4}, {0, 2, 3, 4}},
       {{0, 1, 2, 3}, {4, 1, 0}, {4, 2, 1}, {4, 3, 2}, {4, 0, 3}}},
      {tessiva_mesh_get_prism_count,
       tessiva_mesh_get_prism_vertices,
       6,
       {{0, 1, 2, 3}, {1, 2, 3, 4}, {2, 3, 4, 5}},
       {{0, 1, 2}, {5, 4, 3}, {0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}}},
      {tessiva_mesh_get_hexahedron_count,
       tessiva_mesh_get_hexahedron_vertices,
       8,
       {{0, 1, 3, 4}, {1, 2, 3, 6}, {4, 3, 7, 6}, {4, 5, 1, 6}, {4, 1, 3, 6}},
       {{0, 1, 2, 3}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}, {4, 7, 6, 5}}},
  }};
  return table;
}

Vec3 point(const tessiva_mesh_t* mesh, int v) {
  std::array<double, 3> xyz{};
  tessiva_mesh_get_vertex_coordinates(mesh, v, xyz.data());
  return to_vec3(xyz.data());
}

}  // namespace

std::array<int, 4> hybrid_counts(const tessiva_mesh_t* mesh) {
  std::array<int, 4> counts{};
  for (std::size_t k = 0; k < kinds().size(); ++k) kinds()[k].count(mesh, &counts[k]);
  return counts;
}

testing::AssertionResult is_valid_hybrid(const tessiva_mesh_t* mesh, double volume, double tolerance) {
  std::map<Face, int> faces;  // by sorted vertex set
  double total = 0;
  for (const Kind& kind : kinds()) {
    int count = 0;
    kind.count(mesh, &count);
    for (int e = 1; e <= count; ++e) {
      std::array<int, 8> v{};
      kind.vertices(mesh, e, v.data());
      for (const auto& [a, b, c, d] : kind.splits) {
        const double six =
            tfe_geom_orient3d(point(mesh, v[a]), point(mesh, v[b]), point(mesh, v[c]), point(mesh, v[d]));
        if (!(six > 0)) return testing::AssertionFailure() << "an element of " << kind.corners << " has no volume";
        total += six / 6;
      }
      for (const Face& local : kind.faces) {
        Face face;
        for (const int corner : local) face.push_back(v[corner]);
        std::ranges::sort(face);
        ++faces[face];
      }
    }
  }
  for (const auto& [face, uses] : faces) {
    if (uses > 2) return testing::AssertionFailure() << "a face is shared by " << uses << " elements";
  }
  // A quadrangle against two triangles leaves all three used once: only the boundary may hold faces used once.
  std::map<Face, int> boundary;
  int quadrangles = 0;
  tessiva_mesh_get_quadrangle_count(mesh, &quadrangles);
  for (int q = 1; q <= quadrangles; ++q) {
    Face face(4);
    tessiva_mesh_get_quadrangle_vertices(mesh, q, face.data());
    std::ranges::sort(face);
    if (faces.contains(face) && faces[face] != 1)
      return testing::AssertionFailure() << "a boundary quadrangle is inside";
    boundary[face] = 1;
  }
  int triangles = 0;
  tessiva_mesh_get_triangle_count(mesh, &triangles);
  for (int f = 1; f <= triangles; ++f) {
    Face face(3);
    tessiva_mesh_get_triangle_vertices(mesh, f, face.data());
    std::ranges::sort(face);
    boundary[face] = 1;
  }
  for (const auto& [face, uses] : faces) {
    if (uses == 1 && !boundary.contains(face)) {
      return testing::AssertionFailure() << "an inner face of " << face.size() << " vertices has one element";
    }
  }
  if (std::abs(total - volume) > tolerance * std::max(1.0, std::abs(volume))) {
    return testing::AssertionFailure() << "the elements fill " << total << " of " << volume;
  }
  return testing::AssertionSuccess();
}

}  // namespace tfe::test
