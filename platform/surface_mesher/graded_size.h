// Sizes held to the gradation: the size at a point may not exceed that of any source by more than (gradation - 1)
// times the distance to it. The sources are bucketed in a grid, so that a query visits only the cells near enough to
// lower the answer.
#ifndef TESSIVA_SKINLOOM_GRADED_SIZE_H
#define TESSIVA_SKINLOOM_GRADED_SIZE_H

#include <cstddef>
#include <vector>

#include "mesh_data/point.h"

namespace tessiva::skinloom {

class GradedSizes {
 public:
  struct Source {
    Point at;
    double size = 0.0;
  };

  // Replaces the sources; a gradation of at most 1 grades nothing.
  void assign(std::vector<Source> sources, double gradation);

  // The size h at a point, lowered to what the sources allow.
  double graded(double h, const Point& at) const;

 private:
  struct Cell {
    int x = 0, y = 0, z = 0;
  };
  Cell cell_of(const Point& p) const;
  std::size_t index(int x, int y, int z) const;

  std::vector<Source> sources_;      // grouped by cell
  std::vector<std::size_t> starts_;  // the sources of cell k are [starts_[k], starts_[k + 1])
  std::vector<double> smallest_;     // the smallest size in each cell
  Point low_{};
  double cell_ = 1.0, slope_ = 0.0, smallest_overall_ = 0.0;
  int cells_[3] = {0, 0, 0};
};

}  // namespace tessiva::skinloom

#endif
