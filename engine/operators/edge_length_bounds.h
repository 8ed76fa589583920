#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// The band that an operator is asked to keep edge lengths in. An operator may leave an edge outside it, as long as it
// makes nothing worse than it was.
class EdgeLengthBounds {
 public:
  // A bound counts when it is asked for and the mesh has it.
  EdgeLengthBounds(const tfe_mesh_t& mesh, bool with_min, bool with_max) {
    if (with_min && mesh.params.min_edge_length.squared > 0) squared_min_ = mesh.params.min_edge_length.squared;
    if (with_max && mesh.params.max_edge_length.squared > 0) squared_max_ = mesh.params.max_edge_length.squared;
  }

  bool binds() const { return squared_min_ > 0 || squared_max_ < kInfinity; }

  // How far the squared length of (a, b) lies outside the band; 0 inside it.
  double violation(const Vec3& a, const Vec3& b) const {
    const double squared_length = squared_distance(a, b);
    return std::max({0.0, squared_min_ - squared_length, squared_length - squared_max_});
  }

  // Whether (a, b) is shorter than the lower bound.
  bool too_short(const Vec3& a, const Vec3& b) const { return squared_distance(a, b) < squared_min_; }

  // The largest violation among the edges from p to these vertices.
  double worst_violation(const tfe_mesh_t& mesh, const Vec3& p, std::span<const int> vertices) const {
    double worst = 0;
    if (!binds()) return worst;
    for (const int v : vertices) worst = std::max(worst, violation(p, mesh.point(v)));
    return worst;
  }

 private:
  double squared_min_ = 0;
  double squared_max_ = kInfinity;
};

}  // namespace tfe
