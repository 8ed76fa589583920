#include "graded_size.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessiva::skinloom {
namespace {

// About this many sources share a cell.
constexpr double kSourcesPerCell = 16.0;
// Sources spread over less than this fraction of their span along an axis lie flat across it.
constexpr double kFlat = 1e-3;
// The grid has at most this many cells along an axis.
constexpr int kMaxCellsPerAxis = 256;

}  // namespace

void GradedSizes::assign(std::vector<Source> sources, double gradation) {
  sources_.clear();
  starts_.clear();
  smallest_.clear();
  slope_ = gradation > 1.0 ? gradation - 1.0 : 0.0;
  if (slope_ == 0.0 || sources.empty()) return;

  Point low = sources[0].at, high = sources[0].at;
  for (const Source& s : sources) {
    low = {std::min(low.x, s.at.x), std::min(low.y, s.at.y), std::min(low.z, s.at.z)};
    high = {std::max(high.x, s.at.x), std::max(high.y, s.at.y), std::max(high.z, s.at.z)};
  }
  const Point extent = high - low;
  const double span = std::max({extent.x, extent.y, extent.z});
  // Cells of equal side, about as many as the sources call for, over the axes along which the sources spread.
  double measure = 1.0;
  int axes = 0;
  for (const double side : {extent.x, extent.y, extent.z})
    if (side > kFlat * span) measure *= side, ++axes;
  const double cells = static_cast<double>(sources.size()) / kSourcesPerCell;
  cell_ = axes == 0 || cells <= 1.0 ? std::max(span, 1.0) : std::pow(measure / cells, 1.0 / axes);
  cell_ = std::max(cell_, span / kMaxCellsPerAxis);
  low_ = low;
  const double sides[3] = {extent.x, extent.y, extent.z};
  for (int axis = 0; axis < 3; ++axis)
    cells_[axis] = std::clamp(static_cast<int>(sides[axis] / cell_) + 1, 1, kMaxCellsPerAxis + 1);

  const std::size_t count = static_cast<std::size_t>(cells_[0]) * cells_[1] * cells_[2];
  std::vector<std::size_t> of(sources.size());
  starts_.assign(count + 1, 0);
  smallest_.assign(count, std::numeric_limits<double>::infinity());
  for (std::size_t k = 0; k < sources.size(); ++k) {
    const Cell c = cell_of(sources[k].at);
    of[k] = index(c.x, c.y, c.z);
    ++starts_[of[k] + 1];
    smallest_[of[k]] = std::min(smallest_[of[k]], sources[k].size);
  }
  for (std::size_t k = 0; k < count; ++k) starts_[k + 1] += starts_[k];
  smallest_overall_ = *std::min_element(smallest_.begin(), smallest_.end());
  std::vector<std::size_t> fill(starts_.begin(), starts_.end() - 1);
  sources_.resize(sources.size());
  for (std::size_t k = 0; k < sources.size(); ++k) sources_[fill[of[k]]++] = sources[k];
}

GradedSizes::Cell GradedSizes::cell_of(const Point& p) const {
  const auto along = [&](double x, double low, int cells) {
    return std::clamp(static_cast<int>(std::floor((x - low) / cell_)), 0, cells - 1);
  };
  return {along(p.x, low_.x, cells_[0]), along(p.y, low_.y, cells_[1]), along(p.z, low_.z, cells_[2])};
}

std::size_t GradedSizes::index(int x, int y, int z) const {
  return (static_cast<std::size_t>(z) * cells_[1] + y) * cells_[0] + x;
}

double GradedSizes::graded(double h, const Point& at) const {
  if (sources_.empty()) return h;
  const Cell centre = cell_of(at);
  const int widest = std::max({cells_[0], cells_[1], cells_[2]});
  // The cells at ring r, those r steps away along some axis, lie at least (r - 1) cells away from the point, or
  // further when the point lies outside the grid.
  for (int r = 0; r <= widest; ++r) {
    const double nearest = std::max(0, r - 1) * cell_;
    if (r > 0 && smallest_overall_ + slope_ * nearest >= h) break;
    for (int z = centre.z - r; z <= centre.z + r; ++z) {
      if (z < 0 || z >= cells_[2]) continue;
      for (int y = centre.y - r; y <= centre.y + r; ++y) {
        if (y < 0 || y >= cells_[1]) continue;
        const bool on_ring = std::abs(z - centre.z) == r || std::abs(y - centre.y) == r;
        for (int x = centre.x - r; x <= centre.x + r; x += on_ring ? 1 : std::max(1, 2 * r)) {
          if (x < 0 || x >= cells_[0]) continue;
          const std::size_t k = index(x, y, z);
          if (starts_[k] == starts_[k + 1]) continue;
          // The distance from the point to the box of the cell bounds what its sources can give.
          const auto gap = [&](double p, double low, int i) {
            const double from = low + i * cell_, to = from + cell_;
            return p < from ? from - p : p > to ? p - to : 0.0;
          };
          const double dx = gap(at.x, low_.x, x), dy = gap(at.y, low_.y, y), dz = gap(at.z, low_.z, z);
          if (smallest_[k] + slope_ * std::sqrt(dx * dx + dy * dy + dz * dz) >= h) continue;
          for (std::size_t s = starts_[k]; s < starts_[k + 1]; ++s)
            h = std::min(h, sources_[s].size + slope_ * length(at - sources_[s].at));
        }
      }
    }
  }
  return h;
}

}  // namespace tessiva::skinloom
