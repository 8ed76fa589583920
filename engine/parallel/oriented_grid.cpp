/*
 * Divides the box around a set of points into cells along three perpendicular axes, the first
 * along the given axis, and keeps a byte of flags for each cell. The build step stores rows scaled
 * to cells and an origin, so a lookup is three dot products and a subtraction. Both lookups and
 * box marking rely on those scaled rows, so a rebuild changes what every earlier cell index means.
 */
#include "parallel/oriented_grid.h"

#include "kernel/geometry/predicates.h"

namespace tfe {
namespace {

// The rows are perpendicular unit vectors: (3, 4, 0) gives (0.6, 0.8, 0), (0.8, -0.6, 0) and (0,
// 0, 1). An axis along z has flat = 0 and needs its own case to avoid dividing by zero.
std::array<Vec3, 3> frame_around(const Vec3& a) {
  if (a.x == 0 && a.y == 0) return {normalized(a), Vec3{0, 1, 0}, Vec3{1, 0, 0}};
  const double flat = a.x * a.x + a.y * a.y;
  return {normalized(a), Vec3{a.y, -a.x, 0} / std::sqrt(flat), normalized({-a.x * a.z, -a.y * a.z, flat})};
}

// Cuts off the fraction. A value that is not a number gives the low bound.
int clamped(double value, int low, int high) {
  // Comparing before the cast matters, as casting a double beyond the int range is undefined.
  return value >= high ? high : value > low ? static_cast<int>(value) : low;
}

tfe_xgrid_t::Index cell_counts_for(const Vec3& extent, double cell_size) {
  constexpr int kWithoutSize = 11;
  constexpr int kLeast = 7;
  // The upper limits keep the product of the counts at 16384 * 128 * 128 = 2^28, which fits an
  // int.
  constexpr int kMostAcross = 16384;
  constexpr int kMostAlong = 128;
  constexpr double kRefinementAcross = 3;
  if (!(cell_size > 0)) return {kWithoutSize, kWithoutSize, kWithoutSize};
  return {clamped(kRefinementAcross * extent.x / cell_size, kLeast, kMostAcross),
          clamped(extent.y / cell_size, kLeast, kMostAlong), clamped(extent.z / cell_size, kLeast, kMostAlong)};
}

}  // namespace

int tfe_xgrid_t::build(const Vec3& axis, const IdList<PendingPoint>& points) {
  rows_ = frame_around(axis);
  // The bounds loop below needs plain rotated coordinates, so the old origin is cleared first and
  // the rows are scaled only afterwards.
  origin_ = {};
  counts_ = {1, 1, 1};
  if (!points.empty()) {
    Box bounds;
    double mean_weight = 0;
    for (int k = 1; k <= points.count(); ++k) {
      bounds.include(coordinates(points[k].position));
      mean_weight = (k - 1) * mean_weight / k + points[k].weight / k;
    }
    const Vec3 extent = bounds.extent();
    counts_ = cell_counts_for(extent, mean_weight);
    for (int k = 0; k < 3; ++k) {
      // An axis without extent gets scale 0, which puts every point at coordinate 0 there.
      const double scale = extent[k] > 0 ? counts_[k] / extent[k] : 0;
      rows_[k] *= scale;
      origin_[k] = bounds.min[k] * scale;
    }
  }
  return flags_.assign(counts_[0] * counts_[1] * counts_[2], 0);
}

tfe_xgrid_t::Index tfe_xgrid_t::index_of(const Vec3& p) const {
  const Vec3 c = coordinates(p);
  return {clamped(c.x, 0, counts_[0] - 1), clamped(c.y, 0, counts_[1] - 1), clamped(c.z, 0, counts_[2] - 1)};
}

std::optional<std::uint8_t> tfe_xgrid_t::flags_at(const Vec3& p) const {
  const Vec3 c = coordinates(p);
  for (int k = 0; k < 3; ++k) {
    if (!(c[k] >= 0 && c[k] < counts_[k])) return std::nullopt;
  }
  return flags_[cell_of(p)];
}

void tfe_xgrid_t::mark_box(std::span<const Vec3> points, Flag flag) {
  // With no points, low stays above high and the loops below do nothing.
  Index low = counts_;
  Index high{};
  for (const Vec3& p : points) {
    const Index index = index_of(p);
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], index[k]);
      high[k] = std::max(high[k], index[k]);
    }
  }
  for (int v = low[1]; v <= high[1]; ++v) {
    for (int w = low[2]; w <= high[2]; ++w) {
      // The index across the plane varies fastest in cell_at, so one run across is contiguous.
      for (std::uint8_t& cell : std::span(&flags_[cell_at({low[0], v, w})], high[0] - low[0] + 1)) cell |= flag;
    }
  }
}

}  // namespace tfe
