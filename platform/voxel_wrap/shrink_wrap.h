// A shrink-wrapped envelope of a triangle soup, on a voxel grid: which points lie outside it.
//
// The triangles may be open, intersecting, degenerate or unoriented. The outside is the space that a ball of the hole
// radius can reach from beyond the triangles without touching one, grown back towards the triangles by the
// penetration depth. So an opening narrower than twice the radius keeps the outside out, and a wider one lets it in.
// A point on a triangle is never outside. The answer is exact to about a voxel, and the same on every run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace voxel_wrap {

// Lengths in the frame of the triangles.
struct Sizes {
  double voxel = 0;
  double hole = 0;         // the radius of the ball that explores the outside
  double penetration = 0;  // how far the outside grows back towards the triangles
  double minimum_penetration = 0;
  double gap = 0;  // kept for the caller's record; gaps are not filled here
};

enum class State : int {
  Outside = 0,
  Surface = 1,  // a voxel that a triangle touches
  Inside = 2,
};

enum class RunStatus : int {
  Ok = 0,
  NoMemory = 1,
  TooLarge = 2,  // the grid would need more than kMaxCells voxels
};

class ShrinkWrap {
 public:
  static constexpr std::int64_t kMaxCells = std::int64_t{1} << 31;

  // Null when a size is not finite, the voxel size is not positive, or memory runs out.
  static std::unique_ptr<ShrinkWrap> create(const Sizes& sizes) noexcept;

  // Copies the triangles: nine coordinates each, three points in turn. Non-zero when memory runs out.
  int add_triangles(std::span<const double> coordinates) noexcept;

  // Builds the envelope of all the triangles added.
  RunStatus run() noexcept;

  // After a successful run. Points beyond the grid are outside.
  State state(const double point[3]) const noexcept;

 private:
  explicit ShrinkWrap(const Sizes& sizes) : sizes_(sizes) {}

  std::int64_t index(std::int64_t i, std::int64_t j, std::int64_t k) const {
    return (k * cells_[1] + j) * cells_[0] + i;
  }
  void mark_triangles();
  void mark_triangle(const double* corners);
  template <typename Visit>
  void for_each_voxel_with(std::uint8_t code, Visit&& visit) const;
  template <typename Enter>
  void grow_in_layers(std::vector<std::int64_t>& seeds, int layers, Enter&& enter);
  void dilate_marks(int layers);
  void flood_outside();
  void grow_outside(int layers);

  Sizes sizes_;
  std::vector<double> triangles_;
  double origin_[3]{};
  std::int64_t cells_[3]{};
  std::vector<std::uint8_t> voxels_;  // by index(i, j, k)
  bool ready_ = false;
};

}  // namespace voxel_wrap
