#include "parallel/result_check.h"

#include "kernel/containers/tuple_map.h"
#include "kernel/geometry/exact_orientation.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/local_numbering.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/surface_complexes.h"
#include "session/messages.h"

namespace tfe {
namespace {

// A power of two that brings the mesh to about unit size: it rounds nothing, and keeps volumes within range.
double unit_scale(const tfe_mesh_t& mesh) {
  constexpr int kMaxExponent = 1000;
  Box box;
  for (const int v : LiveIds(mesh.vertices)) box.include(mesh.point(v));
  return std::ldexp(1.0, -std::clamp(std::ilogb(max_component(box.extent())), -kMaxExponent, kMaxExponent));
}

// What a leaf can fail by, each with its own message.
enum LeafFault { kFlatTetrahedron = 2, kInvertedElement, kNonconformingQuadrangle };

// The tetrahedron at each corner of an element, made of the corner and its three neighbours: positive, each of them,
// in a valid element. By complex type, in the store's vertex order.
using CornerTetras = std::span<const std::array<int, 4>>;
constexpr std::array<std::array<int, 4>, 4> kPyramidCorners{{{0, 1, 3, 4}, {1, 2, 0, 4}, {2, 3, 1, 4}, {3, 0, 2, 4}}};
constexpr std::array<std::array<int, 4>, 6> kPrismCorners{
    {{0, 1, 2, 3}, {1, 2, 0, 4}, {2, 0, 1, 5}, {3, 5, 4, 0}, {4, 3, 5, 1}, {5, 4, 3, 2}}};
constexpr std::array<std::array<int, 4>, 8> kHexaCorners{
    {{0, 1, 3, 4}, {1, 2, 0, 5}, {2, 3, 1, 6}, {3, 0, 2, 7}, {4, 7, 5, 0}, {5, 4, 6, 1}, {6, 5, 7, 2}, {7, 6, 4, 3}}};

CornerTetras corners_of(ComplexType type) {
  switch (type) {
    case ComplexType::Pyramid:
      return kPyramidCorners;
    case ComplexType::Prism:
      return kPrismCorners;
    case ComplexType::Hexahedron:
      return kHexaCorners;
    case ComplexType::Tetrahedron:
    case ComplexType::Polyhedron:
      break;
  }
  return {};
}

bool is_output_element(const tfe_mesh_t& mesh, int c) {
  return !tfe_complex_is_deleted(mesh, c) && tfe_complex_first_tetra(mesh, c) != 0;
}

bool same_vertices(std::span<const int> a, std::span<const int> b) {
  return a.size() == b.size() && std::ranges::all_of(a, [&](int v) { return std::ranges::find(b, v) != b.end(); });
}

bool has_face(const tfe_mesh_t& mesh, int c, std::span<const int> vertices) {
  for (int f = 0; f < tfe_complex_face_count(mesh, c); ++f) {
    if (same_vertices(tfe_complex_face_vertices(mesh, c, f).vertices(), vertices)) return true;
  }
  return false;
}

// A triangle that lies in a quadrangle, of an element or of the boundary, and the elements on its sides.
struct QuadrangleTriangle {
  std::array<int, 4> quadrangle{};
  std::array<int, 2> owners{};
  int sides = 0;
};
using QuadrangleTriangles = TupleMap<tfe_tripleset_t, QuadrangleTriangle>;

int add_triangle(QuadrangleTriangles& triangles, const Triangle& triangle, std::span<const int> quadrangle) {
  int entry = 0;
  TFE_TRY(triangles.insert(triangle, entry));
  std::ranges::copy(quadrangle, triangles.value(entry).quadrangle.begin());
  return kOk;
}

// The triangles of the quadrangles of the elements and of the boundary. The neighbours of the tetrahedra may be gone
// by now, so the sides are found by their vertices.
int collect_quadrangle_triangles(const tfe_mesh_t& mesh, QuadrangleTriangles& triangles) {
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (!is_output_element(mesh, c)) continue;
    for (const int t : tfe_complex_tetras(mesh, c)) {
      for (int k = 0; k < 4; ++k) {
        const Triangle triangle = outward_face(mesh.tetras.vertices[t], k);
        for (int f = 0; f < tfe_complex_face_count(mesh, c); ++f) {
          const ComplexFace face = tfe_complex_face_vertices(mesh, c, f);
          if (face.count != 4 || !std::ranges::all_of(triangle, [&](int v) { return holds(face.ids, v); })) continue;
          TFE_TRY(add_triangle(triangles, triangle, face.vertices()));
        }
      }
    }
  }
  if (!tfe_surface_complex_store_exists(mesh)) return kOk;
  for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
    if (tfe_surface_complex_is_deleted(mesh, s) ||
        tfe_surface_complex_kind(mesh, s) != SurfaceComplexKind::Quadrangle) {
      continue;
    }
    for (const int f : tfe_surface_complex_get_triangles(mesh, s)) {
      TFE_TRY(add_triangle(triangles, mesh.triangles.vertices[f], tfe_surface_complex_get_vertices(mesh, s)));
    }
  }
  return kOk;
}

// Every quadrangle meets, on each side that holds tetrahedra, one element that has it as a face: across its
// triangles stand the same element, or two elements that share it. A side in another leaf is not seen here.
int quadrangles_meet(const tfe_mesh_t& mesh, bool& meet) {
  meet = true;
  QuadrangleTriangles triangles;
  TFE_TRY(collect_quadrangle_triangles(mesh, triangles));
  if (triangles.empty()) return kOk;
  for (const int t : LiveIds(mesh.tetras)) {
    if (mesh.tetras.is_excluded(t)) continue;
    for (int k = 0; k < 4; ++k) {
      QuadrangleTriangle* found = triangles.find(outward_face(mesh.tetras.vertices[t], k));
      if (found == nullptr || found->sides == 2) continue;
      found->owners[found->sides++] = tfe_complex_of_tetra(mesh, t);
    }
  }
  for (int entry = 1; entry <= triangles.count(); ++entry) {
    const QuadrangleTriangle& triangle = triangles.value(entry);
    for (int side = 0; side < triangle.sides; ++side) {
      const int owner = triangle.owners[side];
      if (owner == 0 || !has_face(mesh, owner, triangle.quadrangle)) {
        meet = false;
        return kOk;
      }
    }
  }
  return kOk;
}

// The hybrid elements: every corner positive in exact arithmetic, and, where the run enforces it, their quadrangles and
// those of the boundary met face to face.
int check_elements(const tfe_mesh_t& mesh, double scale) {
  if (!tfe_complex_store_exists(mesh)) return kOk;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (!is_output_element(mesh, c)) continue;
    const std::span<const int> vertices = tfe_complex_vertices(mesh, c);
    for (const auto& [a, b, d, e] : corners_of(tfe_complex_type(mesh, c))) {
      const auto at = [&](int corner) { return scale * mesh.point(vertices[corner]); };
      if (tfe_geom_exact_orientation_sign(at(a), at(b), at(d), at(e)) <= 0) return kInvertedElement;
    }
  }
  if (!mesh.params.complex_enforce_face_conformity) return kOk;
  bool meet = true;
  TFE_TRY(quadrangles_meet(mesh, meet));
  return meet ? kOk : kNonconformingQuadrangle;
}

// Only a leaf whose tetrahedra are all positive, and whose hybrid elements are sound, passes.
int check_leaf(const tfe_mesh_t& mesh) {
  const double scale = unit_scale(mesh);
  for (const int t : LiveIds(mesh.tetras)) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, t));
    const auto at = [&](int corner) { return scale * mesh.point(mesh.tetras.vertices[t][corner]); };
    if (!mesh.tetras.is_excluded(t) && tfe_geom_exact_orientation_sign(at(0), at(1), at(2), at(3)) <= 0) {
      return kFlatTetrahedron;
    }
  }
  return check_elements(mesh, scale);
}

constexpr std::array<const char*, 3> kFaultTexts{
    "A tetrahedron is flat: the input has details below the precision of its coordinates\n",
    "A pyramid, prism or hexahedron has a flat or inverted corner\n",
    "A quadrangle does not meet the element beside it face to face: compute with complex_enforce_face_conformity set "
    "to no to accept it\n"};

}  // namespace

int tfe_parallel_check_orientation(Session& session, Leaves leaves, tfe_pool_t& pool) {
  const int status = pool.visit_each(leaves, [](tfe_subdomain_t& leaf, int) { return check_leaf(*leaf.mesh); });
  if (status >= kFlatTetrahedron && status <= kNonconformingQuadrangle) {
    tfe_session_send_message(session, -kMessageError, kFaultTexts[status - kFlatTetrahedron]);
    return kFailure;
  }
  return status;
}

}  // namespace tfe
