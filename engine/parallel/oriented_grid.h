// A grid of flags in input units, turned so that its layers lie parallel to a cut plane.
#pragma once

#include <span>

#include "parallel/cut_plane.h"

namespace tfe {

class tfe_xgrid_t {
 public:
  enum Flag : std::uint8_t {
    kSurface = 0x01,      // within the box of an edge or triangle
    kOccupied = 0x02,     // holds a pending point
    kNearCut = 0x04,      // its pending points belong to the cut zone
    kOfFirstSide = 0x08,  // a cell of the band around the plane has both sides
    kOfSecondSide = 0x10,
    kTransition = 0x20,  // the first occupied cell of its column, seen from the plane
    kBand = kOfFirstSide | kOfSecondSide,
  };

  using Index = std::array<int, 3>;  // across the plane, then along it

  // Spans the points, with cells of about their mean weight and three times finer across the plane.
  [[nodiscard]] int build(const Vec3& axis, const IdList<PendingPoint>& points);

  const Index& cell_counts() const { return counts_; }

  // A point outside the grid gets the nearest cell.
  Index index_of(const Vec3& p) const;
  int cell_of(const Vec3& p) const { return cell_at(index_of(p)); }
  int cell_at(const Index& i) const { return (i[1] * counts_[2] + i[2]) * counts_[0] + i[0]; }

  std::uint8_t& flags(int cell) { return flags_[cell]; }

  // None outside the grid.
  std::optional<std::uint8_t> flags_at(const Vec3& p) const;

  // Flags every cell of the smallest block that holds the points.
  void mark_box(std::span<const Vec3> points, Flag flag);

 private:
  Vec3 coordinates(const Vec3& p) const { return Vec3{dot(rows_[0], p), dot(rows_[1], p), dot(rows_[2], p)} - origin_; }

  std::array<Vec3, 3> rows_;  // scaled to cells
  Vec3 origin_;
  Index counts_{1, 1, 1};
  List<std::uint8_t> flags_;
};

}  // namespace tfe
