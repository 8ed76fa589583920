#include "insertion/symmetry_plane.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>

#include "insertion/insertion_options.h"
#include "insertion/normalisation.h"
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/geometry/planar.h"
#include "kernel/geometry/proximity.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/registration.h"
#include "kernel/mesh/stamps.h"
#include "kernel/quality/selection.h"
#include "kernel/search/surface_grid.h"
#include "kernel/search/tetra_search.h"
#include "operators/vertex_insertion.h"

namespace tfe {
namespace {

// Side points keep every vertex, edge and triangle of the mesh.
constexpr tfe_op_opts_t kSidePointInsertion{
    .flags = kInsertKeepingFaces | TFE_INS_KEEP_MESH_EDGES | TFE_INS_KEEP_MODIFIED_EDGES,
    .min_volume = kLeastInsertionVolume,
    .absorb_quality = 0.001,
    .no_early_stop = kUnlimited,
    .max_removals = kUnlimited,
    .max_additions = kUnlimited};

// A lattice of points on the plane, each with a side point off the plane on either side: `divisions` intervals over a
// square from `low` of side `width`, without the square's rim; side points at `offset` times the model's span.
struct LatticeLayout {
  std::array<double, 2> low;
  double width_u;
  double width_v;
  int divisions;
  double offset;
};

constexpr int kFirstLatticeDivisions = 10;
constexpr double kFirstSideOffset = 0.4;
constexpr int kSecondLatticeDivisions = 12;
constexpr double kSecondSideOffset = 0.2;

constexpr int kVertexCycles = 5;
constexpr int kEdgeCycles = 10;
constexpr int kCrossingSweeps = 10;
constexpr int kFlipsPerCrossing = 50;

// Worst new triangle allowed when a plane vertex goes into a triangle or onto a side, and at the last tries.
constexpr double kPlaneInsertionQuality = 1e-4;
constexpr double kLastResortQuality = 1e-5;
constexpr double kEdgeRecoveryQuality = 1e-6;
// Degrees between the normals of two box triangles worked across: the plane is flat.
constexpr double kFlatDihedralAngle = 3.0;
constexpr double kSwapQualityGain = 1.01;

// An edge of the tetrahedra in three or more triangles is where the model meets the plane.
constexpr int kTrianglesOfASeam = 3;

struct Plane {
  int axis = 0;                // across the plane
  std::array<int, 2> along{};  // in the plane, in x, y, z order
  double coordinate = 0;       // of the box side on the plane
  double outward = 1;          // +1 or -1, away from the model
};

Plane plane_of(const tfe_mesh_t& mesh) {
  const BoxSymmetry symmetry = mesh.params.create_cfd_box_symmetry;
  const int axis = symmetry_axis(symmetry);
  const bool upper = is_upper_side(symmetry);
  return {.axis = axis,
          .along = {axis == 0 ? 1 : 0, axis == 2 ? 1 : 2},
          .coordinate = upper ? mesh.input_box.max[axis] : mesh.input_box.min[axis],
          .outward = upper ? 1.0 : -1.0};
}

struct SymmetryJob {
  tfe_mesh_t& mesh;
  tfe_smo_t& smo;
  Plane plane;
  tfe_intset_t plane_vertices;
  tfe_pairset_t plane_edges;     // appended: an edge of two model triangles is there twice
  tfe_intlist_t input_vertices;  // the model's vertices on the plane
  tfe_intlist_t lattice;         // lattice vertices still to go in
  tfe_intlist_t side_points;
  double tolerance = 0;  // half the shortest side of a triangle
};

bool has_tetra(const tfe_mesh_t& mesh, int v) { return mesh.vertices.tetra[v] != 0; }

bool is_live_box_triangle(const tfe_mesh_t& mesh, int f) {
  return !mesh.triangles.is_deleted(f) && mesh.triangles.has(f, TriangleFlag::BoxFace);
}

// (b, c), (c, a), (a, b): the order in which the sides of (a, b, c) are visited.
Edge side_of(const Triangle& corners, int side) { return opposite_sides_of(corners)[side]; }

// Everything the surface operators and the searches read.
int prepare(tfe_mesh_t& mesh) {
  tfe_mesh_install_quality_plain(mesh);
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  TFE_TRY(tfe_mesh_build_subdomain_map(mesh));
  TFE_TRY(tfe_mesh_build_input_subdomain_map(mesh));
  TFE_TRY(tfe_mesh_alloc_face_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  return tfe_surfgrid_build(mesh);
}

double shortest_triangle_side(const tfe_mesh_t& mesh) {
  double shortest = std::numeric_limits<double>::infinity();
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle& corners = mesh.triangles.vertices[f];
    for (int side = 0; side < 3; ++side) {
      const auto [a, b] = side_of(corners, side);
      shortest = std::min(shortest, squared_distance(mesh.point(a), mesh.point(b)));
    }
  }
  return std::sqrt(shortest);
}

// The model's vertices on the plane, and the sides between two of them. A vertex goes into the flat side where it
// stands, so it is on the plane only when a box triangle of the shortest side through it would stay within the flat
// angle: a coarse model that only comes near the plane keeps its vertices off it.
int collect_plane_entities(SymmetryJob& job) {
  const tfe_mesh_t& mesh = job.mesh;
  job.tolerance = shortest_triangle_side(mesh) / 2;
  const double height = 2 * job.tolerance * std::tan(kFlatDihedralAngle * std::numbers::pi / 180);
  const auto on_plane = [&](int v) {
    return !has_tetra(mesh, v) && std::abs(mesh.point(v)[job.plane.axis] - job.plane.coordinate) <= height;
  };
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle corners = mesh.triangles.vertices[f];
    for (int side = 0; side < 3; ++side) {
      const Edge ends = side_of(corners, side);
      for (const int v : ends) {
        if (on_plane(v)) TFE_TRY(job.plane_vertices.insert(v));
      }
      if (job.plane_vertices.contains(ends[0]) && job.plane_vertices.contains(ends[1])) {
        TFE_TRY(job.plane_edges.append(ends));
      }
    }
  }
  for (const int v : job.plane_vertices) TFE_TRY(job.input_vertices.push(v));
  return kOk;
}

// True when some side of the model bounds only one of its triangles and none such lies on the symmetry plane: an open
// model that the plane does not close. Such a model may still be a sheet in the box, so this only explains a failure.
bool is_open_off_the_plane(const SymmetryJob& job) {
  const tfe_mesh_t& mesh = job.mesh;
  bool open = false;
  for (const int e : LiveIds(mesh.edges)) {
    int model_triangles = 0;
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      if (!mesh.triangles.is_deleted(f) && !mesh.triangles.has(f, TriangleFlag::BoxFace)) ++model_triangles;
    }
    if (model_triangles != 1) continue;
    const Edge& ends = mesh.edges.vertices[e];
    if (job.plane_vertices.contains(ends[0]) && job.plane_vertices.contains(ends[1])) return false;
    open = true;
  }
  return open;
}

void tell_open_off_the_plane(const tfe_mesh_t& mesh) {
  constexpr std::array kSides{"x_max", "x_min", "y_max", "y_min", "z_max", "z_min"};
  const int side = static_cast<int>(mesh.params.create_cfd_box_symmetry) - 1;
  tfe_mesh_send_formatted(mesh, -kMessageError,
                          "The model is open, but not on the symmetry side %s: set create_cfd_box_symmetry to the "
                          "side where the model is cut open\n",
                          kSides[side]);
}

int new_vertex_at(tfe_mesh_t& mesh, VertexKind kind, const Vec3& point, tfe_intlist_t& list) {
  const int v = tfe_mesh_new_vertex(mesh, kind);
  if (v == 0) return kNoMemory;
  mesh.vertices.point[v] = point;
  return list.push(v);
}

// A lattice point on a vertex or an edge of the model's cut would keep that vertex or edge out of the mesh.
bool is_on_model_cut(const SymmetryJob& job, const Vec3& point) {
  const tfe_mesh_t& mesh = job.mesh;
  const double squared_tolerance = job.tolerance * job.tolerance;
  const auto near = [&](int v) { return squared_distance(mesh.point(v), point) <= squared_tolerance; };
  const auto on = [&](const Edge& e) {
    return tfe_geom_point_segment_distance(point, mesh.point(e[0]), mesh.point(e[1])) <= squared_tolerance;
  };
  return std::ranges::any_of(job.input_vertices, near) || std::ranges::any_of(job.plane_edges, on);
}

// The lattice points that lie strictly inside the box side and off the model's cut; a lattice wider than the side
// loses its outer points.
int add_lattice(SymmetryJob& job, const LatticeLayout& layout) {
  tfe_mesh_t& mesh = job.mesh;
  const Plane& plane = job.plane;
  const Box& side = mesh.input_box;
  const auto [u, v] = plane.along;
  const Vec3 model_extent = mesh.flow_box.extent();
  const double span = 2 * std::max(model_extent[u], model_extent[v]);
  const auto strictly_inside = [&](int axis, double x) { return x > side.min[axis] && x < side.max[axis]; };
  for (int i = 1; i < layout.divisions; ++i) {
    for (int j = 1; j < layout.divisions; ++j) {
      Vec3 point{};
      point[plane.axis] = plane.coordinate;
      point[u] = layout.low[0] + layout.width_u * i / layout.divisions;
      point[v] = layout.low[1] + layout.width_v * j / layout.divisions;
      if (!strictly_inside(u, point[u]) || !strictly_inside(v, point[v]) || is_on_model_cut(job, point)) continue;
      Vec3 across{};
      across[plane.axis] = plane.outward * layout.offset * span;
      TFE_TRY(new_vertex_at(mesh, VertexKind::Surface, point, job.lattice));
      TFE_TRY(new_vertex_at(mesh, VertexKind::OuterArmor, point + across, job.side_points));
      TFE_TRY(new_vertex_at(mesh, VertexKind::InnerArmor, point - across, job.side_points));
    }
  }
  return kOk;
}

LatticeLayout first_lattice(const SymmetryJob& job) {
  const Box& side = job.mesh.input_box;
  const auto [u, v] = job.plane.along;
  return {.low = {side.min[u], side.min[v]},
          .width_u = side.max[u] - side.min[u],
          .width_v = side.max[v] - side.min[v],
          .divisions = kFirstLatticeDivisions,
          .offset = kFirstSideOffset};
}

// Centred on the model, twice its span wide.
LatticeLayout second_lattice(const SymmetryJob& job) {
  const Box& model = job.mesh.flow_box;
  const auto [u, v] = job.plane.along;
  const double span = 2 * std::max(model.extent()[u], model.extent()[v]);
  const Vec3 centre = (model.min + model.max) / 2;
  return {.low = {centre[u] - span, centre[v] - span},
          .width_u = 2 * span,
          .width_v = 2 * span,
          .divisions = kSecondLatticeDivisions,
          .offset = kSecondSideOffset};
}

// The live box triangle nearest to p; among equals the lowest id, as a scan by id would find it. The search box grows
// until it holds the ball of the best distance found.
int nearest_box_triangle(const tfe_mesh_t& mesh, const Vec3& p) {
  const tfe_surfgrid_t& grid = *mesh.surface_grid;
  const double reach = std::sqrt(squared_distance(mesh.outer_box.min, mesh.outer_box.max));
  int best = 0;
  double best_distance = std::numeric_limits<double>::infinity();
  for (double radius = reach / 256;; radius *= 2) {
    const Vec3 corner{radius, radius, radius};
    grid.for_each_in_box(Box{p - corner, p + corner}, [&](int item) {
      if (tfe_surfgrid_t::is_edge(item)) return;
      const int f = tfe_surfgrid_t::id_of(item);
      if (!is_live_box_triangle(mesh, f)) return;
      const Triangle& c = mesh.triangles.vertices[f];
      const double distance = tfe_geom_point_triangle_distance(p, mesh.point(c[0]), mesh.point(c[1]), mesh.point(c[2]));
      if (distance < best_distance || (distance == best_distance && f < best)) {
        best = f;
        best_distance = distance;
      }
    });
    if ((best != 0 && best_distance <= radius * radius) || radius > reach) return best;
  }
}

// The tetrahedron that holds the edge, and the edge's signed local number there from its first end; 0, 0 for none.
int edge_in_tetra(tfe_mesh_t& mesh, const Edge& ends, int& tetra, int& local) {
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, ends, /*global=*/false, tetra));
  local = tetra == 0 ? 0 : tfe_mesh_tetra_local_edge(mesh.tetras.vertices[tetra], ends);
  return kOk;
}

void reset_for_plane(tfe_smo_t& smo, double min_quality) {
  tfe_smo_reset(smo);
  tfe_smo_set_no_volume_repair(smo, true);
  tfe_smo_set_min_triangle_quality(smo, min_quality);
}

int split_side_at(tfe_mesh_t& mesh, tfe_smo_t& smo, int v, const Edge& side, double min_quality, bool& done) {
  done = false;
  int tetra = 0;
  int local = 0;
  TFE_TRY(edge_in_tetra(mesh, side, tetra, local));
  if (tetra == 0) return kOk;
  reset_for_plane(smo, min_quality);
  tfe_smo_set_max_dihedral_angle(smo, kFlatDihedralAngle);
  return tfe_smo_split_edge(mesh, smo, v, tetra, local, done);
}

// Into the nearest box triangle; failing that, onto its side nearest to v, then onto any of its sides.
int insert_in_nearest_triangle(tfe_mesh_t& mesh, tfe_smo_t& smo, int v) {
  const int f = nearest_box_triangle(mesh, mesh.point(v));
  if (f == 0) return kOk;
  const Triangle corners = mesh.triangles.vertices[f];
  int tetra = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_triangle(mesh, corners, /*global=*/false, tetra));
  if (tetra == 0) return kOk;

  bool done = false;
  reset_for_plane(smo, kPlaneInsertionQuality);
  const int apex = vertex_off(mesh.tetras.vertices[tetra], corners);
  TFE_TRY(tfe_smo_insert_in_triangle(mesh, smo, v, tetra, position_of(mesh.tetras.vertices[tetra], apex) + 1, done));
  if (done) return kOk;

  const Vec3& p = mesh.point(v);
  int nearest_side = 0;
  double nearest = std::numeric_limits<double>::infinity();
  for (int side = 0; side < 3; ++side) {
    const auto [a, b] = side_of(corners, side);
    const double distance = tfe_geom_point_segment_distance(p, mesh.point(a), mesh.point(b));
    if (distance < nearest) {
      nearest = distance;
      nearest_side = side;
    }
  }
  TFE_TRY(split_side_at(mesh, smo, v, side_of(corners, nearest_side), kPlaneInsertionQuality, done));
  for (int side = 0; side < 3 && !done; ++side) {
    TFE_TRY(split_side_at(mesh, smo, v, side_of(corners, side), kLastResortQuality, done));
  }
  return kOk;
}

// Swaps box edges other than plane edges while that lifts the worse of their two triangles.
int swap_box_edges(tfe_mesh_t& mesh, tfe_smo_t& smo, const tfe_pairset_t& plane_edges) {
  int attempts = 0;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (const int f : LiveIds(mesh.triangles)) {
      for (int side = 0; side < 3 && is_live_box_triangle(mesh, f); ++side) {
        const Edge ends = side_of(mesh.triangles.vertices[f], side);
        if (plane_edges.contains(ends)) continue;
        int tetra = 0;
        int local = 0;
        TFE_TRY(edge_in_tetra(mesh, ends, tetra, local));
        if (tetra == 0) continue;
        tfe_smo_reset(smo);
        tfe_smo_set_keep_tag_boundaries(smo, true);
        tfe_smo_set_check_sharp_angles(smo, true);
        tfe_smo_set_surface_edges_only(smo, true);
        tfe_smo_set_max_dihedral_angle(smo, kFlatDihedralAngle);
        tfe_smo_set_min_quality_gain(smo, kSwapQualityGain);
        tfe_smo_set_no_volume_repair(smo, true);
        bool done = false;
        TFE_TRY(tfe_smo_swap_edge(mesh, smo, tetra, local, done));
        swapped = swapped || done;
        TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, ++attempts));
      }
    }
  }
  return kOk;
}

// A side of a triangle at e, off e, with the point of it at which e reaches across.
struct FarSide {
  Edge ends{};
  Vec3 point{};
  double distance = std::numeric_limits<double>::infinity();  // squared, from e to the point
};

// The far side that comes nearest to e, at its nearest point. Sides with an end outside the tetrahedra, and plane
// edges, do not count.
FarSide nearest_far_side(const tfe_mesh_t& mesh, const tfe_pairset_t& plane_edges, int e) {
  FarSide best;
  for (const int edge : tfe_mesh_vertex_edges(mesh, e)) {
    for (const int f : tfe_mesh_edge_faces(mesh, edge)) {
      const Triangle& corners = mesh.triangles.vertices[f];
      const Edge far = side_of(corners, position_of(corners, e));
      if (!has_tetra(mesh, far[0]) || !has_tetra(mesh, far[1]) || plane_edges.contains(far)) continue;
      Vec3 point{};
      const double distance =
          tfe_geom_point_segment_distance(mesh.point(e), mesh.point(far[0]), mesh.point(far[1]), nullptr, &point);
      if (distance < best.distance) best = {.ends = far, .point = point, .distance = distance};
    }
  }
  return best;
}

// Splits the side at its point and merges the new vertex into an apex of a triangle on the side, the first that takes
// it, so that the apex reaches across: the side is flipped, with the tetrahedra mended by the operators. A vertex that
// does not go in is deleted at once; one that no apex takes stays on the side.
int reach_across(tfe_mesh_t& mesh, tfe_smo_t& smo, const FarSide& far, std::span<const int> apexes, bool& collapsed) {
  collapsed = false;
  if (far.ends[0] == 0 || tfe_mesh_find_surface_edge(mesh, far.ends) == 0) return kOk;
  int tetra = 0;
  int local = 0;
  TFE_TRY(edge_in_tetra(mesh, far.ends, tetra, local));
  if (tetra == 0) return kOk;

  const int n = tfe_mesh_new_vertex(mesh, VertexKind::Surface);
  if (n == 0) return kNoMemory;
  mesh.vertices.point[n] = far.point;
  tfe_smo_reset(smo);
  tfe_smo_set_min_triangle_quality(smo, kEdgeRecoveryQuality);
  bool split = false;
  TFE_TRY(tfe_smo_split_edge(mesh, smo, n, tetra, local, split));
  if (!split) {
    tfe_mesh_delete_vertex(mesh, n);
    return kOk;
  }

  for (const int e : apexes) {
    TFE_TRY(edge_in_tetra(mesh, {n, e}, tetra, local));
    if (tetra == 0) continue;
    tfe_smo_reset(smo);
    tfe_smo_set_min_triangle_quality(smo, kEdgeRecoveryQuality);
    tfe_smo_set_keep_tag_boundaries(smo, true);
    // A side on the rim of the plane is also a side of the box's wall there: its vertex must not leave the rim.
    tfe_smo_set_check_sharp_angles(smo, true);
    TFE_TRY(tfe_smo_collapse_edge(mesh, smo, tetra, local, collapsed));
    if (collapsed) break;
  }
  return kOk;
}

int count_missing_edges(tfe_mesh_t& mesh, const tfe_pairset_t& plane_edges, int& missing) {
  missing = 0;
  for (const Edge& ends : plane_edges) {
    int tetra = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, ends, /*global=*/false, tetra));
    if (tetra == 0) ++missing;
  }
  return kOk;
}

// For each plane edge that is missing, makes its first end reach across its nearest far side, or failing that its
// second end.
int reach_towards_missing_edges(tfe_mesh_t& mesh, tfe_smo_t& smo, const tfe_pairset_t& plane_edges) {
  for (const Edge& ends : plane_edges) {
    int tetra = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, ends, /*global=*/false, tetra));
    if (tetra != 0) continue;
    for (const int e : ends) {
      bool collapsed = false;
      TFE_TRY(reach_across(mesh, smo, nearest_far_side(mesh, plane_edges, e), std::array{e}, collapsed));
      if (collapsed) break;
    }
    TFE_TRY(tfe_mesh_poll_interrupt(mesh));
  }
  return kOk;
}

// Whether two segments of the plane cross at a point inside both.
struct PlaneCrossing {
  const tfe_mesh_t& mesh;
  PlanarView view;

  bool operator()(const Edge& first, const Edge& second) const {
    const auto side = [&](const Edge& line, int v) {
      return view.orient_sign(mesh.point(line[0]), mesh.point(line[1]), mesh.point(v));
    };
    return side(first, second[0]) * side(first, second[1]) < 0 && side(second, first[0]) * side(second, first[1]) < 0;
  }
};

PlaneCrossing crossing_in(const tfe_mesh_t& mesh) {
  Vec3 normal{};
  normal[plane_of(mesh).axis] = 1;
  return {.mesh = mesh, .view = PlanarView(normal)};
}

// The sides of the box triangles in the plane that the missing edge passes through.
int crossed_sides(const tfe_mesh_t& mesh, const tfe_pairset_t& plane_edges, const PlaneCrossing& crosses,
                  const Edge& missing, tfe_pairset_t& sides) {
  sides.clear();
  const Plane plane = plane_of(mesh);
  const auto in_plane = [&](int v) { return mesh.point(v)[plane.axis] == plane.coordinate; };
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle& corners = mesh.triangles.vertices[f];
    if (!is_live_box_triangle(mesh, f) || !std::ranges::all_of(corners, in_plane)) continue;
    for (int side = 0; side < 3; ++side) {
      const Edge ends = side_of(corners, side);
      if (!plane_edges.contains(ends) && crosses(ends, missing)) TFE_TRY(sides.insert(ends));
    }
  }
  return kOk;
}

// The far corners of the two box triangles on a side, when they make a convex quadrangle with it.
std::optional<std::array<int, 2>> flippable_quadrangle(const tfe_mesh_t& mesh, const PlaneCrossing& crosses,
                                                       const Edge& ends) {
  const int edge = tfe_mesh_find_surface_edge(mesh, ends);
  if (edge == 0) return std::nullopt;
  std::array<int, 2> apexes{};
  int found = 0;
  for (const int g : tfe_mesh_edge_faces(mesh, edge)) {
    if (!mesh.triangles.has(g, TriangleFlag::BoxFace)) continue;
    if (found == 2) return std::nullopt;
    apexes[found++] = vertex_off(mesh.triangles.vertices[g], ends);
  }
  if (found != 2 || !crosses(ends, apexes)) return std::nullopt;
  return apexes;
}

// The surface swap of a side in the flat plane, whatever the triangles' quality gains.
int swap_side(tfe_mesh_t& mesh, tfe_smo_t& smo, const Edge& ends, bool& swapped) {
  swapped = false;
  int tetra = 0;
  int local = 0;
  TFE_TRY(edge_in_tetra(mesh, ends, tetra, local));
  if (tetra == 0) return kOk;
  tfe_smo_reset(smo);
  tfe_smo_set_max_dihedral_angle(smo, kFlatDihedralAngle);
  tfe_smo_set_min_triangle_quality(smo, kEdgeRecoveryQuality);
  return tfe_smo_swap_edge(mesh, smo, tetra, local, swapped);
}

// Flips the sides that the missing edge passes through, first come first served: a side whose quadrangle is not
// convex, or whose new diagonal still crosses the edge, goes back to the end of the queue. This ends, for a plane
// triangulation, with the edge in it; the budget guards against what the operators refuse.
int flip_crossed_sides(tfe_mesh_t& mesh, tfe_smo_t& smo, const tfe_pairset_t& plane_edges, const Edge& missing,
                       bool& flipped) {
  const PlaneCrossing crosses = crossing_in(mesh);
  tfe_pairset_t sides;
  TFE_TRY(crossed_sides(mesh, plane_edges, crosses, missing, sides));
  List<Edge> queue;
  for (const Edge& ends : sides) TFE_TRY(queue.push(ends));
  for (int head = 0, budget = kFlipsPerCrossing * queue.count(); head < queue.count() && budget > 0; ++head, --budget) {
    const Edge ends = queue[head];
    if (tfe_mesh_find_surface_edge(mesh, ends) == 0 || !crosses(ends, missing)) continue;
    const std::optional<std::array<int, 2>> apexes = flippable_quadrangle(mesh, crosses, ends);
    if (!apexes) {
      TFE_TRY(queue.push(ends));
      continue;
    }
    // Where the diagonals meet: a vertex left there, should no apex take it, does not block the missing edge.
    FarSide side{.ends = ends};
    if (!tfe_geom_segment_segment_params(/*bounded=*/false, mesh.point(ends[0]), mesh.point(ends[1]),
                                         mesh.point((*apexes)[0]), mesh.point((*apexes)[1]), &side.point, nullptr)) {
      continue;
    }
    bool collapsed = false;
    TFE_TRY(swap_side(mesh, smo, ends, collapsed));
    if (!collapsed) TFE_TRY(reach_across(mesh, smo, side, *apexes, collapsed));
    flipped = flipped || collapsed;
    if (collapsed && crosses(*apexes, missing)) TFE_TRY(queue.push(*apexes));
    if (!collapsed) {
      // The side is now split, or kept: start again from what the edge crosses now.
      TFE_TRY(crossed_sides(mesh, plane_edges, crosses, missing, sides));
      for (const Edge& left : sides) TFE_TRY(queue.push(left));
    }
  }
  return kOk;
}

// Removes from the list the vertices that have a tetrahedron; the last entry takes each one's place.
void drop_inserted(const tfe_mesh_t& mesh, tfe_intlist_t& list) {
  for (int i = 0; i < list.count();) {
    if (has_tetra(mesh, list[i])) {
      list.swap_remove(i);
    } else {
      ++i;
    }
  }
}

// Vertices made here that stayed outside the mesh would later go in as surface vertices without a triangle.
void delete_outside(tfe_mesh_t& mesh, const tfe_intlist_t& list) {
  for (const int v : list) {
    if (!has_tetra(mesh, v) && !mesh.vertices.is_deleted(v)) tfe_mesh_delete_vertex(mesh, v);
  }
}

int insert_plane(SymmetryJob& job) {
  tfe_mesh_t& mesh = job.mesh;
  int remaining = 0;
  TFE_TRY(add_lattice(job, first_lattice(job)));
  TFE_TRY(tfe_box_insert_vertices(mesh, job.smo, job.lattice, job.plane_edges, remaining));
  TFE_TRY(tfe_box_insert_points(mesh, job.side_points));

  TFE_TRY(add_lattice(job, second_lattice(job)));
  TFE_TRY(tfe_box_insert_vertices(mesh, job.smo, job.lattice, job.plane_edges, remaining));
  TFE_TRY(tfe_box_insert_points(mesh, job.side_points));
  delete_outside(mesh, job.lattice);

  TFE_TRY(tfe_box_insert_vertices(mesh, job.smo, job.input_vertices, job.plane_edges, remaining));
  if (remaining > 0) {
    tfe_mesh_log(mesh, kVerboseStages, "All box vertices can not be inserted\n");
    return kFailure;
  }
  tfe_mesh_log(mesh, kVerboseStages, "All box vertices are inserted\n");

  tfe_mesh_log(mesh, kVerboseStages, "Inserting box edges\n");
  int missing = 0;
  TFE_TRY(tfe_box_insert_edges(mesh, job.smo, job.plane_edges, missing));
  if (missing > 0) {
    tfe_mesh_log(mesh, kVerboseStages, "All box edges can not be inserted\n");
    return kFailure;
  }
  tfe_mesh_log(mesh, kVerboseStages, "All box edges are inserted\n");
  TFE_TRY(tfe_box_remove_internal(mesh));

  // The lookups are released at the end anyway; compaction need not carry them.
  tfe_mesh_release_lookups(mesh, kAllLookups);
  TFE_TRY(tfe_mesh_compress_vertices_all(mesh));
  return tfe_mesh_compress_triangles_all(mesh);
}

// Surface vertices of deleted box triangles that no triangle holds any more.
void make_orphans_internal(tfe_mesh_t& mesh, tfe_intset_t& candidates) {
  for (const int f : LiveIds(mesh.triangles)) {
    for (const int v : mesh.triangles.vertices[f]) candidates.remove(v);
  }
  for (const int v : candidates) {
    if (mesh.vertices.is_surface(v)) mesh.vertices.set_kind(v, VertexKind::InnerArmor);
  }
}

}  // namespace

int tfe_box_insert_on_symmetry_plane(tfe_mesh_t& mesh) {
  const MeshParameters& params = mesh.params;
  if (params.create_cfd_box == 0 || params.create_cfd_box_symmetry == BoxSymmetry::None) return kOk;

  tfe_mesh_log(mesh, kVerboseStages, "Inserting box vertices\n");
  Owned<tfe_smo_t> smo = tfe_smo_new();
  if (!smo) return kNoMemory;
  const bool had_grid = mesh.surface_grid != nullptr;
  SymmetryJob job{.mesh = mesh, .smo = *smo, .plane = plane_of(mesh)};
  int status = prepare(mesh);
  if (status == kOk) status = collect_plane_entities(job);
  const bool open_off_the_plane = status == kOk && is_open_off_the_plane(job);
  if (status == kOk) status = insert_plane(job);
  if (status == kFailure && open_off_the_plane) tell_open_off_the_plane(mesh);
  if (!had_grid) mesh.surface_grid.reset();
  return status;
}

int tfe_box_insert_vertices(tfe_mesh_t& mesh, tfe_smo_t& smo, tfe_intlist_t& vertices, const tfe_pairset_t& plane_edges,
                            int& remaining) {
  for (int cycle = 0;; ++cycle) {
    remaining = vertices.count();
    tfe_mesh_log(mesh, kVerboseStages, "%d box vertices to insert\n", remaining);
    if (remaining == 0 || cycle == kVertexCycles) return kOk;

    for (int i = 0; i < vertices.count(); ++i) {
      const int v = vertices[i];
      if (!has_tetra(mesh, v)) TFE_TRY(insert_in_nearest_triangle(mesh, smo, v));
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, i + 1));
    }
    drop_inserted(mesh, vertices);
    TFE_TRY(swap_box_edges(mesh, smo, plane_edges));
  }
}

int tfe_box_insert_points(tfe_mesh_t& mesh, std::span<const int> vertices) {
  tfe_insert_ws_t ws;
  int attempts = 0;
  for (const int v : vertices) {
    ws.vertex = v;
    ws.start_tet = 0;
    bool inserted = false;
    TFE_TRY(tfe_insert_point_commit(mesh, ws, kSidePointInsertion, inserted));
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, ++attempts));
  }
  return kOk;
}

int tfe_box_insert_edges(tfe_mesh_t& mesh, tfe_smo_t& smo, const tfe_pairset_t& plane_edges, int& missing) {
  for (int cycle = 0;; ++cycle) {
    TFE_TRY(count_missing_edges(mesh, plane_edges, missing));
    tfe_mesh_log(mesh, kVerboseStages, "%d box edges to insert\n", missing);
    if (missing == 0 || cycle == kEdgeCycles) break;
    TFE_TRY(reach_towards_missing_edges(mesh, smo, plane_edges));
    TFE_TRY(swap_box_edges(mesh, smo, plane_edges));
  }
  if (missing == 0) return kOk;

  // The far side nearest to an end need not be one that the missing edge passes through, and the swaps may take back
  // what its flip did. Flipping the sides that the edge passes through, where the flip is sound, brings it in; the
  // swaps then keep it.
  for (int sweep = 0; missing > 0 && sweep < kCrossingSweeps; ++sweep) {
    bool flipped = false;
    for (const Edge& ends : plane_edges) {
      int tetra = 0;
      TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, ends, /*global=*/false, tetra));
      if (tetra == 0) TFE_TRY(flip_crossed_sides(mesh, smo, plane_edges, ends, flipped));
      TFE_TRY(tfe_mesh_poll_interrupt(mesh));
    }
    if (!flipped) break;
    TFE_TRY(count_missing_edges(mesh, plane_edges, missing));
  }
  TFE_TRY(swap_box_edges(mesh, smo, plane_edges));
  return count_missing_edges(mesh, plane_edges, missing);
}

int tfe_box_remove_internal(tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseStages, "Removing box internal component\n");
  TFE_TRY(tfe_mesh_alloc_face_stamp(mesh));
  const std::uint32_t kept = tfe_mesh_reserve_stamps(mesh.triangles, 2);
  const std::uint32_t removed = kept + 1;
  StampArray& stamps = mesh.triangles.stamp;

  // Regions of the box's surface between seams, from the corners outwards. A cut with holes (a ring cut across) makes
  // them alternate: outside the model, its cut, the hole of the cut, and so on.
  tfe_intset_t region;
  tfe_intset_t beyond;
  for (const int corner : mesh.cfd_box_corners) {
    for (const int edge : tfe_mesh_vertex_edges(mesh, corner)) {
      for (const int f : tfe_mesh_edge_faces(mesh, edge)) TFE_TRY(region.insert(f));
    }
  }
  for (std::uint32_t stamp = kept; !region.empty(); stamp = stamp == kept ? removed : kept) {
    while (!region.empty()) {
      const int f = region.key(1);
      stamps[f] = stamp;
      region.remove(f);
      const Triangle corners = mesh.triangles.vertices[f];
      for (int side = 0; side < 3; ++side) {
        const int edge = tfe_mesh_find_surface_edge(mesh, side_of(corners, side));
        if (edge == 0) continue;
        const bool seam = tfe_mesh_edge_faces(mesh, edge).count() >= kTrianglesOfASeam;
        for (const int g : tfe_mesh_edge_faces(mesh, edge)) {
          if (stamps[g] == kept || stamps[g] == removed) continue;
          if (!seam) {
            TFE_TRY(region.insert(g));
          } else if (mesh.triangles.has(g, TriangleFlag::BoxFace)) {
            TFE_TRY(beyond.insert(g));
          }
        }
      }
    }
    for (const int g : beyond) {
      if (stamps[g] != kept && stamps[g] != removed) TFE_TRY(region.insert(g));
    }
    beyond.clear();
  }

  tfe_intset_t orphans;
  for (const int f : LiveIds(mesh.triangles)) {
    if (!mesh.triangles.has(f, TriangleFlag::BoxFace) || stamps[f] == kept) continue;
    for (const int v : mesh.triangles.vertices[f]) TFE_TRY(orphans.insert(v));
    tfe_mesh_delete_face(mesh, f);
  }
  make_orphans_internal(mesh, orphans);
  return kOk;
}

}  // namespace tfe
