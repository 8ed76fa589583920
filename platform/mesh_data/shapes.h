// The kinds of entities and their local numbering, from 0.
#pragma once

#include <tessiva/mesh.h>

#include <array>
#include <span>

namespace tessiva {

// Compile-time tables that give, for each entity kind, its corner count, the library's type for
// its extra vertices and the corners that each extra vertex lies between. A kind indexes kShapes
// directly, so the enumerators and the table rows must keep the same order. The position of a
// support in its table is the local number of the extra vertex, counted after the corners.
enum Kind { kVertex, kEdge, kTriangle, kQuadrangle, kTetrahedron, kPyramid, kPrism, kHexahedron, kKindCount };

inline constexpr std::array kSurfaceKinds{kEdge, kTriangle, kQuadrangle};
inline constexpr std::array kVolumeKinds{kTetrahedron, kPyramid, kPrism, kHexahedron};
inline constexpr std::array kElementKinds{kEdge, kTriangle, kQuadrangle, kTetrahedron, kPyramid, kPrism, kHexahedron};

inline constexpr int kMaxCorners = 8;

// The corners around an extra vertex: those of an edge, of a quadrangle in turn, or of a whole hexahedron.
class Support {
 public:
  // The argument count becomes the size, so {0, 1} has size 2 and its unused slots stay 0. More
  // than eight corners do not compile.
  template <class... Corner>
  constexpr Support(Corner... corners) : corners_{corners...}, size_(sizeof...(corners)) {}

  constexpr int size() const { return size_; }
  constexpr const int* begin() const { return corners_.data(); }
  constexpr const int* end() const { return corners_.data() + size_; }

  // The two ends of a diagonal.
  constexpr int first() const { return corners_[0]; }
  // Half-way round an edge is index 1 and round a quadrangle index 2. For a hexahedron half-way
  // would be corner 4, which shares an edge with corner 0, so the far corner 6 is taken instead.
  constexpr int opposite() const { return corners_[size_ == kMaxCorners ? 6 : size_ / 2]; }

 private:
  std::array<int, kMaxCorners> corners_;
  int size_;
};

struct Shape {
  int corners = 0;
  int extra_type = TESSIVA_EXTRA_NONE;
  std::span<const Support> supports;  // one for each extra vertex
};

// clang-format off
inline constexpr Support kEdgeSupports[] = {{0, 1}};
inline constexpr Support kTriangleSupports[] = {{0, 1}, {1, 2}, {2, 0}};
inline constexpr Support kQuadrangleSupports[] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 1, 2, 3}};
inline constexpr Support kTetrahedronSupports[] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
inline constexpr Support kPyramidSupports[] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4},
    {0, 1, 2, 3}};
inline constexpr Support kPrismSupports[] = {
    {0, 1}, {1, 2}, {2, 0}, {3, 5}, {5, 4}, {4, 3}, {0, 3}, {1, 4}, {2, 5},
    {0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}};
// Twelve edges, six faces and the body make 19 extra vertices, 27 with the corners.
inline constexpr Support kHexahedronSupports[] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 0}, {7, 6}, {6, 5}, {5, 4}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
    {0, 1, 2, 3}, {1, 5, 6, 2}, {2, 6, 7, 3}, {0, 3, 7, 4}, {4, 5, 1, 0}, {5, 4, 7, 6},
    {0, 1, 2, 3, 4, 5, 6, 7}};
// clang-format on

inline constexpr std::array<Shape, kKindCount> kShapes{{
    {},
    {2, TESSIVA_EXTRA_EDGE, kEdgeSupports},
    {3, TESSIVA_EXTRA_TRIANGLE, kTriangleSupports},
    {4, TESSIVA_EXTRA_QUADRANGLE, kQuadrangleSupports},
    {4, TESSIVA_EXTRA_TETRAHEDRON, kTetrahedronSupports},
    {5, TESSIVA_EXTRA_PYRAMID, kPyramidSupports},
    {6, TESSIVA_EXTRA_PRISM, kPrismSupports},
    {8, TESSIVA_EXTRA_HEXAHEDRON, kHexahedronSupports},
}};

}  // namespace tessiva
