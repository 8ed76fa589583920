/*
 * Spreads the sizes of the input points over a regular grid and reads a size or a metric back at
 * the centre of a cell. The grid is reset over a box, then takes the points one by one, and is
 * queried last. A cell remembers one point, with the squared distance that settles later contests
 * and drives the growth of the size. The reset fills either the sizes or the metrics, and that
 * choice steers how points are stored.
 */
#include "insertion/armor_grid.h"

#include "kernel/geometry/metric.h"
#include "sizing/edge_length.h"

namespace tfe {

int tfe_armor_grid_t::reset(const Box& box, int resolution, bool anisotropic) {
  const Vec3 extent = box.extent();
  const double step = (max_component(extent) > 0 ? max_component(extent) : 1.0) / resolution;
  origin_ = box.min;
  for (int axis = 0; axis < 3; ++axis) {
    // An extent of 10 x 5 x 1 at resolution 20 has a step of 0.5 and gets 20 x 10 x 2 cells; a
    // flat axis gets one cell of size 0.
    counts_[axis] = static_cast<int>(std::clamp<double>(std::ceil(extent[axis] / step), 1, resolution));
    cell_size_[axis] = extent[axis] / counts_[axis];
  }

  const int cells = counts_[0] * counts_[1] * counts_[2];
  TFE_TRY(sizes_.assign(anisotropic ? 0 : cells, 0.0));
  TFE_TRY(metrics_.assign(anisotropic ? cells : 0, {}));
  return squared_distances_.assign(cells, kInfinity);
}

void tfe_armor_grid_t::add_point(const Vec3& point, std::span<const double> values) {
  Index low{};
  Index high{};
  for (int axis = 0; axis < 3; ++axis) {
    const int last = counts_[axis] - 1;
    // A single layer needs no position, which also avoids dividing by the zero size of a flat
    // axis.
    const double position = last > 0 ? (point[axis] - origin_[axis]) * (1 / cell_size_[axis]) : 0;
    // Clamping before the cast keeps points outside the box in the border cells and the conversion
    // within range.
    const int index = position > 0 ? static_cast<int>(std::min<double>(position, last)) : 0;
    low[axis] = std::max(index - 1, 0);
    high[axis] = std::min(index + 1, last);
  }

  for (int i = low[0]; i <= high[0]; ++i) {
    for (int j = low[1]; j <= high[1]; ++j) {
      for (int k = low[2]; k <= high[2]; ++k) {
        const int cell = cell_at({i, j, k});
        const double squared = squared_distance(point, centre({i, j, k}));
        // On a tie the earlier point stays.
        if (!(squared < squared_distances_[cell])) continue;
        squared_distances_[cell] = squared;
        if (metrics_.empty()) {
          sizes_[cell] = values[0];
        } else {
          metrics_[cell] = {.point = point, .tensor = to_tensor(values)};
        }
      }
    }
  }
}

Vec3 tfe_armor_grid_t::centre(const Index& at) const {
  return origin_ + Vec3{(at[0] + 0.5) * cell_size_.x, (at[1] + 0.5) * cell_size_.y, (at[2] + 0.5) * cell_size_.z};
}

Vec3 tfe_armor_grid_t::centre(int cell) const {
  // With counts 4 x 3 x 2, cell 17 has row 8 and lies at (2, 2, 1).
  const int row = cell / counts_[2];
  return centre({row / counts_[1], row % counts_[1], cell % counts_[2]});
}

double tfe_armor_grid_t::size_at_centre(const tfe_mesh_t& mesh, int cell) const {
  if (!(sizes_[cell] > 0)) return 0;
  const MeshParameters& params = mesh.params;
  // A size of 0.1 at distance 0.2 with a log gradation of 0.2 grows to 0.14.
  double size = sizes_[cell] + std::sqrt(squared_distances_[cell]) * params.log_gradation;
  if (params.max_size > 0) size = std::min(size, params.max_size);
  // Applied last, so the minimum wins over a smaller maximum.
  if (params.min_size > 0) size = std::max(size, params.min_size);
  return size;
}

Tensor tfe_armor_grid_t::metric_at_centre(const tfe_mesh_t& mesh, int cell) const {
  const PointMetric& nearest = metrics_[cell];
  if (tfe_metric_is_null(nearest.tensor)) {
    // A flat side borrows the longest one, so that its weight stays finite.
    const auto weight = [&](double side) { return 1 / square(side > 0 ? side : max_component(cell_size_)); };
    return {weight(cell_size_.x), 0, weight(cell_size_.y), 0, 0, weight(cell_size_.z)};
  }
  tfe_metric_t metric;
  tfe_metric_set_tensor(metric, nearest.tensor);
  mesh.metric.propagate(metric, centre(cell) - nearest.point, std::sqrt(squared_distances_[cell]),
                        mesh.params.log_gradation, metric);
  return tfe_metric_get_tensor(metric);
}

}  // namespace tfe
