#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// A regular grid in which each cell keeps the size of the nearest input point that fell in it or in a cell beside it.
// Points and sizes are in the mesh's frame; a size is one value, or six in an anisotropic mesh.
struct tfe_armor_grid_t {
 public:
  // Makes the grid empty, with nearly cubic cells and at most `resolution` of them along an axis.
  [[nodiscard]] int reset(const Box& box, int resolution, bool anisotropic);

  void add_point(const Vec3& point, std::span<const double> values);

  // Cells count from 0, with z running fastest.
  int cell_count() const { return squared_distances_.count(); }
  Vec3 centre(int cell) const;

  // The size that the cell's point grows to at the centre; 0 without a point.
  double size_at_centre(const tfe_mesh_t& mesh, int cell) const;

  // The same for a metric; without one, the metric in which the cell is a unit cube.
  Tensor metric_at_centre(const tfe_mesh_t& mesh, int cell) const;

 private:
  using Index = std::array<int, 3>;

  struct PointMetric {
    Vec3 point;
    Tensor tensor{};
  };

  Vec3 centre(const Index& at) const;
  int cell_at(const Index& at) const { return (at[0] * counts_[1] + at[1]) * counts_[2] + at[2]; }

  Vec3 origin_;
  Vec3 cell_size_;  // 0 across a flat box
  Index counts_{};
  List<double> squared_distances_;  // from each centre to its point; infinite without one
  List<double> sizes_;              // isotropic only
  List<PointMetric> metrics_;       // anisotropic only
};

}  // namespace tfe
