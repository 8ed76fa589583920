// A coarse inside/outside classification of a box: triangles block cells, and a flood from the border marks the
// exterior. Sub-domains on different threads share one grid; only its reference count may change while they do.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/containers/list.h"
#include "kernel/containers/owned.h"
#include "kernel/geometry/box.h"

namespace tfe {

struct tfe_voxgrid_t {
  static constexpr int kMaxCellsPerAxis = 1000;

  Vec3 origin;
  Vec3 cells_per_unit;  // 0 along an axis on which the box is flat
  Vec3 half_cell;
  int cells_per_axis = 0;
  List<std::uint8_t> cells;
  std::atomic<int> references = 1;
};

// The number of cells per axis that keeps a grid in proportion to a surface.
int tfe_voxgrid_cells_per_axis(int triangle_count);

// The first reference to a grid of free cells, none of them exterior. Null when memory runs out.
Owned<tfe_voxgrid_t> tfe_voxgrid_new(const Box& box, int cells_per_axis);

// A further reference; null for null. The last reference to go frees the grid.
Owned<tfe_voxgrid_t> tfe_voxgrid_addref(const Owned<tfe_voxgrid_t>& grid);

// Blocks the cells within half a cell of the triangle's box.
void tfe_voxgrid_mark_triangle(tfe_voxgrid_t& grid, const Vec3& p, const Vec3& q, const Vec3& r);

// Marks as exterior the free cells that can be reached from the three low sides of the box.
[[nodiscard]] int tfe_voxgrid_flood_exterior(tfe_voxgrid_t& grid);

// Whether the point lies in an exterior cell or outside the grid.
bool tfe_voxgrid_is_exterior(const tfe_voxgrid_t& grid, const Vec3& p);

// The fraction of the cells that are not exterior; 1 for a grid without cells.
double tfe_voxgrid_volume_ratio(const tfe_voxgrid_t& grid);

}  // namespace tfe
