#include "voxel_wrap/shrink_wrap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace voxel_wrap {
namespace {

using Point = std::array<double, 3>;

// What a voxel holds.
constexpr std::uint8_t kFree = 0;
constexpr std::uint8_t kSurface = 1;
constexpr std::uint8_t kNear = 2;  // within the hole radius of a marked voxel
constexpr std::uint8_t kOutside = 255;

// The grid reaches this many voxels beyond the hole radius around the triangles, so that its border is free.
constexpr double kPaddingVoxels = 2;

// A voxel is marked when it overlaps a triangle grown by this fraction of a voxel, or by the rounding of coordinates
// of that size, so that a point on a triangle always lies in a marked voxel.
constexpr double kMarginVoxels = 1e-3;
constexpr double kMarginRounding = 16 * std::numeric_limits<double>::epsilon();

Point operator-(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Whether the triangle, moved so that the box is centred at the origin, meets the box of these half sides, by the
// separating axes: the box's faces, the triangle's plane and the nine products of their edges.
bool triangle_meets_box(const std::array<Point, 3>& v, const Point& half) {
  const auto separates = [&](const Point& axis) {
    const double p0 = dot(axis, v[0]);
    const double p1 = dot(axis, v[1]);
    const double p2 = dot(axis, v[2]);
    const double radius = half[0] * std::abs(axis[0]) + half[1] * std::abs(axis[1]) + half[2] * std::abs(axis[2]);
    return std::min({p0, p1, p2}) > radius || std::max({p0, p1, p2}) < -radius;
  };
  // The plane first: of the voxels near a triangle's box, it rules out the most.
  const std::array<Point, 3> edges{v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  if (separates(cross(edges[0], edges[1]))) return false;
  for (int axis = 0; axis < 3; ++axis) {
    Point unit{};
    unit[axis] = 1;
    if (separates(unit)) return false;
    for (const Point& edge : edges) {
      if (separates(cross(unit, edge))) return false;
    }
  }
  return true;
}

// Whether none of the eight bytes is 0.
bool has_no_zero_byte(std::uint64_t word) {
  constexpr std::uint64_t kLow = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  return ((word - kLow) & ~word & kHigh) == 0;
}

// A growing breadth-first front of voxel indices, one layer at a time.
struct Front {
  std::vector<std::int64_t> current;
  std::vector<std::int64_t> next;

  void advance() {
    current.swap(next);
    next.clear();
  }
};

}  // namespace

std::unique_ptr<ShrinkWrap> ShrinkWrap::create(const Sizes& sizes) noexcept {
  for (const double size : {sizes.voxel, sizes.hole, sizes.penetration, sizes.minimum_penetration, sizes.gap}) {
    if (!std::isfinite(size)) return nullptr;
  }
  if (sizes.voxel <= 0) return nullptr;
  return std::unique_ptr<ShrinkWrap>(new (std::nothrow) ShrinkWrap(sizes));
}

int ShrinkWrap::add_triangles(std::span<const double> coordinates) noexcept {
  try {
    triangles_.insert(triangles_.end(), coordinates.begin(), coordinates.end());
  } catch (const std::bad_alloc&) {
    return 1;
  }
  ready_ = false;
  return 0;
}

RunStatus ShrinkWrap::run() noexcept {
  ready_ = false;
  voxels_.clear();
  Point low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  Point high{-low[0], -low[1], -low[2]};
  for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    if (!std::isfinite(triangles_[i]) || !std::isfinite(triangles_[i + 1]) || !std::isfinite(triangles_[i + 2])) {
      continue;
    }
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], triangles_[i + axis]);
      high[axis] = std::max(high[axis], triangles_[i + axis]);
    }
  }
  std::fill(std::begin(cells_), std::end(cells_), 0);
  if (low[0] > high[0]) {  // no triangle: everything is outside
    ready_ = true;
    return RunStatus::Ok;
  }

  const double voxel = sizes_.voxel;
  const double padding = std::max(sizes_.hole, 0.0) + kPaddingVoxels * voxel;
  double cell_count = 1;
  for (int axis = 0; axis < 3; ++axis) {
    origin_[axis] = low[axis] - padding;
    const double cells = std::ceil((high[axis] - low[axis] + 2 * padding) / voxel) + 1;
    cell_count *= cells;
    if (!(cell_count <= static_cast<double>(kMaxCells))) return RunStatus::TooLarge;
    cells_[axis] = static_cast<std::int64_t>(cells);
  }
  try {
    voxels_.assign(static_cast<std::size_t>(cells_[0] * cells_[1] * cells_[2]), kFree);
    mark_triangles();
    // No front needs to go farther than across the grid.
    const auto widest = static_cast<double>(std::max({cells_[0], cells_[1], cells_[2]}));
    const auto layers = [&](double length) {
      return static_cast<int>(std::clamp(std::round(length / voxel), 0.0, widest));
    };
    dilate_marks(layers(sizes_.hole));
    flood_outside();
    grow_outside(layers(std::max(sizes_.penetration, sizes_.minimum_penetration)));
  } catch (const std::bad_alloc&) {
    voxels_.clear();
    voxels_.shrink_to_fit();
    return RunStatus::NoMemory;
  }
  ready_ = true;
  return RunStatus::Ok;
}

State ShrinkWrap::state(const double point[3]) const noexcept {
  if (!ready_ || voxels_.empty()) return State::Outside;
  std::int64_t at[3];
  for (int axis = 0; axis < 3; ++axis) {
    const double cell = std::floor((point[axis] - origin_[axis]) / sizes_.voxel);
    if (!(cell >= 0 && cell < static_cast<double>(cells_[axis]))) return State::Outside;
    at[axis] = static_cast<std::int64_t>(cell);
  }
  const std::uint8_t code = voxels_[static_cast<std::size_t>(index(at[0], at[1], at[2]))];
  if (code == kSurface) return State::Surface;
  return code == kOutside ? State::Outside : State::Inside;
}

void ShrinkWrap::mark_triangles() {
  for (std::size_t i = 0; i + 8 < triangles_.size(); i += 9) mark_triangle(&triangles_[i]);
}

// Tests the voxels of the triangle's box column by column along the axis closest to its normal: within a column, only
// the few voxels near its plane can meet it.
void ShrinkWrap::mark_triangle(const double* corners) {
  std::array<Point, 3> v{};
  for (int c = 0; c < 3; ++c) {
    for (int axis = 0; axis < 3; ++axis) {
      v[c][axis] = corners[3 * c + axis];
      if (!std::isfinite(v[c][axis])) return;
    }
  }
  const double voxel = sizes_.voxel;
  double extent = 0;
  for (const Point& p : v) extent = std::max({extent, std::abs(p[0]), std::abs(p[1]), std::abs(p[2])});
  const double margin = kMarginVoxels * voxel + kMarginRounding * extent;
  const Point half{voxel / 2 + margin, voxel / 2 + margin, voxel / 2 + margin};

  std::int64_t first[3];
  std::int64_t last[3];
  for (int axis = 0; axis < 3; ++axis) {
    const double low = std::min({v[0][axis], v[1][axis], v[2][axis]}) - margin;
    const double high = std::max({v[0][axis], v[1][axis], v[2][axis]}) + margin;
    first[axis] = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((low - origin_[axis]) / voxel)), 0,
                                           cells_[axis] - 1);
    last[axis] = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((high - origin_[axis]) / voxel)), 0,
                                          cells_[axis] - 1);
  }

  const Point normal = cross(v[1] - v[0], v[2] - v[1]);
  int column = 0;
  for (int axis = 1; axis < 3; ++axis) column = std::abs(normal[axis]) > std::abs(normal[column]) ? axis : column;
  const int across1 = (column + 1) % 3;
  const int across2 = (column + 2) % 3;
  const bool flat = std::abs(normal[column]) > 0;

  std::int64_t at[3];
  for (at[across1] = first[across1]; at[across1] <= last[across1]; ++at[across1]) {
    for (at[across2] = first[across2]; at[across2] <= last[across2]; ++at[across2]) {
      std::int64_t from = first[column];
      std::int64_t to = last[column];
      if (flat) {
        // The plane's height over the corners of the column, widened by the voxel's half diagonal.
        const double d = dot(normal, v[0]);
        double low = std::numeric_limits<double>::max();
        double high = -low;
        for (const int s1 : {0, 1}) {
          for (const int s2 : {0, 1}) {
            const double x1 = origin_[across1] + static_cast<double>(at[across1] + s1) * voxel;
            const double x2 = origin_[across2] + static_cast<double>(at[across2] + s2) * voxel;
            const double height = (d - normal[across1] * x1 - normal[across2] * x2) / normal[column];
            low = std::min(low, height);
            high = std::max(high, height);
          }
        }
        const double slack = voxel + margin;
        from = std::max(from, static_cast<std::int64_t>(std::floor((low - slack - origin_[column]) / voxel)));
        to = std::min(to, static_cast<std::int64_t>(std::floor((high + slack - origin_[column]) / voxel)));
      }
      for (at[column] = from; at[column] <= to; ++at[column]) {
        std::uint8_t& code = voxels_[static_cast<std::size_t>(index(at[0], at[1], at[2]))];
        if (code == kSurface) continue;
        Point centre{};
        for (int axis = 0; axis < 3; ++axis) {
          centre[axis] = origin_[axis] + (static_cast<double>(at[axis]) + 0.5) * voxel;
        }
        const std::array<Point, 3> local{v[0] - centre, v[1] - centre, v[2] - centre};
        if (triangle_meets_box(local, half)) code = kSurface;
      }
    }
  }
}

namespace {

// The offsets of the 26 neighbours, faces first. Alternating 6 and 26 of them from one layer to the next keeps a
// distance in layers within about a voxel of the Euclidean one.
constexpr std::array<std::array<int, 3>, 26> kNeighbours = [] {
  std::array<std::array<int, 3>, 26> offsets{};
  int n = 0;
  for (int axis = 0; axis < 3; ++axis) {
    for (const int sign : {-1, 1}) {
      offsets[n] = {0, 0, 0};
      offsets[n++][axis] = sign;
    }
  }
  for (int i = -1; i <= 1; ++i) {
    for (int j = -1; j <= 1; ++j) {
      for (int k = -1; k <= 1; ++k) {
        if ((i != 0) + (j != 0) + (k != 0) >= 2) offsets[n++] = {i, j, k};
      }
    }
  }
  return offsets;
}();
constexpr int kFaceNeighbours = 6;

int neighbours_of_layer(int layer) { return layer % 2 == 1 ? kFaceNeighbours : static_cast<int>(kNeighbours.size()); }

}  // namespace

// Calls visit(index) for each voxel of this code, in index order; eight voxels at a time where none has it.
template <typename Visit>
void ShrinkWrap::for_each_voxel_with(std::uint8_t code, Visit&& visit) const {
  const std::uint8_t* codes = voxels_.data();
  const auto count = static_cast<std::int64_t>(voxels_.size());
  const std::uint64_t pattern = 0x0101010101010101 * code;
  std::int64_t at = 0;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, codes + at, sizeof word);
    if (has_no_zero_byte(word ^ pattern)) continue;
    for (std::int64_t i = at; i < at + 8; ++i) {
      if (codes[i] == code) visit(i);
    }
  }
  for (; at < count; ++at) {
    if (codes[at] == code) visit(at);
  }
}

// Grows a front of voxels by breadth-first layers, alternating the face and the full neighbourhood from one layer to
// the next. `enter(code)` decides whether a neighbour joins the layer, and gives it its code when it does.
template <typename Enter>
void ShrinkWrap::grow_in_layers(std::vector<std::int64_t>& seeds, int layers, Enter&& enter) {
  std::array<std::int64_t, kNeighbours.size()> steps{};  // the neighbours' offsets in the voxel array
  for (std::size_t n = 0; n < kNeighbours.size(); ++n) {
    steps[n] = index(kNeighbours[n][0], kNeighbours[n][1], kNeighbours[n][2]);
  }
  Front front;
  front.current.swap(seeds);
  for (int layer = 1; layer <= layers && !front.current.empty(); ++layer) {
    const int reach = neighbours_of_layer(layer);
    for (const std::int64_t at : front.current) {
      const std::int64_t i = at % cells_[0];
      const std::int64_t j = at / cells_[0] % cells_[1];
      const std::int64_t k = at / (cells_[0] * cells_[1]);
      const bool inner = i > 0 && j > 0 && k > 0 && i + 1 < cells_[0] && j + 1 < cells_[1] && k + 1 < cells_[2];
      if (inner) {
        for (int n = 0; n < reach; ++n) {
          const std::int64_t next = at + steps[n];
          if (enter(voxels_[static_cast<std::size_t>(next)])) front.next.push_back(next);
        }
        continue;
      }
      for (int n = 0; n < reach; ++n) {
        const std::int64_t ni = i + kNeighbours[n][0];
        const std::int64_t nj = j + kNeighbours[n][1];
        const std::int64_t nk = k + kNeighbours[n][2];
        if (ni < 0 || nj < 0 || nk < 0 || ni >= cells_[0] || nj >= cells_[1] || nk >= cells_[2]) continue;
        const std::int64_t next = index(ni, nj, nk);
        if (enter(voxels_[static_cast<std::size_t>(next)])) front.next.push_back(next);
      }
    }
    front.advance();
  }
}

// Marks as near each free voxel within `layers` of a marked one.
void ShrinkWrap::dilate_marks(int layers) {
  std::vector<std::int64_t> marked;
  for_each_voxel_with(kSurface, [&](std::int64_t at) { marked.push_back(at); });
  grow_in_layers(marked, layers, [](std::uint8_t& code) {
    if (code != kFree) return false;
    code = kNear;
    return true;
  });
}

// Marks as outside every free voxel that the border reaches through free voxels, across faces. The fill goes by runs
// of free voxels along the first axis, so that the stack holds runs and not voxels.
void ShrinkWrap::flood_outside() {
  std::vector<std::int64_t> stack;  // a free voxel of each run still to fill
  // Eight voxels at a time where they are all free within a run, or all taken between runs.
  static_assert(kFree == 0);
  const std::uint8_t* codes = voxels_.data();
  const auto word_at = [&](std::int64_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, codes + at, sizeof word);
    return word;
  };
  const auto push_runs = [&](std::int64_t first, std::int64_t last) {
    bool in_run = false;
    for (std::int64_t at = first; at <= last;) {
      if (at + 7 <= last && (in_run ? word_at(at) == 0 : has_no_zero_byte(word_at(at)))) {
        at += 8;
        continue;
      }
      const bool free = codes[at] == kFree;
      if (free && !in_run) stack.push_back(at);
      in_run = free;
      ++at;
    }
  };
  const std::int64_t row = cells_[0];
  const std::int64_t layer = cells_[0] * cells_[1];
  for (std::int64_t k = 0; k < cells_[2]; ++k) {
    for (std::int64_t j = 0; j < cells_[1]; ++j) {
      const std::int64_t start = index(0, j, k);
      if (k == 0 || j == 0 || k == cells_[2] - 1 || j == cells_[1] - 1) {
        push_runs(start, start + row - 1);
      } else {
        push_runs(start, start);
        push_runs(start + row - 1, start + row - 1);
      }
    }
  }
  while (!stack.empty()) {
    const std::int64_t seed = stack.back();
    stack.pop_back();
    if (voxels_[static_cast<std::size_t>(seed)] != kFree) continue;
    const std::int64_t row_start = seed - seed % row;
    std::int64_t first = seed;
    std::int64_t last = seed;
    while (first > row_start && voxels_[static_cast<std::size_t>(first - 1)] == kFree) --first;
    while (last + 1 < row_start + row && voxels_[static_cast<std::size_t>(last + 1)] == kFree) ++last;
    std::fill(voxels_.begin() + first, voxels_.begin() + last + 1, kOutside);

    const std::int64_t j = seed / row % cells_[1];
    const std::int64_t k = seed / layer;
    if (j > 0) push_runs(first - row, last - row);
    if (j + 1 < cells_[1]) push_runs(first + row, last + row);
    if (k > 0) push_runs(first - layer, last - layer);
    if (k + 1 < cells_[2]) push_runs(first + layer, last + layer);
  }
}

// Lets the outside back into the layers around the triangles, by as many layers as the dilation used, never into a
// marked voxel.
void ShrinkWrap::grow_outside(int layers) {
  if (layers == 0) return;
  // The growth starts from the outside voxels that touch another kind across a face. After the flood, only near voxels
  // can touch the outside so: they are few, and the ones looked at.
  std::vector<std::int64_t> border;
  const auto is_outside = [&](std::int64_t i, std::int64_t j, std::int64_t k) {
    return i >= 0 && j >= 0 && k >= 0 && i < cells_[0] && j < cells_[1] && k < cells_[2] &&
           voxels_[static_cast<std::size_t>(index(i, j, k))] == kOutside;
  };
  for_each_voxel_with(kNear, [&](std::int64_t at) {
    const std::int64_t i = at % cells_[0];
    const std::int64_t j = at / cells_[0] % cells_[1];
    const std::int64_t k = at / (cells_[0] * cells_[1]);
    for (int n = 0; n < kFaceNeighbours; ++n) {
      const std::int64_t ni = i + kNeighbours[n][0];
      const std::int64_t nj = j + kNeighbours[n][1];
      const std::int64_t nk = k + kNeighbours[n][2];
      if (is_outside(ni, nj, nk)) border.push_back(index(ni, nj, nk));
    }
  });
  grow_in_layers(border, layers, [](std::uint8_t& code) {
    if (code == kOutside || code == kSurface) return false;
    code = kOutside;
    return true;
  });
}

}  // namespace voxel_wrap
