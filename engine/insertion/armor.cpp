/*
 * Surrounds an input with armor vertices, in three stages. The primary call empties the mesh and
 * builds a cube of five tetrahedra, so it has to precede the other insertions; it then inserts
 * points on the sides of a lattice around the input box. The secondary stage spans calls that
 * share mesh.armor_grid: the grid is created, collects sizes or metrics at given points, and is
 * used up when its cell centres become vertices. The third call records mesh.flow_box, which its
 * own side tests read, and inserts a full lattice point by point.
 */
#include "insertion/armor.h"

#include <algorithm>
#include <cmath>

#include "insertion/armor_grid.h"
#include "insertion/insertion_options.h"
#include "insertion/normalisation.h"
#include "kernel/geometry/tensor.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/selection.h"
#include "operators/vertex_insertion.h"
#include "sizing/edge_length.h"
#include "sizing/size_bounds.h"

namespace tfe {
namespace {

// The order matters: make_cube appends the corners in this order to an empty mesh, so they become
// vertices 1 to 8, the numbers that kCubeTetras uses.
constexpr std::array<Vec3, 8> kCubeCorners{
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};

// Vertices and neighbours are numbered from 1. neighbours[i] is the tetrahedron across the face
// opposite vertices[i], and 0 means that the face lies on the outside of the cube.
struct CubeTetra {
  Tetra vertices;
  std::array<int, 4> neighbours;
};
// The third tetrahedron is the middle one and touches the other four, each of which cuts off one
// corner of the cube. The links must agree in both directions: the first has 3 opposite its vertex
// 2, across the face 1, 3, 6, and the third has 1 opposite its vertex 8, across the same face.
constexpr std::array<CubeTetra, 5> kCubeTetras{{
    {.vertices = {1, 2, 3, 6}, .neighbours = {0, 3, 0, 0}},
    {.vertices = {1, 3, 4, 8}, .neighbours = {0, 0, 3, 0}},
    {.vertices = {1, 6, 3, 8}, .neighbours = {5, 2, 4, 1}},
    {.vertices = {1, 5, 6, 8}, .neighbours = {0, 3, 0, 0}},
    {.vertices = {3, 6, 7, 8}, .neighbours = {0, 0, 3, 0}},
}};

constexpr double kSizePerSpacing = 0.707;
constexpr int kTetrasPerPoint = 5;
constexpr int kAttemptsPerCompaction = 10001;

// Resolutions are points or cells along the longest side of a lattice.
constexpr int kMinPrimaryResolution = 10;
constexpr int kMaxResolution = 200;
// From this primary resolution on, the centre of the cube gets a vertex of its own.
constexpr int kResolutionNeedingCentre = 101;
constexpr int kThirdResolution = 40;

// The primary lattice lies this far from the input box towards the nearest side of the cube.
constexpr double kPrimaryReach = 0.707;

// The margins of the other lattices around their boxes, as shares of the extent.
constexpr double kSecondaryMargin = 0.01;
// Negative, so the box shrinks: an extent of 10 loses 1 at each end and leaves 8.
constexpr double kSecondaryMarginInFlowBox = -0.1;
constexpr double kThirdMargin = 0.55;
constexpr double kSymmetryClearance = 0.05;

using LatticeIndex = std::array<int, 3>;

// The intervals start at zero and have to be set to at least 1 on each axis before point() is
// called, which divides by them.
struct Lattice {
  Box box;
  LatticeIndex intervals{};

  Vec3 point(const LatticeIndex& at) const {
    Vec3 p;
    for (int axis = 0; axis < 3; ++axis) {
      // Blending both ends, rather than adding steps to the minimum, lands exactly on box.max at
      // the last index. With 4 intervals from 0 to 8, index 1 gives 0.75 * 0 + 0.25 * 8 = 2.
      const double share = static_cast<double>(at[axis]) / intervals[axis];
      p[axis] = (1 - share) * box.min[axis] + share * box.max[axis];
    }
    return p;
  }
};

// The diameter of a sphere, in edges, that so many vertices would cover.
double diameter_in_edges(int vertices) {
  // A sphere of diameter d has the area pi * d * d. Counting one square edge of area for each
  // vertex gives d = sqrt(vertices / pi).
  constexpr double kPi = 3.14159;
  return std::sqrt(vertices / kPi);
}

// The side of the cube in a unit of the frame. A large one means that the input has fine details.
int cube_side_in(const tfe_mesh_t& mesh, double unit) {
  return static_cast<int>(max_component(mesh.outer_box.extent()) / unit);
}

int primary_resolution(const tfe_mesh_t& mesh, int input_vertices) {
  constexpr double kFrameUnitsPerPoint = 0x1p14;
  constexpr double kEdgesPerPoint = 64;
  constexpr double kVerticesPerColumn = 60;
  // With a flow box the count of input vertices and the detail play no part: the lattice stays at
  // its coarsest.
  if (mesh.params.create_cfd_box != 0) return kMinPrimaryResolution;
  const int by_detail = cube_side_in(mesh, kFrameUnitsPerPoint);
  const auto by_diameter = static_cast<int>(diameter_in_edges(input_vertices) / kEdgesPerPoint);
  const auto affordable = static_cast<int>(std::sqrt(input_vertices / kVerticesPerColumn));
  // The finer of the two wishes wins, but no more than the input can afford. For 240000 vertices
  // and a cube side of 2^20, by_detail is 64, by_diameter 4 and affordable 63, so the result is
  // 63. The clamp comes last, so a small input still gets 10.
  return std::clamp(std::min(std::max(by_detail, by_diameter), affordable), kMinPrimaryResolution, kMaxResolution);
}

int secondary_resolution(const tfe_mesh_t& mesh, int input_vertices) {
  constexpr double kFrameUnitsPerCell = 0x1p15;
  constexpr double kEdgesPerCell = 32;
  constexpr double kVerticesPerCell = 10;
  const int by_detail = cube_side_in(mesh, kFrameUnitsPerCell);
  const auto affordable = static_cast<int>(std::pow(input_vertices / kVerticesPerCell, 1.0 / 3));
  const auto by_diameter = static_cast<int>(diameter_in_edges(input_vertices) / kEdgesPerCell);
  // Here `affordable` limits only the wish by detail, not the one by diameter. For 50000 vertices
  // and a cube side of 2^20 the values are 32, 17 and 3, which gives 17. There is no lower bound:
  // a small input without fine detail comes to 0, which the caller takes as no grid at all.
  const int resolution = std::min(std::max(std::min(by_detail, affordable), by_diameter), kMaxResolution);
  tfe_mesh_log(mesh, kVerboseDetails, "Secondary armor base : %d (%d %d %d)\n", resolution, by_diameter, by_detail,
               affordable);
  return resolution;
}

int reserve_points(tfe_mesh_t& mesh, int points) {
  TFE_TRY(tfe_mesh_reserve_vertices(mesh, points));
  return tfe_mesh_reserve_tetra(mesh, kTetrasPerPoint * points);
}

// The new vertex is the mesh's last.
int append_point(tfe_mesh_t& mesh, VertexKind kind, const Vec3& point) {
  const int v = tfe_mesh_new_vertex(mesh, kind);
  if (v == 0) return kNoMemory;
  mesh.vertices.point[v] = point;
  return kOk;
}

// Sizes go to the slot vertices.count, which is right only because append_point has just made the
// last vertex. The size and tensor arrays are optional and are filled only where they exist, so
// that they agree with scalar_size.
int append_sized_point(tfe_mesh_t& mesh, VertexKind kind, const Vec3& point, double size) {
  TFE_TRY(append_point(mesh, kind, point));
  VertexStore& vertices = mesh.vertices;
  vertices.scalar_size[vertices.count] = size;
  vertices.size.set_if_exists(vertices.count, size);
  vertices.tensor.set_if_exists(vertices.count, tfe_metric_tensor_isotropic(size));
  return kOk;
}

int make_cube(tfe_mesh_t& mesh) {
  tfe_mesh_free_connectivity(mesh);
  tfe_mesh_install_quality_plain_generic(mesh);
  VertexStore& vertices = mesh.vertices;
  TetraStore& tetras = mesh.tetras;
  // The counts go back to zero before anything is appended, because the table of tetrahedra relies
  // on the corners being vertices 1 to 8.
  vertices.count = vertices.deleted = tetras.count = tetras.deleted = 0;
  TFE_TRY(tfe_mesh_reserve_vertices(mesh, kCubeCorners.size()));
  TFE_TRY(tfe_mesh_reserve_tetra(mesh, kCubeTetras.size()));
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_sizes(mesh));

  // Corners are multiples of outer_box.max alone, so the first one lies at the origin. The size is
  // taken from the x side for all eight, which fits a cube.
  const Vec3 side = mesh.outer_box.max;
  for (const Vec3& corner : kCubeCorners) {
    const Vec3 point{corner.x * side.x, corner.y * side.y, corner.z * side.z};
    TFE_TRY(append_sized_point(mesh, VertexKind::CubeCorner, point, kSizePerSpacing * side.x));
  }
  vertices.cube_corners = vertices.box_watermark = vertices.count;
  for (const CubeTetra& tetra : kCubeTetras) {
    const int t = append_slot(tetras);
    tetras.vertices[t] = tetra.vertices;
    // The links are copied from the table along with the vertices, so they need no search.
    tetras.neighbours[t] = tetra.neighbours;
  }
  TFE_TRY(tfe_mesh_alloc_tetra_spheres(mesh));
  return tfe_mesh_build_vertex_tetra(mesh);
}

Box primary_box(const tfe_mesh_t& mesh) {
  // The margin is a share below 1 of the smallest gap between input and cube, so the lattice stays
  // inside the cube. With a cube from 0 to 100 and an input from 40 to 60 on each axis, the gap is
  // 40, the margin 28.28, and the box runs from 11.72 to 88.28.
  const Vec3 gaps = min_per_axis(mesh.outer_box.max - mesh.input_box.max, mesh.input_box.min - mesh.outer_box.min);
  const double margin = kPrimaryReach * std::min({mesh.outer_box.max.x, gaps.x, gaps.y, gaps.z});
  return mesh.input_box.grown({margin, margin, margin});
}

// Each point on the sides of the lattice, once.
int append_lattice_sides(tfe_mesh_t& mesh, const Lattice& lattice, double size) {
  const auto [nx, ny, nz] = lattice.intervals;
  // All the lattice points less the inner ones, plus one spare. With 2 intervals on each axis that
  // is 27 - 1 + 1 = 27, while the loops append 18 + 6 + 2 = 26 points.
  TFE_TRY(reserve_points(mesh, (nx + 1) * (ny + 1) * (nz + 1) - (nx - 1) * (ny - 1) * (nz - 1) + 1));
  const auto append_pair = [&](const LatticeIndex& low, const LatticeIndex& high) {
    TFE_TRY(append_sized_point(mesh, VertexKind::OuterArmor, lattice.point(low), size));
    return append_sized_point(mesh, VertexKind::OuterArmor, lattice.point(high), size);
  };
  for (int j = 0; j <= ny; ++j) {
    for (int k = 0; k <= nz; ++k) TFE_TRY(append_pair({0, j, k}, {nx, j, k}));
  }
  // The x sides above already hold the points with i = 0 and i = nx, so they are left out here.
  // The last loop leaves out the ends of j too, or edges and corners of the lattice would get
  // duplicate vertices.
  for (int i = 1; i < nx; ++i) {
    for (int k = 0; k <= nz; ++k) TFE_TRY(append_pair({i, 0, k}, {i, ny, k}));
  }
  for (int i = 1; i < nx; ++i) {
    for (int j = 1; j < ny; ++j) TFE_TRY(append_pair({i, j, 0}, {i, j, nz}));
  }
  return kOk;
}

enum class Order { LastToFirst, FirstToLast };

// Inserts the vertices from `first` on, in passes that ask for less and less, and calls report(pass, remaining) after
// each. Going forwards, a vertex is located from the one before it.
template <typename Report>
int insert_in_passes(tfe_mesh_t& mesh, int first, Order order, Report report) {
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  const VertexStore& vertices = mesh.vertices;
  // Zero when nothing was appended after `first`, and then no pass runs. Both orders cover the
  // range from `first` to vertices.count: with 9 and 34, 26 vertices are visited as 9 to 34 or as
  // 34 to 9. The vertex count must therefore stay the same during the passes.
  const int count = vertices.count - first + 1;
  tfe_insert_ws_t ws;
  int remaining = count;
  int attempts = 0;
  // Vertices that the last pass still refuses are left without a tetrahedron, and the result is
  // kOk all the same; `report` is told how many remain.
  for (int pass = 0; pass < std::ssize(tfe_armor_pass_table) && remaining > 0; ++pass) {
    for (int i = 0; i < count; ++i) {
      ws.vertex = order == Order::FirstToLast ? first + i : vertices.count - i;
      // A tetrahedron on the vertex means that an earlier pass put it in. This is what lets each
      // pass retry only the refused ones.
      if (vertices.tetra[ws.vertex] != 0) continue;
      // Neighbouring numbers are mostly neighbouring points, so the search starts close by. If the
      // previous vertex was not inserted, its entry is 0, the same value as when no start is
      // given.
      ws.start_tet = order == Order::FirstToLast && i > 0 ? vertices.tetra[ws.vertex - 1] : 0;
      bool inserted = false;
      TFE_TRY(tfe_insert_point_commit(mesh, ws, tfe_armor_pass_table[pass], inserted));
      if (inserted) --remaining;
      // Attempts are counted across all the passes and include the failed ones. The start
      // tetrahedron is read from the vertex again at each step, so no number is carried over a
      // compaction.
      if (++attempts % kAttemptsPerCompaction == 0) TFE_TRY(tfe_mesh_compress_tetra_auto(mesh));
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, attempts));
    }
    report(pass, remaining);
  }
  return kOk;
}

int append_cell_centres(tfe_mesh_t& mesh, const tfe_armor_grid_t& grid) {
  TFE_TRY(reserve_points(mesh, grid.cell_count()));
  VertexStore& vertices = mesh.vertices;
  // With boundary layers, metrics spread from the layers instead.
  const bool takes_metrics = !tfe_mesh_has_layer_constraints(mesh);
  for (int cell = 0; cell < grid.cell_count(); ++cell) {
    const Vec3 centre = grid.centre(cell);
    // Two tests can make a centre an outer one: lying beyond the input box, which a grown grid
    // allows near its rim, or being exterior by size.
    const bool outside = !mesh.input_box.contains(centre) || tfe_size_is_exterior(mesh, centre);
    TFE_TRY(append_point(mesh, outside ? VertexKind::OuterArmor : VertexKind::InnerArmor, centre));
    if (!mesh.params.is_anisotropic()) {
      vertices.size[vertices.count] = grid.size_at_centre(mesh, cell);
    } else if (takes_metrics) {
      tfe_mesh_set_vertex_size(mesh, vertices.count, grid.metric_at_centre(mesh, cell));
    }
  }
  return kOk;
}

// The side of the symmetry gets points of its own, when the model is joined to it.
bool is_near_symmetry_side(const tfe_mesh_t& mesh, const Vec3& p) {
  const BoxSymmetry symmetry = mesh.params.create_cfd_box_symmetry;
  if (symmetry == BoxSymmetry::None) return false;
  const int axis = symmetry_axis(symmetry);
  const Box& model = mesh.flow_box;
  // With a model from 0 to 10 along the axis the clearance is 0.5, so on an upper side the points
  // above 9.5 count as near, and on a lower side those below 0.5.
  const double clearance = kSymmetryClearance * model.extent()[axis];
  return is_upper_side(symmetry) ? p[axis] > model.max[axis] - clearance : p[axis] < model.min[axis] + clearance;
}

// The lattice reaches past the sides of a tight box, which its points must keep as clear as the symmetry side: beyond
// them they are outside the domain, and near them each one's cavity runs along the box's few long triangles.
bool is_near_box_side(const tfe_mesh_t& mesh, const Vec3& p) {
  // The input box is shrunk by 5 % of the extent of the flow box, not of its own, so mesh.flow_box
  // has to be set before this is asked.
  const Box inside = mesh.input_box.grown(-kSymmetryClearance * mesh.flow_box.extent());
  return !inside.contains(p);
}

int insert_whole_lattice(tfe_mesh_t& mesh, const Lattice& lattice) {
  const auto [nx, ny, nz] = lattice.intervals;
  const int points = (nx + 1) * (ny + 1) * (nz + 1);
  TFE_TRY(reserve_points(mesh, points));
  tfe_insert_ws_t ws;
  int last_inserted = 0;
  int attempts = 0;
  int successes = 0;
  for (int n = 0; n < points; ++n) {
    // Unrolls n with z running fastest, then y, then x, so that successive points are mostly
    // neighbours. With ny = 2 and nz = 3, n = 17 gives row 4 and the index (1, 1, 1), since 1 * 12
    // + 1 * 4 + 1 = 17.
    const int row = n / (nz + 1);
    const Vec3 point = lattice.point({row / (ny + 1), row % (ny + 1), n % (nz + 1)});
    TFE_TRY(append_point(mesh, VertexKind::InnerArmor, point));
    // The vertex was appended before this test, so a point skipped here keeps its number but is
    // not inserted, and it is not counted in `attempts`.
    if (is_near_symmetry_side(mesh, point) || is_near_box_side(mesh, point)) continue;

    ws.vertex = mesh.vertices.count;
    // Starts from the last vertex that went in, not simply the previous one, which may have been
    // skipped or refused and then has no tetrahedron to offer.
    ws.start_tet = last_inserted == 0 ? 0 : mesh.vertices.tetra[last_inserted];
    bool inserted = false;
    TFE_TRY(tfe_insert_point_commit(mesh, ws, tfe_single_insert_opts, inserted));
    if (inserted) {
      last_inserted = ws.vertex;
      ++successes;
    }
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, ++attempts));
  }
  tfe_mesh_log(mesh, kVerboseDetails, "Third armor vertices insertion : %d/%d\n", successes, attempts);
  return kOk;
}

}  // namespace

int tfe_armor_insert_primary(tfe_mesh_t& mesh, int input_vertices) {
  TFE_TRY(make_cube(mesh));

  const int resolution = primary_resolution(mesh, input_vertices);
  Lattice lattice{.box = primary_box(mesh)};
  const Vec3 extent = lattice.box.extent();
  // The resolution is at least 10, so the divisor is never zero. A box without extent gives a
  // spacing of 0, which the loop below turns into one interval for each axis.
  const double spacing = max_component(extent) / (resolution - 1);
  for (int axis = 0; axis < 3; ++axis) {
    // Shorter sides get fewer points at about the same spacing. An extent of (90, 45, 10) at
    // resolution 10 has the spacing 10, so 9, 4 and 1 points, and 8, 3 and 1 intervals.
    const int points = spacing > 0 ? static_cast<int>(extent[axis] / spacing) : 0;
    lattice.intervals[axis] = std::max(points - 1, 1);
  }

  // Taken before the lattice is appended, so the passes leave out the cube corners, which are in
  // the tetrahedra already.
  const int first = mesh.vertices.count + 1;
  TFE_TRY(append_lattice_sides(mesh, lattice, kSizePerSpacing * spacing));
  if (resolution >= kResolutionNeedingCentre) {
    // Appended last, and the passes run from last to first, so the centre is tried before the
    // points on the sides.
    TFE_TRY(append_point(mesh, VertexKind::InnerArmor, (mesh.outer_box.min + mesh.outer_box.max) / 2));
  }
  return insert_in_passes(mesh, first, Order::LastToFirst, [&](int pass, int remaining) {
    tfe_mesh_log(mesh, kVerboseDetails, "Armor vertices insertion %d : %d / %d (%d, %d, %d) remaining\n", pass,
                 remaining, mesh.vertices.count - first + 1, lattice.intervals[0] + 1, lattice.intervals[1] + 1,
                 lattice.intervals[2] + 1);
  });
}

int tfe_armor_create_secondary_grid(tfe_mesh_t& mesh, int input_vertices, int& resolution) {
  // A grid from an earlier call is dropped first. If the resolution then comes to 0, none is left,
  // and the two calls that follow have nothing to do.
  mesh.armor_grid.reset();
  resolution = secondary_resolution(mesh, input_vertices);
  if (resolution == 0) return kOk;

  Owned<tfe_armor_grid_t> grid = make_owned<tfe_armor_grid_t>();
  if (!grid) return kNoMemory;
  const double margin = mesh.params.create_cfd_box == 0 ? kSecondaryMargin : kSecondaryMarginInFlowBox;
  const Box box = mesh.input_box.grown(margin * mesh.input_box.extent());
  TFE_TRY(grid->reset(box, resolution, mesh.params.is_anisotropic()));
  mesh.armor_grid = std::move(grid);
  return kOk;
}

void tfe_armor_set_secondary_size(tfe_mesh_t& mesh, const Vec3& point, std::span<const double> values) {
  if (!mesh.armor_grid) return;
  const Frame& frame = mesh.frame;
  // Points and sizes arrive in input coordinates and are brought into the frame here. An isotropic
  // size is a length, so it only needs the scale, and `values` must hold at least one entry;
  // otherwise it holds a tensor.
  if (mesh.params.is_anisotropic()) {
    mesh.armor_grid->add_point(frame.from_input(point), frame.from_input(to_tensor(values)));
  } else {
    mesh.armor_grid->add_point(frame.from_input(point), std::array{values[0] * frame.scale});
  }
}

int tfe_armor_insert_secondary(tfe_mesh_t& mesh) {
  // Taking the grid out of the mesh uses it up: a second call finds none and returns at once.
  Owned<tfe_armor_grid_t> grid = std::move(mesh.armor_grid);
  if (!grid) return kOk;
  const int points = grid->cell_count();
  tfe_mesh_log(mesh, kVerboseDetails, "Secondary armor vertices : %d\n", points);

  tfe_mesh_install_quality_plain_generic(mesh);
  const int first = mesh.vertices.count + 1;
  TFE_TRY(append_cell_centres(mesh, *grid));
  // The centres and their sizes are vertices by now, so the grid's memory is released before the
  // insertion needs its own. The messages below use `points`, copied earlier.
  grid.reset();

  TFE_TRY(tfe_mesh_alloc_tetra_spheres(mesh));
  return insert_in_passes(mesh, first, Order::FirstToLast, [&](int pass, int remaining) {
    tfe_mesh_log(mesh, kVerboseDetails, "Secondary armor vertices insertion %d : %d / %d remaining\n", pass, remaining,
                 points);
  });
}

int tfe_armor_insert_third(tfe_mesh_t& mesh, const Box& model_box, double coarsest_size) {
  mesh.flow_box = {.min = mesh.frame.from_input(model_box.min), .max = mesh.frame.from_input(model_box.max)};
  const Vec3 extent = mesh.flow_box.extent();
  const double longest = max_component(extent);
  // A model without extent or with coordinates that are not finite would give divisions by zero
  // below, so it is a failure.
  if (!is_finite(extent) || longest <= 0) return kFailure;

  // The lattice only fills the far field until the sizes take over. Where the surface asks for nothing as fine as
  // its own spacing, a finer lattice would be points that no size wants, and that an isotropic run never removes.
  Lattice lattice{.box = mesh.flow_box.grown(kThirdMargin * extent)};
  const double spacing_floor = coarsest_size * mesh.frame.scale;
  for (int axis = 0; axis < 3; ++axis) {
    // In floating point until the bound is known: a size far below the model's would overflow an int.
    double intervals = std::floor(kThirdResolution * (extent[axis] / longest));
    // The coarser limit wins. For an extent of (100, 50, 20) the first rule gives 40, 20 and 8
    // intervals; the box grown by 55 % at each end measures 210, 105 and 42, so a floor of 10
    // allows 21, 10 and 4. A floor of zero or less sets no limit.
    if (spacing_floor > 0) intervals = std::min(intervals, std::floor(lattice.box.extent()[axis] / spacing_floor));
    lattice.intervals[axis] = std::max(static_cast<int>(intervals), 1);
  }
  tfe_mesh_log(mesh, kVerboseDetails, "Third armor base : %d %d %d\n", lattice.intervals[0], lattice.intervals[1],
               lattice.intervals[2]);
  return insert_whole_lattice(mesh, lattice);
}

void tfe_armor_drop_mesh_hashes(tfe_mesh_t& mesh) { tfe_mesh_free_hashes(mesh); }

}  // namespace tfe
