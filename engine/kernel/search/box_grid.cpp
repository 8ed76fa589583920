#include "kernel/search/box_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tfe {
namespace {

// An axis shorter than this share of the longest takes no part in choosing the size of the cells.
constexpr double kThinAxis = 0.001;

// A split is abandoned when the average item would cover this share of the finer cells.
constexpr double kUselessCoverage = 0.5;
constexpr int kMinCooldown = 71;

// The inverse side of the cubes of which about `cells` fill the box's thick axes.
double inverse_cell_side(const Vec3& extent, int cells) {
  const double longest = max_component(extent);
  double measure = 1;
  int thick_axes = 0;
  for (int axis = 0; axis < 3; ++axis) {
    if (extent[axis] > kThinAxis * longest) {
      measure *= extent[axis];
      ++thick_axes;
    }
  }
  if (thick_axes == 0) return 1;
  const double side = std::pow(measure / cells, 1.0 / thick_axes);
  return side > 0 ? 1 / side : 1;
}

}  // namespace

BoxGrid::Level BoxGrid::level_over(const Box& box, int max_cells) {
  max_cells = std::max(max_cells, 1);
  const Vec3 extent = is_finite(box.extent()) ? max_per_axis(box.extent(), {}) : Vec3{};
  const Vec3 wanted = inverse_cell_side(extent, max_cells) * extent;

  Vec3 size{std::ceil(wanted.x), std::ceil(wanted.y), std::ceil(wanted.z)};
  constexpr Vec3 kOneCell{1, 1, 1};
  size = max_per_axis(kOneCell, size);
  while (size.x * size.y * size.z > max_cells) size = max_per_axis(kOneCell, size - kOneCell);

  Level level;
  level.origin = box.min;
  for (int axis = 0; axis < 3; ++axis) {
    level.size[axis] = static_cast<int>(size[axis]);
    level.cells_per_unit[axis] = extent[axis] > 0 ? size[axis] / extent[axis] : 1;
  }
  return level;
}

int BoxGrid::add_level(Level level) {
  level.first_cell = cells_.count();
  level.first_row = levels_.empty() ? 0 : levels_.back().first_row + levels_.back().row_count();
  TFE_TRY(levels_.reserve_more(1));
  const int cell_count = level.first_cell + level.cell_count();
  const int row_count = level.first_row + level.row_count();
  TFE_TRY(used_.resize((cell_count + kBitsPerWord - 1) / kBitsPerWord));
  TFE_TRY(used_rows_.resize((row_count + kBitsPerWord - 1) / kBitsPerWord));
  TFE_TRY(cells_.reserve_more(level.cell_count()));
  TFE_TRY(cells_.resize(cell_count));
  levels_.push_reserved(level);
  return kOk;
}

int BoxGrid::reset(const Box& box, const GridSettings& settings, ItemBoxes box_of) {
  settings_ = settings;
  box_of_ = box_of;
  levels_.clear();
  cells_.clear();
  used_.clear();
  used_rows_.clear();
  nodes_.clear();
  TFE_TRY(nodes_.reserve(settings.expected_items));
  return add_level(level_over(box, settings.root_cells));
}

int BoxGrid::insert(int item) {
  assert(item != 0);
  return insert_into(kRoot, 0, item, box_of_(item));
}

// Levels go by their index here, since a split moves them.
int BoxGrid::insert_into(int level, int depth, int item, const Box& box) {
  int status = kOk;
  for_each_index(levels_[level].range_of(box), [&](const Index& at) {
    Cell& cell = cells_[levels_[level].cell(at)];
    if (cell.head < 0) {
      status = insert_into(-cell.head, depth + 1, item, box);
      return status == kOk;
    }
    status = nodes_.push({item, cell.head});
    if (status != kOk) return false;
    cell.head = nodes_.count();
    ++cell.count;
    mark_used(levels_[level], at);
    if (depth < settings_.max_depth && cell.count > settings_.split_threshold) split(level, at);
    return true;
  });
  return status;
}

// A cell that there is no memory to split stays as it is: queries are slower, but still right.
void BoxGrid::split(int level, const Index& at) {
  Level& parent = levels_[level];
  if (parent.cooldown > 0) {
    --parent.cooldown;
    return;
  }
  const int position = parent.cell(at);
  const Cell cell = cells_[position];
  const Level finer = level_over({parent.point_at(at, 0), parent.point_at(at, 1)}, settings_.sublevel_cells);

  const Coverage coverage = coverage_of(finer, cell.head);
  const double covered = settings_.split_test == SplitTest::Cubes ? coverage.by_cubes : coverage.by_boxes;
  if (settings_.split_test != SplitTest::None && covered / finer.cell_count() / cell.count >= kUselessCoverage) {
    parent.cooldown = std::max(cell.count, kMinCooldown);
    return;
  }

  if (nodes_.reserve_more(static_cast<std::int64_t>(coverage.by_boxes) - coverage.items) != kOk) return;
  if (add_level(finer) != kOk) return;
  redistribute(levels_.back(), cell.head);
  cells_[position].head = -(levels_.count() - 1);
}

BoxGrid::Coverage BoxGrid::coverage_of(const Level& level, int head) const {
  Coverage coverage;
  for (int node = head; node != 0; node = nodes_[node].next) {
    const Range range = level.range_of(box_of_(nodes_[node].item));
    const double longest = std::max({range.cells_along(0), range.cells_along(1), range.cells_along(2)});
    ++coverage.items;
    coverage.by_boxes += range.cell_count();
    coverage.by_cubes += longest * longest * longest;
  }
  return coverage;
}

// Each item's node moves to the first finer cell that takes it; the nodes for further cells must be reserved.
void BoxGrid::redistribute(const Level& finer, int head) {
  while (head != 0) {
    const int item = nodes_[head].item;
    int node = std::exchange(head, nodes_[head].next);
    for_each_index(finer.range_of(box_of_(item)), [&](const Index& at) {
      if (node == 0) {
        nodes_.push_reserved({item, 0});
        node = nodes_.count();
      }
      Cell& cell = cells_[finer.cell(at)];
      nodes_[node].next = std::exchange(cell.head, node);
      ++cell.count;
      mark_used(finer, at);
      node = 0;
      return true;
    });
  }
}

void BoxGrid::remove(int item) { remove_from(levels_[kRoot], item, box_of_(item)); }

void BoxGrid::remove_from(const Level& level, int item, const Box& box) {
  for_each_index(level.range_of(box), [&](const Index& at) {
    Cell& cell = cells_[level.cell(at)];
    if (cell.head < 0) {
      remove_from(levels_[-cell.head], item, box);
      return true;
    }
    int* link = &cell.head;
    while (*link != 0 && nodes_[*link].item != item) link = &nodes_[*link].next;
    if (*link != 0) *link = nodes_[*link].next;

    // A cell that never took an item shows that this one was not inserted with this box.
    return cell.count > 0;
  });
}

double BoxGrid::Level::squared_gap(const Index& at, const Vec3& p) const {
  double sum = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const double below = at[axis] > 0 ? wall(axis, at[axis]) - p[axis] : 0;
    const double above = at[axis] < size[axis] - 1 ? p[axis] - wall(axis, at[axis] + 1) : 0;
    sum += square(std::max({0.0, below, above}));
  }
  return sum;
}

BoxGrid::Nearest BoxGrid::nearest_point(const Vec3& p, double max_squared_distance) const {
  Nearest best{.squared_distance = max_squared_distance};
  search_level(levels_[kRoot], p, best);
  return best;
}

// Goes through rings of cells round that of p, until a whole ring is too far away.
void BoxGrid::search_level(const Level& level, const Vec3& p, Nearest& best) const {
  const Index centre = level.index_of(p);
  bool within_reach = true;
  for (int ring = 0; within_reach; ++ring) {
    within_reach = false;
    const auto search = [&](const Index& at) {
      if (at[2] >= 0 && at[2] < level.size[2] && search_cell(level, at, p, best)) within_reach = true;
    };
    for (int i = std::max(centre[0] - ring, 0); i <= std::min(centre[0] + ring, level.size[0] - 1); ++i) {
      for (int j = std::max(centre[1] - ring, 0); j <= std::min(centre[1] + ring, level.size[1] - 1); ++j) {
        const bool on_side = std::abs(i - centre[0]) == ring || std::abs(j - centre[1]) == ring;
        for (int k = -ring; k <= ring; k += on_side ? 1 : 2 * ring) search({i, j, centre[2] + k});
      }
    }
  }
}

// Tells whether the cell was near enough to hold a better item.
bool BoxGrid::search_cell(const Level& level, const Index& at, const Vec3& p, Nearest& best) const {
  if (!(level.squared_gap(at, p) < best.squared_distance)) return false;
  const int head = cells_[level.cell(at)].head;
  if (head < 0) search_level(levels_[-head], p, best);
  for (int node = head; node > 0; node = nodes_[node].next) {
    const int item = nodes_[node].item;
    const double squared = squared_distance(p, box_of_(item).min);
    if (squared < best.squared_distance) best = {item, squared};
  }
  return true;
}

}  // namespace tfe
