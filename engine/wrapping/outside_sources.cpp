/*
 * Decides which tetrahedra lie on the seed side of a wrap, from sources outside the class flood.
 * One way marks a given surface and the mesh triangles in a voxel grid and floods its exterior;
 * the other hands the triangles to a voxel wrap and asks it for the state of points. Both then
 * test sample points in each undecided tetrahedron, and one outside sample is enough. A separate
 * step keeps only the seed-side tetrahedra that can be reached from the anchors.
 */
#include "wrapping/outside_sources.h"

#include <algorithm>
#include <cmath>

#include "kernel/mesh/messages.h"
#include "kernel/search/voxel_grid.h"
#include "wrapping/wrap_flood.h"

namespace tfe {
namespace {

constexpr double kThird = 1.0 / 3.0;
constexpr double kVoxelPerHole = 0.1;
constexpr double kVoxelPerDiagonal = 0.001;
constexpr int kCoordinatesPerTriangle = 9;

// Whether some sample point of t passes the test.
template <typename IsOutside>
bool has_outside_sample(const tfe_mesh_t& mesh, int t, IsOutside&& is_outside) {
  // The weights are barycentric, so the same table of samples fits a tetrahedron of any shape.
  const Tetra& corners = mesh.tetras.vertices[t];
  return std::ranges::any_of(kTetraSamples, [&](const std::array<double, 4>& w) {
    const Vec3 point = w[0] * mesh.point(corners[0]) + w[1] * mesh.point(corners[1]) + w[2] * mesh.point(corners[2]) +
                       w[3] * mesh.point(corners[3]);
    return is_outside(point);
  });
}

// Anchor and barred tetrahedra keep their class whatever the samples say.
bool is_decided(int wrap_class) { return wrap_class == kClassAnchor || wrap_class == kClassBarred; }

// Gives class 2 to the undecided tetrahedra with an outside sample point, class 3 to the others.
template <typename IsOutside>
void decide_undecided(tfe_mesh_t& mesh, tfe_wrap_t& wrap, IsOutside&& is_outside) {
  for (const int t : LiveIds(mesh.tetras)) {
    if (is_decided(wrap.class_of(t))) continue;
    wrap.class_of(t) = has_outside_sample(mesh, t, is_outside) ? kClassSeedSide : kClassOtherSide;
  }
}

// As many cells along the box's longest side as voxels of the shrink-wrap fit in it.
int surface_grid_cells(const tfe_mesh_t& mesh, const tfe_wrap_t& wrap) {
  const Vec3 extent = mesh.input_box.extent();
  const double longest = std::max({extent.x, extent.y, extent.z});
  const double cells = std::ceil(longest / tfe_wrap_voxel_sizes(mesh, wrap).voxel);
  // A longest side of 10 with voxels of 0.03 gives 333.3, rounded up to 334 cells. The limit is
  // tested on the double, before the cast, so a huge ratio can't overflow the int; a flat or tiny
  // box still gets one cell.
  return cells >= tfe_voxgrid_t::kMaxCellsPerAxis ? tfe_voxgrid_t::kMaxCellsPerAxis
                                                  : std::max(1, static_cast<int>(cells));
}

// Reads the surface through its public interface, with triangle ids from 1, and stops at the first
// call that fails.
int mark_input_wrapped_surface(const tfe_mesh_t& mesh, const tessiva_mesh_t& surface, tfe_voxgrid_t& grid) {
  int count = 0;
  TFE_TRY(tessiva_mesh_get_triangle_count(&surface, &count));
  for (int f = 1; f <= count; ++f) {
    std::array<int, 3> ids{};
    TFE_TRY(tessiva_mesh_get_triangle_vertices(&surface, f, ids.data()));
    std::array<Vec3, 3> corners;
    for (int i = 0; i < 3; ++i) {
      std::array<double, 3> xyz{};
      TFE_TRY(tessiva_mesh_get_vertex_coordinates(&surface, ids[i], xyz.data()));
      // The surface is in input units, while the grid covers the box of the mesh, so each corner
      // is converted first.
      corners[i] = mesh.frame.from_input(Vec3{xyz[0], xyz[1], xyz[2]});
    }
    tfe_voxgrid_mark_triangle(grid, corners[0], corners[1], corners[2]);
  }
  return kOk;
}

}  // namespace

// Four corners, six edge midpoints, four face centres and the centroid: 15 samples. The weights of
// each row add up to 1.
const std::array<std::array<double, 4>, 15> kTetraSamples{{
    {1, 0, 0, 0},
    {0, 1, 0, 0},
    {0, 0, 1, 0},
    {0, 0, 0, 1},
    {0.5, 0.5, 0, 0},
    {0.5, 0, 0.5, 0},
    {0.5, 0, 0, 0.5},
    {0, 0.5, 0.5, 0},
    {0, 0.5, 0, 0.5},
    {0, 0, 0.5, 0.5},
    {kThird, kThird, kThird, 0},
    {kThird, kThird, 0, kThird},
    {kThird, 0, kThird, kThird},
    {0, kThird, kThird, kThird},
    {0.25, 0.25, 0.25, 0.25},
}};

// Fails if no wrapped surface was given. The surface and the mesh's own triangles must all be
// marked before the flood, because the marked cells are what holds it back.
int tfe_wrap_classify_from_surface(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  if (wrap.input_wrapped_surface == nullptr) return kFailure;
  const Owned<tfe_voxgrid_t> grid = tfe_voxgrid_new(mesh.input_box, surface_grid_cells(mesh, wrap));
  if (!grid) return kNoMemory;
  TFE_TRY(mark_input_wrapped_surface(mesh, *wrap.input_wrapped_surface, *grid));
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle& corners = mesh.triangles.vertices[f];
    tfe_voxgrid_mark_triangle(*grid, mesh.point(corners[0]), mesh.point(corners[1]), mesh.point(corners[2]));
  }
  TFE_TRY(tfe_voxgrid_flood_exterior(*grid));
  decide_undecided(mesh, wrap, [&](const Vec3& point) { return tfe_voxgrid_is_exterior(*grid, point); });
  return kOk;
}

int tfe_wrap_flood_from_class1(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  tfe_intlist_t reached;
  // Only a starting size; the checked pushes and the flood can let the list grow beyond it.
  TFE_TRY(reached.reserve(mesh.tetras.count / 4 + 11));
  for (const int t : LiveIds(mesh.tetras)) {
    if (wrap.class_of(t) == kClassAnchor) TFE_TRY(reached.push(t));
  }
  TFE_TRY(tfe_wrap_flood_fill(
      mesh, reached,
      {.classes = &wrap.classes, .accepted = {kClassSeedSide, 0, 0}, .transparency = wrap.transparency}));
  // First every seed-side tetrahedron is moved to the other side, then those that were reached are
  // moved back. What stays behind is the seed-side pockets with no path to an anchor. The anchors
  // are in the list too, but the class test leaves them unchanged.
  for (const int t : LiveIds(mesh.tetras)) {
    if (wrap.class_of(t) == kClassSeedSide) wrap.class_of(t) = kClassOtherSide;
  }
  for (const int t : reached) {
    if (wrap.class_of(t) == kClassOtherSide) wrap.class_of(t) = kClassSeedSide;
  }
  return kOk;
}

// Fills in each size that wasn't given, in an order that matters: the penetration falls back on
// the hole, and the voxel on hole, gap, resolution and box. With a hole size of 2, a gap of 3, a
// box diagonal of 100 and a tiny resolution, hole and penetration are 1, and the voxel is the
// largest of 0.1, 0.3 and 0.1, so 0.3.
VoxelSizes tfe_wrap_voxel_sizes(const tfe_mesh_t& mesh, const tfe_wrap_t& wrap) {
  const WrapOptions& given = wrap.options;
  const double r = tfe_wrap_resolution(mesh);
  VoxelSizes sizes{};
  sizes.hole = given.hole_size > 0 ? given.hole_size / 2 : r;
  sizes.penetration = given.penetration_depth > 0 ? given.penetration_depth : sizes.hole;
  sizes.minimum_penetration = std::max(given.minimum_penetration_depth, 0.0);
  sizes.gap = given.gap_size > 0 ? given.gap_size : r;
  const double diagonal = norm(mesh.input_box.extent());
  sizes.voxel =
      given.voxel_size > 0
          ? given.voxel_size
          : std::max({kVoxelPerHole * sizes.hole, kVoxelPerHole * sizes.gap, r, kVoxelPerDiagonal * diagonal});
  return sizes;
}

int tfe_wrap_classify_vsw(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  const VoxelSizes sizes = tfe_wrap_voxel_sizes(mesh, wrap);
  tfe_mesh_log(mesh, kVerboseStages,
               " Wrapper : calling VSW with parameters : \n  voxel_size = %e\n  hole_size = %e\n  penetration_depth = "
               "%e\n  minimum_penetration_depth = %e\n  gap_size = %e\n  relatively to numerical precision of %e\n",
               sizes.voxel, sizes.hole, sizes.penetration, sizes.minimum_penetration, sizes.gap,
               tfe_wrap_resolution(mesh));
  VoxelWrap envelope = tfe_vsw_new(sizes);
  if (!envelope) return kNoMemory;
  {
    // The block limits the life of the coordinate list, so its memory is released before the run,
    // which needs memory of its own.
    List<double> records;
    // Nine numbers for each triangle slot. Deleted and transparent triangles use none of theirs,
    // so the unchecked pushes always fit.
    TFE_TRY(records.reserve_more(std::int64_t{kCoordinatesPerTriangle} * mesh.triangles.count));
    for (const int f : LiveIds(mesh.triangles)) {
      // When transparency is on, these triangles are withheld, so the voxel wrap doesn't see them
      // as walls.
      if (wrap.transparency && tfe_wrap_face_is_transparent(mesh, f)) continue;
      for (const int v : mesh.triangles.vertices[f]) {
        const Vec3& p = mesh.point(v);
        for (const double x : {p.x, p.y, p.z}) records.push_reserved(x);
      }
    }
    if (tfe_vsw_add_triangles(*envelope, records) != 0) return kFailure;
  }
  const int run = tfe_vsw_run(*envelope);
  // Told apart from other failures because the user can cure it: the message is logged at every
  // verbosity, and the caller gets kNoMemory.
  if (run == kVoxelGridTooLarge) {
    tfe_mesh_log(mesh, kVerboseAlways, " Voxel grid of the wrap too large: raise wrap_voxel_size\n");
    return kNoMemory;
  }
  if (run != 0) return kFailure;
  tfe_mesh_log(mesh, kVerboseDetails, " VSW succesfull\n");
  tfe_mesh_log(mesh, kVerboseDetails, " Using VSW classifcation\n");

  // Only the state kVoxelOutside counts as outside; a sample in any other state doesn't put its
  // tetrahedron on the seed side.
  decide_undecided(mesh, wrap,
                   [&](const Vec3& point) { return tfe_vsw_voxel_state(*envelope, point) == kVoxelOutside; });
  tfe_mesh_log(mesh, kVerboseDetails, " Closing VSW session \n");
  return kOk;
}

}  // namespace tfe
