#pragma once

#include "kernel/geometry/vec3.h"

namespace tfe {

// An axis-aligned box. It starts empty and grows around the points it is given.
struct Box {
  Vec3 min{kInfinity, kInfinity, kInfinity};
  Vec3 max{-kInfinity, -kInfinity, -kInfinity};

  constexpr void include(const Vec3& p) {
    min = min_per_axis(min, p);
    max = max_per_axis(max, p);
  }

  constexpr Vec3 extent() const { return max - min; }

  // The box with every side moved outwards by the margin of its axis.
  constexpr Box grown(const Vec3& margin) const { return {min - margin, max + margin}; }

  // The sides belong to the box.
  constexpr bool contains(const Vec3& p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
  }
};

// The widest gap between two boxes along an axis; negative when they overlap.
constexpr double gap_between(const Box& a, const Box& b) {
  return max_component(max_per_axis(a.min - b.max, b.min - a.max));
}

template <typename... Points>
constexpr Box box_around(const Points&... points) {
  Box box;
  (box.include(points), ...);
  return box;
}

}  // namespace tfe
