// The cartesian core, in its phases: the grid over the model's box, the helper vertices that would refuse its nodes
// cleared, its nodes, the cells whose corners went in, the cells next to empty ones dropped, and the insertion passes.

#include "hybrid/cartesian_core.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hybrid/complex_insertion.h"
#include "hybrid/complex_tools.h"
#include "hybrid/conformity_options.h"
#include "hybrid/insertion_pass.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/quality/tetra_measures.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_smoothing.h"
#include "sizing/point_size.h"

namespace tfe {
namespace {

// The repair of a node's cavity adds at most this many tetrahedra. A bound on the boundary faces tested instead
// would end the repair of nearly every cavity, for at this point a node's cavity holds hundreds of tetrahedra.
constexpr int kNodeRepairAdditions = 21;

constexpr tfe_op_opts_t kNodeInsertion = with_bound_only({.flags = kConformInsertGridNode,
                                                          .min_volume = kConformTolerance,
                                                          .min_quality = 0.001,
                                                          .max_removals = kUnlimited,
                                                          .max_additions = kNodeRepairAdditions,
                                                          .max_face_tests = kUnlimited});

// The same for a node that the walk did not reach.
constexpr tfe_op_opts_t kStalledNodeInsertion =
    with_flags(kNodeInsertion, kConformInsertGridNode | TFE_INS_GATHER_TOUCHING);

// Passes go on while they insert at least this share of what they try.
constexpr double kWorthwhilePercentage = 5.0;

constexpr int kCellCorners = 8;
constexpr std::array<std::array<int, 3>, kCellCorners> kCornerOffsets{
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};

using Index = std::array<int, 3>;

// The grid is a cube of n cells a side from the box's lower corner. Only the cells over the box hold anything: those
// beyond it count as empty.
struct Grid {
  Vec3 origin;
  double spacing = 0;
  int n = 0;
  Index cells{};  // along each axis, over the box

  std::int64_t node_count() const { return std::int64_t{cells[0] + 1} * (cells[1] + 1) * (cells[2] + 1); }
  std::int64_t cell_count() const { return std::int64_t{cells[0]} * cells[1] * cells[2]; }
  bool holds_cell(const Index& c) const {
    return c[0] >= 0 && c[1] >= 0 && c[2] >= 0 && c[0] < cells[0] && c[1] < cells[1] && c[2] < cells[2];
  }
  int node(const Index& p) const { return ((p[0] * (cells[1] + 1)) + p[1]) * (cells[2] + 1) + p[2]; }
  int cell(const Index& c) const { return ((c[0] * cells[1]) + c[1]) * cells[2] + c[2]; }
  Vec3 point(const Index& p) const { return origin + spacing * Vec3{1.0 * p[0], 1.0 * p[1], 1.0 * p[2]}; }
};

struct CartesianCore {
  tfe_mesh_t& mesh;
  int colour;
  Grid grid;
  int cells_created = 0;     // those with all eight corners in the mesh
  int cells_kept = 0;        // of those, the ones away from the band along the surface
  List<int> node_vertices;   // 0 where the node did not go in
  List<int> cell_complexes;  // 0 where the cell has none
  tfe_insert_ws_t insertion;
  tfe_conform_ws_t ws;
};

int compute_box(CartesianCore& core, bool& any) {
  tfe_mesh_t& mesh = core.mesh;
  any = false;
  Box box;
  for (const int v : LiveIds(mesh.vertices)) {
    if (mesh.vertices.is_surface(v)) box.include(mesh.point(v));
  }
  double perimeters = 0;
  int triangles = 0;
  for (const int f : LiveIds(mesh.triangles)) {
    const auto [a, b, c] = mesh.triangles.vertices[f];
    perimeters += distance(mesh.point(a), mesh.point(b)) + distance(mesh.point(b), mesh.point(c)) +
                  distance(mesh.point(c), mesh.point(a));
    ++triangles;
  }
  if (triangles == 0) return kOk;

  const double mean_edge = perimeters / 3 / triangles;
  const Vec3 extent = box.max - box.min;
  const double largest = max_component(extent);
  const double cells = largest / mean_edge + 1.0;
  if (!(cells < std::numeric_limits<int>::max())) return kNoMemory;
  Grid& grid = core.grid;
  grid.n = static_cast<int>(cells);
  grid.origin = box.min;
  grid.spacing = largest / grid.n;
  for (int axis = 0; axis < 3; ++axis) {
    const double span = to_array(extent)[axis];
    grid.cells[axis] = std::min(grid.n, static_cast<int>(std::ceil(span / grid.spacing)));
  }
  tfe_mesh_log(mesh, kVerboseStages, "bbox_X  : (%lf, %lf)\n", box.min.x, box.max.x);
  tfe_mesh_log(mesh, kVerboseStages, "bbox_Y  : (%lf, %lf)\n", box.min.y, box.max.y);
  tfe_mesh_log(mesh, kVerboseStages, "bbox_Z  : (%lf, %lf)\n", box.min.z, box.max.z);
  tfe_mesh_log(mesh, kVerboseStages, "number of subdivisions : %d\n", grid.n);

  if (grid.node_count() > std::numeric_limits<int>::max()) return kNoMemory;
  TFE_TRY(core.node_vertices.reserve(static_cast<int>(grid.node_count())));
  TFE_TRY(core.cell_complexes.reserve(static_cast<int>(grid.cell_count())));
  any = true;
  return kOk;
}

// The ball of v into the workspace's sweep ball, when it lies within the colour.
int collect_within_colour(CartesianCore& core, int v, bool& collected) {
  tfe_ball_t& ball = core.ws.sweep_ball;
  ball.reset();
  ball.colour = core.colour;
  return tfe_mesh_collect_ball_of(core.mesh, ball, v, collected);
}

// Of the vertices of a collected ball, the one nearest its centre.
int nearest_in_ball(const tfe_mesh_t& mesh, const tfe_ball_t& ball) {
  const auto distance_to = [&](int w) { return squared_distance(mesh.point(ball.centre), mesh.point(w)); };
  return std::ranges::min(ball.vertices, {}, distance_to);
}

// Takes v out, onto its best neighbour or else onto its nearest, of which it may be a double; where it must stay, it
// goes where its tetrahedra are best. Each collapse and move must leave every tetrahedron that it makes better than
// the worst it replaces, so that a run whose core then fails keeps no worse tetrahedra than it had.
int clear_helper(CartesianCore& core, int v) {
  tfe_mesh_t& mesh = core.mesh;
  tfe_ball_t& ball = core.ws.sweep_ball;
  bool removed = false;
  TFE_TRY(tfe_conform_remove_vertex(mesh, core.ws, v, 0, removed, kConformBetterBall));
  bool collected = false;
  if (!removed) TFE_TRY(collect_within_colour(core, v, collected));
  if (collected) {
    TFE_TRY(tfe_conform_remove_vertex(mesh, core.ws, v, nearest_in_ball(mesh, ball), removed, kConformBetterBall));
  }
  if (removed) return kOk;
  TFE_TRY(collect_within_colour(core, v, collected));
  bool moved = false;
  return collected ? tfe_op_smooth_vertex(mesh, ball, kConformBetterBall, moved) : kOk;
}

// Recovery may leave a helper vertex (a Steiner, armor or provisional point) a hair from another vertex: the
// tetrahedra on the edge between them fall below the bound that the star of a grid node must reach, and every node
// whose cavity meets them is refused. In grid order a node's cavity spans the solid, so one such vertex leaves a hole
// of many cells deep inside the core. They are cleared first, as the free vertices around a complex are.
int clear_helper_slivers(CartesianCore& core) {
  tfe_mesh_t& mesh = core.mesh;
  core.ws.colour = core.colour;
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, v));
    if (mesh.vertices.is_deleted(v) || !is_helper_kind(mesh.vertices.kind(v)) || mesh.vertices.tetra[v] == 0) continue;
    bool collected = false;
    TFE_TRY(collect_within_colour(core, v, collected));
    if (!collected) continue;
    double worst = kInfinity;
    for (const int t : core.ws.sweep_ball.tetras) worst = std::min(worst, tfe_quality_tet_cached(mesh, t));
    if (worst < kNodeInsertion.min_quality) TFE_TRY(clear_helper(core, v));
  }
  return kOk;
}

// Whether a node that did not go in may go in once the nodes after it are in: its cavity was refused for its shape,
// not for lying where the core may not go.
bool may_go_in_later(const tfe_insert_ws_t& ws) {
  return ws.status == CavityStatus::None || ws.status >= CavityStatus::TooManyFaceTests;
}

// v is the node's new vertex, or 0 when it did not go in.
int insert_node(CartesianCore& core, const Index& p, int& hint, int& v, bool& may_retry) {
  tfe_mesh_t& mesh = core.mesh;
  const Vec3 point = core.grid.point(p);
  v = tfe_mesh_new_vertex(mesh, VertexKind::Volume);
  if (v == 0) return kNoMemory;
  mesh.vertices.point[v] = point;
  tfe_point_size_t size;
  TFE_TRY(tfe_size_at_point(mesh, point, size, {}, hint));
  tfe_size_set_vertex_metric(mesh, v, size);

  tfe_insert_ws_t& insertion = core.insertion;
  const auto find_cavity = [&](const tfe_op_opts_t& opts, bool& found) {
    insertion.reset();
    insertion.vertex = v;
    insertion.start_tet = hint;
    insertion.colour = core.colour;
    return tfe_insert_find_cavity(mesh, insertion, opts, found);
  };
  bool valid = false;
  bool committed = false;
  TFE_TRY(find_cavity(kNodeInsertion, valid));
  // Every node lies inside the start cube, but the walk toward one can stall among the tetrahedra that recovery left,
  // which would leave a hole of eight cells deep inside the core: the search that goes round them finds it.
  if (insertion.status == CavityStatus::PointOutside) TFE_TRY(find_cavity(kStalledNodeInsertion, valid));
  if (valid) TFE_TRY(tfe_insert_commit(mesh, insertion, committed));
  may_retry = !committed && (valid || may_go_in_later(insertion));
  if (!committed) {
    // Grid nodes outside the domain are most of them: they leave no vertex behind.
    tfe_conform_drop_vertex(mesh, v);
    v = 0;
  }
  return kOk;
}

// In grid order, each node's cavity holds the long tetrahedra between the nodes already in and the far side of the
// model, and a node may be refused for the shape of the star it would have there. Once the nodes around it are in,
// its cavity is local: the refused nodes are tried again while that brings some in, for each one left out leaves its
// eight cells, and the band around them, as a hole deep in the core.
int insert_nodes(CartesianCore& core) {
  const Grid& grid = core.grid;
  const Index& cells = grid.cells;
  List<Index> refused;
  int hint = 0;
  int inserted = 0;
  for (int i = 0; i <= cells[0]; ++i) {
    TFE_TRY(tfe_mesh_poll_interrupt(core.mesh));
    for (int j = 0; j <= cells[1]; ++j) {
      for (int k = 0; k <= cells[2]; ++k) {
        int v = 0;
        bool may_retry = false;
        TFE_TRY(insert_node(core, {i, j, k}, hint, v, may_retry));
        core.node_vertices.push_reserved(v);
        inserted += v != 0 ? 1 : 0;
        if (may_retry) TFE_TRY(refused.push({i, j, k}));
      }
    }
  }
  for (int again = 1; again > 0;) {
    again = 0;
    for (const Index& p : refused) {
      int& v = core.node_vertices[grid.node(p)];
      if (v != 0) continue;
      bool may_retry = false;
      TFE_TRY(insert_node(core, p, hint, v, may_retry));
      again += v != 0 ? 1 : 0;
    }
    inserted += again;
  }
  tfe_mesh_log(core.mesh, kVerboseStages, "node inserted : %d\n", inserted);
  return kOk;
}

int create_cells(CartesianCore& core) {
  tfe_mesh_t& mesh = core.mesh;
  const Grid& grid = core.grid;
  int created = 0;
  for (int i = 0; i < grid.cells[0]; ++i) {
    for (int j = 0; j < grid.cells[1]; ++j) {
      for (int k = 0; k < grid.cells[2]; ++k) {
        std::array<int, kCellCorners> corners{};
        for (int corner = 0; corner < kCellCorners; ++corner) {
          const auto& [di, dj, dk] = kCornerOffsets[corner];
          corners[corner] = core.node_vertices[grid.node({i + di, j + dj, k + dk})];
        }
        int c = 0;
        if (std::ranges::none_of(corners, [](int v) { return v == 0; })) {
          TFE_TRY(tfe_complex_add(mesh, ComplexType::Hexahedron, corners, c));
          mesh.complexes.groups[c].priority = 0;
          ++created;
        }
        core.cell_complexes.push_reserved(c);
      }
    }
  }
  tfe_mesh_log(mesh, kVerboseStages, "complex inserted : %d\n", created);
  core.cells_created = created;
  return kOk;
}

// The cells next to an empty one along a grid line. All three sweeps are gathered before anything is deleted, for a
// deletion would empty more cells as the sweep goes.
int delete_cells(CartesianCore& core) {
  tfe_mesh_t& mesh = core.mesh;
  const Grid& grid = core.grid;
  const auto complex_at = [&](const Index& c) { return grid.holds_cell(c) ? core.cell_complexes[grid.cell(c)] : 0; };
  tfe_intset_t doomed;
  // Lines along k, then j, then i; the other two indices run in their own order, i before j before k.
  for (int axis = 2; axis >= 0; --axis) {
    const int outer = axis == 0 ? 1 : 0;
    const int inner = axis == 2 ? 1 : 2;
    for (int a = 0; a < grid.n; ++a) {
      for (int b = 0; b < grid.n; ++b) {
        Index at{};
        at[outer] = a, at[inner] = b;
        for (int q = 0; q < grid.n; ++q) {
          at[axis] = q;
          if (complex_at(at) != 0) continue;
          Index before = at, after = at;
          before[axis] = q - 1, after[axis] = q + 1;
          if (const int c = complex_at(before); c != 0) TFE_TRY(doomed.insert(c));
          if (q >= 1 && q <= grid.n - 2) {
            if (const int c = complex_at(after); c != 0) TFE_TRY(doomed.insert(c));
          }
        }
      }
    }
  }
  tfe_mesh_log(mesh, kVerboseStages, "complex to delete : %d\n", doomed.count());
  for (const int c : doomed) tfe_complex_delete(mesh, c);
  core.cells_kept = core.cells_created - doomed.count();
  return kOk;
}

int run_passes(CartesianCore& core) {
  tfe_mesh_t& mesh = core.mesh;
  const auto pass = [&](InsertionStrategy strategy, double& percentage) {
    return tfe_conform_insert_complexes_pass(mesh, core.ws, 0, strategy, core.colour, percentage);
  };
  double first = 0;
  double second = 0;
  TFE_TRY(pass(InsertionStrategy::Match, first));
  do {
    TFE_TRY(pass(InsertionStrategy::Swap, first));
  } while (first >= kWorthwhilePercentage);
  for (const InsertionStrategy opener : {InsertionStrategy::Steiner, InsertionStrategy::Swap}) {
    do {
      TFE_TRY(pass(opener, first));
      TFE_TRY(pass(InsertionStrategy::Clear, second));
    } while (first + second >= kWorthwhilePercentage);
  }
  return kOk;
}

// Whether the cell's hexahedron is in the mesh. Deleting the last complex shortens the store, so a cell may name one
// that is gone; a pyramid may since have taken its number.
bool is_inserted(const tfe_mesh_t& mesh, int c) {
  return c != 0 && c <= tfe_complex_count(mesh) && !tfe_complex_is_deleted(mesh, c) &&
         tfe_complex_type(mesh, c) == ComplexType::Hexahedron && tfe_complex_is_inserted(mesh, c);
}

// Why no hexahedron went in: the first stage that left none.
const char* missing_core_reason(const CartesianCore& core) {
  if (core.cells_created == 0) {
    return "no cell of the grid lies inside the model, which is too coarse or too thin for a grid of its mean edge "
           "length";
  }
  if (core.cells_kept == 0) {
    return "every cell inside the model lies next to its surface, which leaves the model too thin for the band of "
           "tetrahedra along it";
  }
  return "none of the hexahedra inside the model could be inserted";
}

// A run that asked for a core and got none is told so, as a warning that the run goes on after. An update keeps the
// core of its compute, and its own grid finds no room beside it: every hexahedron of a core counts, told from those of
// the layers by its priority, 0 where theirs is their layer's number.
void report_missing_core(const CartesianCore& core) {
  const tfe_mesh_t& mesh = core.mesh;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (is_inserted(mesh, c) && mesh.complexes.groups[c].priority == 0) return;
  }
  tfe_mesh_send_formatted(mesh, kMessageNoCartesianCore, "No cartesian core (%d cells a side): %s\n", core.grid.n,
                          missing_core_reason(core));
}

int build(CartesianCore& core) {
  tfe_mesh_t& mesh = core.mesh;
  bool any = false;
  TFE_TRY(compute_box(core, any));
  if (any) {
    TFE_TRY(clear_helper_slivers(core));
    TFE_TRY(insert_nodes(core));
    TFE_TRY(create_cells(core));
    TFE_TRY(delete_cells(core));
    TFE_TRY(run_passes(core));
    report_missing_core(core);
  }
  return tfe_mesh_compress_tetra_all(mesh);
}

}  // namespace

int tfe_cartesian_insert_core(tfe_mesh_t& mesh, int colour) {
  tfe_mesh_log(mesh, kVerboseStages, "Insert cartesian core\n");
  TFE_TRY(tfe_complex_store_create(mesh));
  tfe_mesh_new_modified_sets(mesh);
  tfe_mesh_reset_protected_sets(mesh);
  CartesianCore core{.mesh = mesh, .colour = colour};
  const int status = build(core);
  tfe_mesh_clear_protected_sets(mesh);
  return status;
}

}  // namespace tfe
