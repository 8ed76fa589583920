// Every volume element is a cube with some corners merged, which gives its linear shape functions L. Its quadratic
// ones are the products of two of these, so the curved element is
//
//   x = sum of L[i] corner[i]  +  sum of L[first of k] L[opposite of k] bulge[k]  over the supports k.
#include "jacobian.h"

#include <algorithm>

namespace tessiva {
namespace {

using Cube = std::array<int, kMaxCorners>;

constexpr std::array<std::array<bool, 3>, kMaxCorners> kCubeCorners{
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};

// The corner of the element at each corner of the cube, in the order of kVolumeKinds.
constexpr std::array<Cube, kVolumeKinds.size()> kCollapsedCubes{
    {{0, 1, 2, 2, 3, 3, 3, 3}, {0, 1, 2, 3, 4, 4, 4, 4}, {0, 1, 2, 2, 3, 4, 5, 5}, {0, 1, 2, 3, 4, 5, 6, 7}}};

// Both Jacobians vanish where the cube is collapsed, so the lattice stops just short of it. With these few bits the
// slopes below are exact, and those of merged corners cancel.
constexpr std::array kLattice{0.0, 0.25, 0.5, 0.75, 1 - 0x1p-20};

struct ShapeFunction {
  double value = 0;
  std::array<double, 3> slope{};
};

using ShapeFunctions = std::array<ShapeFunction, kMaxCorners>;
using Bulges = std::array<Point, TESSIVA_MAX_EXTRA_VERTICES>;

ShapeFunctions linear_functions(const Cube& cube, const std::array<double, 3>& at) {
  ShapeFunctions functions{};
  for (int corner = 0; corner < kMaxCorners; ++corner) {
    const std::array<bool, 3>& far = kCubeCorners[corner];
    const auto factor = [&](int axis) { return far[axis] ? at[axis] : 1 - at[axis]; };
    ShapeFunction& function = functions[cube[corner]];
    function.value += factor(0) * factor(1) * factor(2);
    for (int axis = 0; axis < 3; ++axis) {
      function.slope[axis] += (far[axis] ? 1 : -1) * factor((axis + 1) % 3) * factor((axis + 2) % 3);
    }
  }
  return functions;
}

bool contains(const Support& whole, const Support& part) {
  return std::ranges::all_of(part, [&](int corner) { return std::ranges::count(whole, corner) > 0; });
}

// At the node of a support with n corners each of their functions is 1/n and all others are 0. Only that support and
// the ones inside it, which are listed earlier, move the node.
Bulges bulges_for(std::span<const Support> supports, std::span<const Point> offsets) {
  Bulges bulges{};
  for (std::size_t k = 0; k < supports.size(); ++k) {
    bulges[k] = supports[k].size() * supports[k].size() * offsets[k];
    for (std::size_t inner = 0; inner < k; ++inner) {
      if (contains(supports[k], supports[inner])) bulges[k] -= bulges[inner];
    }
  }
  return bulges;
}

double jacobian_ratio(const ShapeFunctions& functions, std::span<const Point> corners,
                      std::span<const Support> supports, const Bulges& bulges) {
  std::array<Point, 3> straight{}, curved{};
  for (int axis = 0; axis < 3; ++axis) {
    for (std::size_t i = 1; i < corners.size(); ++i)
      straight[axis] += functions[i].slope[axis] * (corners[i] - corners[0]);
    curved[axis] = straight[axis];
    for (std::size_t k = 0; k < supports.size(); ++k) {
      const ShapeFunction& a = functions[supports[k].first()];
      const ShapeFunction& b = functions[supports[k].opposite()];
      curved[axis] += (a.slope[axis] * b.value + a.value * b.slope[axis]) * bulges[k];
    }
  }
  return determinant(curved[0], curved[1], curved[2]) / determinant(straight[0], straight[1], straight[2]);
}

}  // namespace

bool jacobian_reaches(Kind kind, std::span<const Point> corners, std::span<const Point> offsets, double threshold) {
  const Cube& cube = kCollapsedCubes[kind - kTetrahedron];
  const std::span<const Support> supports = kShapes[kind].supports;
  const Bulges bulges = bulges_for(supports, offsets);
  for (double u : kLattice) {
    for (double v : kLattice) {
      for (double w : kLattice) {
        const double ratio = jacobian_ratio(linear_functions(cube, {u, v, w}), corners, supports, bulges);
        if (!std::isfinite(ratio) || ratio < threshold) return false;
      }
    }
  }
  return true;
}

}  // namespace tessiva
