// The seven kinds of elements of a mesh-data mesh, with their types in the mesh interface.
#pragma once

#include <tessiva/tessiva.h>
#include <vyr/mesh_interface.h>

#include <array>
#include <optional>

namespace tfe::bindings {

struct ElementKind {
  VyrMshElement::Type type;  // the linear one; the quadratic one follows it
  int corners;
  int extra_type;  // that of the quadratic form
  int (*get_count)(const tessiva_mesh_t*, int*);
  int (*set_count)(tessiva_mesh_t*, int);
  int (*get_vertices)(const tessiva_mesh_t*, int, int*);
  int (*set_vertices)(tessiva_mesh_t*, int, const int*);
  int (*get_tag)(const tessiva_mesh_t*, int, int*);
  int (*set_tag)(tessiva_mesh_t*, int, const int*);
  int (*get_extra)(const tessiva_mesh_t*, int, int*, int*);
  int (*set_extra)(tessiva_mesh_t*, int, int, const int*);
};

enum KindPosition : int { kEdges, kTriangles, kQuadrangles, kTetrahedra, kPyramids, kPrisms, kHexahedra, kKindCount };

#define TFE_ELEMENT_KIND(kind, type, corners, extra)                                                           \
  ElementKind {                                                                                                \
    VyrMshElement::type, corners, extra, tessiva_mesh_get_##kind##_count, tessiva_mesh_set_##kind##_count,     \
        tessiva_mesh_get_##kind##_vertices, tessiva_mesh_set_##kind##_vertices, tessiva_mesh_get_##kind##_tag, \
        tessiva_mesh_set_##kind##_tag, tessiva_mesh_get_##kind##_extra_vertices,                               \
        tessiva_mesh_set_##kind##_extra_vertices                                                               \
  }

// In the order of the elements of a view.
inline const std::array<ElementKind, kKindCount> kElementKinds{
    TFE_ELEMENT_KIND(edge, Edge, 2, TESSIVA_EXTRA_EDGE),
    TFE_ELEMENT_KIND(triangle, Triangle, 3, TESSIVA_EXTRA_TRIANGLE),
    TFE_ELEMENT_KIND(quadrangle, Quadrangle, 4, TESSIVA_EXTRA_QUADRANGLE),
    TFE_ELEMENT_KIND(tetrahedron, Tetrahedron, 4, TESSIVA_EXTRA_TETRAHEDRON),
    TFE_ELEMENT_KIND(pyramid, Pyramid, 5, TESSIVA_EXTRA_PYRAMID),
    TFE_ELEMENT_KIND(prism, Prism, 6, TESSIVA_EXTRA_PRISM),
    TFE_ELEMENT_KIND(hexahedron, Hexahedron, 8, TESSIVA_EXTRA_HEXAHEDRON),
};

#undef TFE_ELEMENT_KIND

// The kind of a linear or quadratic type; none for any other.
inline std::optional<KindPosition> kind_of(VyrMshElement::Type type) {
  for (int k = 0; k < kKindCount; ++k) {
    const VyrMshElement::Type linear = kElementKinds[k].type;
    if (type == linear || type == linear + 1) return static_cast<KindPosition>(k);
  }
  return std::nullopt;
}

inline bool is_quadratic(VyrMshElement::Type type) { return (type - VyrMshElement::Edge) % 2 == 1; }

// Extra vertices: their count is the type modulo 1000.
inline int extra_count(int extra_type) { return extra_type % 1000; }

}  // namespace tfe::bindings
