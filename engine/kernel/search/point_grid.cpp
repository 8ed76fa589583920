/*
 * Builds box grids over ids whose coordinates live in a mesh or in its background tessellation.
 * The kind of item picks one callback from a table, and the grid receives that callback together
 * with a pointer to the mesh, through which the callback turns an id into a box.
 */
#include "kernel/search/point_grid.h"

namespace tfe {
namespace {

const tfe_mesh_t& mesh_of(const void* data) { return *static_cast<const tfe_mesh_t*>(data); }

Box box_in_background(const BackgroundTessellation& background, std::span<const int> vertices) {
  Box box;
  for (const int v : vertices) box.include(background.points[v]);
  return box;
}

// A vertex has a box without extent, both corners being the point itself.
Box mesh_vertex_box(int v, const void* data) {
  const Vec3& p = mesh_of(data).point(v);
  return {p, p};
}

Box background_vertex_box(int v, const void* data) {
  const Vec3& p = mesh_of(data).background.points[v];
  return {p, p};
}

Box background_edge_box(int e, const void* data) {
  const BackgroundTessellation& background = mesh_of(data).background;
  return box_in_background(background, background.edges[e]);
}

Box background_triangle_box(int f, const void* data) {
  const BackgroundTessellation& background = mesh_of(data).background;
  return box_in_background(background, background.triangles[f]);
}

// In the order of GridItems.
constexpr std::array kItemBoxes{mesh_vertex_box, background_vertex_box, background_edge_box, background_triangle_box};

}  // namespace

Owned<tfe_pointgrid_t> tfe_pointgrid_new(const tfe_mesh_t& mesh, const Box& box, const GridSettings& settings,
                                         GridItems items) {
  Owned<tfe_pointgrid_t> grid = make_owned<tfe_pointgrid_t>();
  // The enum value is the index into kItemBoxes: BackgroundEdges is 2 and picks
  // background_edge_box. A reset that fails also gives null, and the grid is freed on return.
  if (!grid || grid->reset(box, settings, {kItemBoxes[static_cast<int>(items)], &mesh}) != kOk) return nullptr;
  return grid;
}

}  // namespace tfe
