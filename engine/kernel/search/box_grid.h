// A hierarchical uniform grid of items that have bounding boxes. A crowded cell is replaced by a finer grid over its
// own box, so the structure adapts like an octree while each level stays a flat array.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "kernel/containers/list.h"
#include "kernel/geometry/box.h"

namespace tfe {

// How a split checks that it would separate the items of a cell: not at all, by the finer cells that each box covers,
// or by those that the cube on its longest side would cover.
enum class SplitTest { None, Boxes, Cubes };

struct GridSettings {
  int root_cells = 125000;   // at most
  int expected_items = 0;    // room made at the start
  int sublevel_cells = 64;   // at most, in the grid that replaces a cell
  int split_threshold = 21;  // a cell with more items splits
  int max_depth = 7;         // the root has depth 0
  SplitTest split_test = SplitTest::None;
};

// Tells the present box of an item. `data` must outlive the grid.
struct ItemBoxes {
  Box (*function)(int item, const void* data) = nullptr;
  const void* data = nullptr;

  Box operator()(int item) const { return function(item, data); }
};

// Items and queries may lie outside the grid's box: its outer cells reach to infinity.
class BoxGrid {
 public:
  struct Nearest {
    int item = 0;  // 0 when there is none
    double squared_distance = 0;
  };

  // Makes the grid empty, over the box.
  [[nodiscard]] int reset(const Box& box, const GridSettings& settings, ItemBoxes box_of);

  // Enters the item, which is not 0, in every cell that its box covers. After a failure it may be in some of them.
  [[nodiscard]] int insert(int item);

  // Unlinks the item, whose box must be the one it was inserted with. Its storage is not used again.
  void remove(int item);

  // Calls visit(item) for the items of the cells that meet the box, newest first in each cell. An item comes once for
  // each such cell, and may itself miss the box. The visitor must not insert.
  template <typename Visit>
  void for_each_in_box(const Box& box, Visit&& visit) const {
    for_each_in_box(
        box, [](const Vec3&, const Vec3&) { return true; }, visit);
  }

  // The same, but only through the cells, at any level, for which enter(centre, sides) holds.
  template <typename Enter, typename Visit>
  void for_each_in_box(const Box& box, Enter&& enter, Visit&& visit) const {
    walk(levels_[kRoot], box, enter, visit);
  }

  // Among items that are points, the nearest to p that is strictly within the distance; the first met wins a tie.
  Nearest nearest_point(const Vec3& p, double max_squared_distance) const;

  int level_count() const { return levels_.count(); }

 private:
  using Index = std::array<int, 3>;

  static constexpr int kRoot = 0;
  static constexpr int kBitsPerWord = 64;

  struct Cell {
    int head = 0;   // the first node, 0 for none, or minus the level that replaces the cell
    int count = 0;  // the items it ever took
  };

  struct Node {
    int item;
    int next;
  };

  // Both ends are included.
  struct Range {
    Index low;
    Index high;

    int cells_along(int axis) const { return high[axis] - low[axis] + 1; }
    int cell_count() const { return cells_along(0) * cells_along(1) * cells_along(2); }
  };

  struct Level {
    Vec3 origin;
    Vec3 cells_per_unit;
    Index size{};
    int first_cell = 0;  // in cells_
    int first_row = 0;   // in used_rows_; a row is the cells of one (i, j)
    int cooldown = 0;    // splits still to be refused, after one that would not have helped

    int cell_count() const { return size[0] * size[1] * size[2]; }
    int row_count() const { return size[0] * size[1]; }
    int row(int i, int j) const { return first_row + i * size[1] + j; }
    int cell(const Index& at) const { return first_cell + (at[0] * size[1] + at[1]) * size[2] + at[2]; }
    double wall(int axis, double index) const { return origin[axis] + index / cells_per_unit[axis]; }
    Vec3 point_at(const Index& at, double offset) const {
      return {wall(0, at[0] + offset), wall(1, at[1] + offset), wall(2, at[2] + offset)};
    }

    // Clamped before the cast, which also sends NaN to cell 0.
    int index_along(int axis, double x) const {
      const double index = (x - origin[axis]) * cells_per_unit[axis];
      return index > 0 ? static_cast<int>(std::min<double>(index, size[axis] - 1)) : 0;
    }
    Index index_of(const Vec3& p) const { return {index_along(0, p.x), index_along(1, p.y), index_along(2, p.z)}; }

    Range range_of(const Box& box) const {
      Range range{index_of(box.min), index_of(box.max)};
      for (int axis = 0; axis < 3; ++axis) {
        if (range.low[axis] > range.high[axis]) std::swap(range.low[axis], range.high[axis]);
      }
      return range;
    }

    // The squared distance from p to the cell.
    double squared_gap(const Index& at, const Vec3& p) const;
  };

  // The cells of a level that the items of a chain would cover, summed over the items.
  struct Coverage {
    int items = 0;
    double by_boxes = 0;
    double by_cubes = 0;
  };

  // Calls visit(index) until it answers false.
  template <typename Visit>
  static void for_each_index(const Range& range, Visit&& visit) {
    for (int i = range.low[0]; i <= range.high[0]; ++i) {
      for (int j = range.low[1]; j <= range.high[1]; ++j) {
        for (int k = range.low[2]; k <= range.high[2]; ++k) {
          if (!visit(Index{i, j, k})) return;
        }
      }
    }
  }

  // Calls visit(position) for the set bits from first to last, both included, in order.
  template <typename Visit>
  static void for_each_set_bit(const List<std::uint64_t>& words, int first, int last, Visit&& visit) {
    for (int word = first / kBitsPerWord; word <= last / kBitsPerWord; ++word) {
      std::uint64_t bits = words[word];
      const int base = word * kBitsPerWord;
      if (first > base) bits &= ~std::uint64_t{0} << (first - base);
      if (last < base + kBitsPerWord - 1) bits &= ~(~std::uint64_t{0} << (last - base + 1));
      for (; bits != 0; bits &= bits - 1) visit(base + std::countr_zero(bits));
    }
  }

  // Only the rows and the cells that have ever held an item are visited, so a wide query over a grid with few items
  // passes over the empty ones a word at a time. The order is that of the indices.
  template <typename Enter, typename Visit>
  void walk(const Level& level, const Box& box, Enter& enter, Visit& visit) const {
    const Vec3 sides{1 / level.cells_per_unit.x, 1 / level.cells_per_unit.y, 1 / level.cells_per_unit.z};
    const Range range = level.range_of(box);
    for (int i = range.low[0]; i <= range.high[0]; ++i) {
      const int first_row = level.row(i, 0);
      for_each_set_bit(used_rows_, first_row + range.low[1], first_row + range.high[1], [&](int used_row) {
        const int j = used_row - first_row;
        const int row = level.cell({i, j, 0});
        for_each_set_bit(used_, row + range.low[2], row + range.high[2], [&](int position) {
          const int head = cells_[position].head;
          if (head == 0 || !enter(level.point_at({i, j, position - row}, 0.5), sides)) return;
          if (head < 0) walk(levels_[-head], box, enter, visit);
          for (int node = head; node > 0; node = nodes_[node].next) visit(nodes_[node].item);
        });
      });
    }
  }

  static void set_bit(List<std::uint64_t>& words, int bit) {
    words[bit / kBitsPerWord] |= std::uint64_t{1} << (bit % kBitsPerWord);
  }
  void mark_used(const Level& level, const Index& at) {
    set_bit(used_, level.cell(at));
    set_bit(used_rows_, level.row(at[0], at[1]));
  }

  static Level level_over(const Box& box, int max_cells);
  int add_level(Level level);
  int insert_into(int level, int depth, int item, const Box& box);
  void split(int level, const Index& at);
  Coverage coverage_of(const Level& level, int head) const;
  void redistribute(const Level& finer, int head);
  void remove_from(const Level& level, int item, const Box& box);
  void search_level(const Level& level, const Vec3& p, Nearest& best) const;
  bool search_cell(const Level& level, const Index& at, const Vec3& p, Nearest& best) const;

  GridSettings settings_;
  ItemBoxes box_of_;
  List<Level> levels_;
  List<Cell> cells_;
  List<std::uint64_t> used_;       // a bit for each cell, set once the cell takes an item or is split
  List<std::uint64_t> used_rows_;  // a bit for each row, set once one of its cells is
  IdList<Node> nodes_;
};

}  // namespace tfe
