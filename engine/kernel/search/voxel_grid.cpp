/*
 * Divides a box into n * n * n cells of one byte each and sorts them into blocked, free and
 * exterior. The order of calls matters: a new grid is all free, triangles then clear the free bit
 * around themselves, and the flood comes last because it spreads through whatever is still free.
 * The queries read only the exterior bit, so before the flood no point inside the box counts as
 * exterior. Handles share the grid through an atomic count.
 */
#include "kernel/search/voxel_grid.h"

#include <algorithm>
#include <cmath>

namespace tfe {
namespace {

constexpr std::uint8_t kFree = 0x01;      // no triangle touches the cell
constexpr std::uint8_t kExterior = 0x02;  // reached from the border through free cells

void release(tfe_voxgrid_t* grid) {
  // fetch_sub returns the count before the subtraction, so 1 means that this was the last handle.
  // Acquire-release makes the other threads' use of the grid happen before it is destroyed.
  if (grid->references.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy_owned(grid);
}

int cell_at(const tfe_voxgrid_t& grid, int i, int j, int k) {
  return (i * grid.cells_per_axis + j) * grid.cells_per_axis + k;
}

// In cells from the origin.
double position_along(const tfe_voxgrid_t& grid, int axis, double x) {
  return (x - grid.origin[axis]) * grid.cells_per_unit[axis];
}

int clamped_index(const tfe_voxgrid_t& grid, int axis, double x) {
  const double position = position_along(grid, axis, x);
  // Coordinates below the box, and NaN, give cell 0; those beyond it give the last cell. The clamp
  // comes before the cast, so a huge position cannot overflow int.
  return position > 0 ? static_cast<int>(std::min<double>(position, grid.cells_per_axis - 1)) : 0;
}

bool is_floodable(const tfe_voxgrid_t& grid, int cell) {
  // Equality with kFree also rejects cells that are already exterior, which is what makes the
  // flood end.
  return grid.cells.has_position(cell) && grid.cells[cell] == kFree;
}

// Floods whole runs of consecutive cells, so that the stack holds runs and not cells. Neighbours go by linear index:
// a step off one side of the box lands on the opposite side.
int flood_from(tfe_voxgrid_t& grid, int seed, tfe_intlist_t& stack) {
  const int n = grid.cells_per_axis;
  TFE_TRY(stack.push(seed));
  while (!stack.empty()) {
    int first = stack.pop();
    // An earlier run may have flooded this cell since it was pushed.
    if (!is_floodable(grid, first)) continue;
    while (is_floodable(grid, first - 1)) --first;
    int end = first;
    for (; is_floodable(grid, end); ++end) grid.cells[end] |= kExterior;

    for (const int step : {n, -n, n * n, -n * n}) {
      bool in_run = false;
      for (int cell = first + step; cell < end + step; ++cell) {
        const bool floodable = is_floodable(grid, cell);
        // One push per stretch of free cells is enough, since popping it walks back to the start
        // of its run. With n = 4, cell 21 has neighbours 25, 17, 37 and 5.
        if (floodable && !in_run) TFE_TRY(stack.push(cell));
        in_run = floodable;
      }
    }
  }
  return kOk;
}

}  // namespace

// The largest n whose cube does not exceed the triangle count: 30 triangles give 3, as 27 <= 30 <
// 64, and none give 0.
int tfe_voxgrid_cells_per_axis(int triangle_count) {
  int n = 0;
  while (n < tfe_voxgrid_t::kMaxCellsPerAxis && (n + 1) * (n + 1) * (n + 1) <= triangle_count) ++n;
  return n;
}

Owned<tfe_voxgrid_t> tfe_voxgrid_new(const Box& box, int cells_per_axis) {
  assert(cells_per_axis >= 0 && cells_per_axis <= tfe_voxgrid_t::kMaxCellsPerAxis);
  const int n = cells_per_axis;
  Owned<tfe_voxgrid_t> grid(make_owned<tfe_voxgrid_t>().release(), {release});
  if (!grid || grid->cells.assign(n * n * n, kFree) != kOk) return nullptr;

  grid->origin = box.min;
  grid->cells_per_axis = n;
  if (n == 0) return grid;
  const Vec3 cell = box.extent() / n;
  grid->half_cell = 0.5 * cell;
  // A flat axis gets scale 0, so that every finite coordinate along it falls into cell 0 without a
  // division by zero.
  for (int axis = 0; axis < 3; ++axis) grid->cells_per_unit[axis] = cell[axis] > 0 ? 1 / cell[axis] : 0;
  return grid;
}

Owned<tfe_voxgrid_t> tfe_voxgrid_addref(const Owned<tfe_voxgrid_t>& grid) {
  if (!grid) return nullptr;
  grid->references.fetch_add(1, std::memory_order_relaxed);
  return {grid.get(), {release}};
}

void tfe_voxgrid_mark_triangle(tfe_voxgrid_t& grid, const Vec3& p, const Vec3& q, const Vec3& r) {
  if (grid.cells.empty()) return;
  const Box box = box_around(p, q, r).grown(grid.half_cell);
  std::array<int, 3> low{};
  std::array<int, 3> high{};
  for (int axis = 0; axis < 3; ++axis) {
    low[axis] = clamped_index(grid, axis, box.min[axis]);
    high[axis] = clamped_index(grid, axis, box.max[axis]);
  }
  for (int i = low[0]; i <= high[0]; ++i) {
    for (int j = low[1]; j <= high[1]; ++j) {
      // Clears the free bit and keeps an exterior bit that is already set.
      for (int k = low[2]; k <= high[2]; ++k) grid.cells[cell_at(grid, i, j, k)] &= kExterior;
    }
  }
}

int tfe_voxgrid_flood_exterior(tfe_voxgrid_t& grid) {
  const int n = grid.cells_per_axis;
  tfe_intlist_t stack;
  for (int a = 0; a < n; ++a) {
    for (int b = 0; b < n; ++b) {
      for (const int seed : {cell_at(grid, 0, a, b), cell_at(grid, a, 0, b), cell_at(grid, a, b, 0)}) {
        if (is_floodable(grid, seed)) TFE_TRY(flood_from(grid, seed, stack));
      }
    }
  }
  return kOk;
}

bool tfe_voxgrid_is_exterior(const tfe_voxgrid_t& grid, const Vec3& p) {
  std::array<int, 3> at{};
  for (int axis = 0; axis < 3; ++axis) {
    // Truncation gives the first cell to a point less than one cell below the box.
    const double index = std::trunc(position_along(grid, axis, p[axis]));
    // Written as a negation so that NaN counts as outside. A grid without cells also returns here,
    // before the cell array is read.
    if (!(index >= 0 && index < grid.cells_per_axis)) return true;
    at[axis] = static_cast<int>(index);
  }
  return (grid.cells[cell_at(grid, at[0], at[1], at[2])] & kExterior) != 0;
}

double tfe_voxgrid_volume_ratio(const tfe_voxgrid_t& grid) {
  if (grid.cells.empty()) return 1;
  const auto inner = std::ranges::count_if(grid.cells, [](std::uint8_t cell) { return (cell & kExterior) == 0; });
  return static_cast<double>(inner) / grid.cells.count();
}

}  // namespace tfe
