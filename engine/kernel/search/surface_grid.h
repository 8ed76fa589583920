#pragma once

#include "kernel/mesh/mesh.h"
#include "kernel/search/box_grid.h"

namespace tfe {

// A grid of the boxes of surface edges and triangles. It is filled and queried through BoxGrid, with the items below:
// insert(item), remove(item), for_each_in_box.
struct tfe_surfgrid_t : BoxGrid {
  static constexpr int kMaxRootCells = 64000000;

  static constexpr int triangle_item(int f) { return f; }
  static constexpr int edge_item(int e) { return -e; }
  static constexpr bool is_edge(int item) { return item < 0; }
  static constexpr int id_of(int item) { return is_edge(item) ? -item : item; }
};

// An empty grid over the box widened by a thousandth. Null when memory runs out.
Owned<tfe_surfgrid_t> tfe_surfgrid_new(const Box& box, int root_cells, int expected_items, ItemBoxes box_of);

// Gives the mesh, unless it has one, the grid of its triangles and of its edges that bound no triangle. From then on,
// registering and unlinking an edge or a triangle keep it up to date. A failure leaves the mesh without a grid.
[[nodiscard]] int tfe_surfgrid_build(tfe_mesh_t& mesh);

}  // namespace tfe
