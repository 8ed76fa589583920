/*
 * Indexes surface edges and triangles by their bounding boxes in one grid, where the sign of an
 * item tells the two kinds apart. The build sizes the grid from the mesh, fills it through a
 * callback that reads the mesh's coordinates, and hands it to the mesh once it is complete.
 */
#include "kernel/search/surface_grid.h"

#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

constexpr double kMargin = 0.001;  // of the extent, on each side
constexpr int kMinRootCellsOfMesh = 125000;

Box box_of_entity(int item, const void* data) {
  const tfe_mesh_t& mesh = *static_cast<const tfe_mesh_t*>(data);
  // Item -7 is edge 7 and item 7 is triangle 7. This needs ids above 0, as 0 has no sign to tell
  // the kinds apart.
  const int id = tfe_surfgrid_t::id_of(item);
  if (tfe_surfgrid_t::is_edge(item)) {
    const auto [a, b] = mesh.edges.vertices[id];
    return box_around(mesh.point(a), mesh.point(b));
  }
  const auto [a, b, c] = mesh.triangles.vertices[id];
  return box_around(mesh.point(a), mesh.point(b), mesh.point(c));
}

}  // namespace

Owned<tfe_surfgrid_t> tfe_surfgrid_new(const Box& box, int root_cells, int expected_items, ItemBoxes box_of) {
  const GridSettings settings{.root_cells = root_cells,
                              .expected_items = expected_items,
                              .sublevel_cells = 8,
                              .split_threshold = 101,
                              .max_depth = 4,
                              .split_test = SplitTest::Cubes};
  Owned<tfe_surfgrid_t> grid = make_owned<tfe_surfgrid_t>();
  if (!grid || grid->reset(box.grown(kMargin * box.extent()), settings, box_of) != kOk) return nullptr;
  return grid;
}

int tfe_surfgrid_build(tfe_mesh_t& mesh) {
  if (mesh.surface_grid) return kOk;
  // A mesh of 10 triangles still gets 125000 cells, and one of 100 million gets 64 million.
  const int root_cells = std::clamp(mesh.triangles.count, kMinRootCellsOfMesh, tfe_surfgrid_t::kMaxRootCells);
  tfe_mesh_log(mesh, kVerboseDetails, "   Creating surface grid with %d initial cells \n", root_cells);

  Owned<tfe_surfgrid_t> grid =
      tfe_surfgrid_new(mesh.input_box, root_cells, mesh.edges.count + mesh.triangles.count, {box_of_entity, &mesh});
  if (!grid) return kNoMemory;
  for (const int e : LiveIds(mesh.edges)) {
    // An edge that bounds a triangle lies within the box of that triangle, which goes in below.
    if (mesh.edges.has(e, EdgeFlag::Generated) || mesh.edges.has(e, EdgeFlag::BoundsTriangle)) continue;
    TFE_TRY(grid->insert(tfe_surfgrid_t::edge_item(e)));
  }
  for (const int f : LiveIds(mesh.triangles)) TFE_TRY(grid->insert(tfe_surfgrid_t::triangle_item(f)));

  // Handed over last, so that a failed insertion above drops the partial grid and leaves the mesh
  // without one.
  mesh.surface_grid = std::move(grid);
  tfe_mesh_log(mesh, kVerboseDetails, "   Surface grid created with %d initial cells \n", root_cells);
  return kOk;
}

}  // namespace tfe
