// A context that must leave no block behind, and short ways to build and read meshes on it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tessiva/tessiva.h>

#include <array>
#include <vector>

#include "support/failing_allocator.h"

namespace tessiva::test {

using Xyz = std::array<double, 3>;
using Ids = std::vector<int>;

// One row of C functions per element type, so that a test can loop over the types instead of
// repeating itself. Elements are numbered from 1, and the functions return 0 on success.
struct ElementKind {
  const char* name;
  int corners;
  // The last three digits are the number of extra vertices: 4006 stands for 6 nodes on a
  // tetrahedron. A type of 0 means that an element has none.
  int extra_type;
  int (*set_count)(tessiva_mesh_t*, int);
  int (*get_count)(const tessiva_mesh_t*, int*);
  int (*set_vertices)(tessiva_mesh_t*, int, const int*);
  int (*get_vertices)(const tessiva_mesh_t*, int, int*);
  int (*set_tag)(tessiva_mesh_t*, int, const int*);
  int (*get_tag)(const tessiva_mesh_t*, int, int*);
  int (*set_required)(tessiva_mesh_t*, int, const int*);
  int (*get_required)(const tessiva_mesh_t*, int, int*);
  int (*set_extras)(tessiva_mesh_t*, int, int, const int*);
  int (*get_extras)(const tessiva_mesh_t*, int, int*, int*);
};

// clang-format off
#define ELEMENT_KIND(kind, corners, extra_type)                                                   \
  ElementKind{#kind, corners, extra_type,                                                         \
      tessiva_mesh_set_##kind##_count,             tessiva_mesh_get_##kind##_count,               \
      tessiva_mesh_set_##kind##_vertices,          tessiva_mesh_get_##kind##_vertices,            \
      tessiva_mesh_set_##kind##_tag,               tessiva_mesh_get_##kind##_tag,                 \
      tessiva_mesh_set_##kind##_required_property, tessiva_mesh_get_##kind##_required_property,   \
      tessiva_mesh_set_##kind##_extra_vertices,    tessiva_mesh_get_##kind##_extra_vertices}
// clang-format on
inline constexpr auto kEdges = ELEMENT_KIND(edge, 2, 1001);
inline constexpr auto kTriangles = ELEMENT_KIND(triangle, 3, 2003);
inline constexpr auto kQuadrangles = ELEMENT_KIND(quadrangle, 4, 3005);
inline constexpr auto kTetrahedra = ELEMENT_KIND(tetrahedron, 4, 4006);
inline constexpr auto kPyramids = ELEMENT_KIND(pyramid, 5, 7009);
inline constexpr auto kPrisms = ELEMENT_KIND(prism, 6, 6012);
inline constexpr auto kHexahedra = ELEMENT_KIND(hexahedron, 8, 5019);
#undef ELEMENT_KIND

inline const std::vector<Xyz> kUnitTetrahedron{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The result of a getter that must succeed.
template <class T = int, class Getter, class... Arguments>
T read(Getter getter, Arguments... arguments) {
  // The getter writes through its last argument. The value starts as zero or null, so a failed
  // call is recorded and the test goes on with a defined value. Results other than int need T
  // spelled out.
  T value{};
  EXPECT_EQ(getter(arguments..., &value), 0);
  return value;
}

inline Xyz position(const tessiva_mesh_t* mesh, int vertex) {
  Xyz point{};
  EXPECT_EQ(tessiva_mesh_get_vertex_coordinates(mesh, vertex, point.data()), 0);
  return point;
}

inline Ids corners(const tessiva_mesh_t* mesh, const ElementKind& kind, int index) {
  // Filled with -1 because 0 is what an unset corner reads as; a getter that wrote nothing would
  // otherwise go unnoticed.
  Ids ids(kind.corners, -1);
  EXPECT_EQ(kind.get_vertices(mesh, index, ids.data()), 0);
  return ids;
}

inline Ids extras(const tessiva_mesh_t* mesh, const ElementKind& kind, int index) {
  // The number of nodes is known only once the type is read, so the buffer has room for the
  // largest element and is cut afterwards: 7009 leaves 9 entries, 0 leaves none.
  Ids ids(TESSIVA_MAX_EXTRA_VERTICES);
  int type = -1;
  EXPECT_EQ(kind.get_extras(mesh, index, &type, ids.data()), 0);
  EXPECT_THAT(type, testing::AnyOf(0, kind.extra_type));
  ids.resize(type % 1000);
  return ids;
}

inline void add_element(tessiva_mesh_t* mesh, const ElementKind& kind, const Ids& vertices, const Ids& nodes = {}) {
  // Raises the count by one and fills the new last element. The vertex numbers may exceed the
  // vertex count; several tests build broken meshes that way.
  const int index = read(kind.get_count, mesh) + 1;
  EXPECT_EQ(kind.set_count(mesh, index), 0);
  EXPECT_EQ(kind.set_vertices(mesh, index, vertices.data()), 0);
  EXPECT_EQ(kind.set_extras(mesh, index, nodes.empty() ? 0 : kind.extra_type, nodes.data()), 0);
}

class MeshDataTest : public testing::Test {
 protected:
  // Tests keep plain mesh pointers and rarely delete them. Deleting the context must release
  // whatever was made on it, or the count of live blocks differs.
  ~MeshDataTest() override {
    tessiva_context_delete(context_);
    EXPECT_EQ(tfe::test::live_allocations(), blocks_before_);
  }

  tessiva_mesh_t* mesh_of(const std::vector<Xyz>& points) {
    tessiva_mesh_t* mesh = tessiva_mesh_new_in_memory(context_);
    EXPECT_EQ(tessiva_mesh_set_vertex_count(mesh, static_cast<int>(points.size())), 0);
    // The increment comes before the call because vertices are numbered from 1.
    for (int vertex = 0; const Xyz& point : points) tessiva_mesh_set_vertex_coordinates(mesh, ++vertex, point.data());
    return mesh;
  }

  // Must stay above context_: members are initialised in the order of declaration, and the count
  // has to be taken before the context allocates.
  const std::int64_t blocks_before_ = tfe::test::live_allocations();
  tessiva_context_t* context_ = tessiva_context_new();
};

}  // namespace tessiva::test
