/*
 * Decides which pending points, edges and triangles join the mesh before a cut, from their
 * distance to the plane and from flags on a grid laid along the plane's axis.
 * tfe_tsplit_build_grid comes first, since it marks the occupied cells that the search for the
 * band reads. tfe_tsplit_select_crossing then takes the edges and triangles close to the plane,
 * flags the band, picks points by cell, and adds the records that touch a zone point. Once the
 * roles are reset, a point's role only rises, from pending to transition or zone.
 */
#include "kernel/geometry/tensor.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/run_context.h"
#include "parallel/cut_zone.h"
#include "session/messages.h"

namespace tfe {
namespace {

using Grid = tfe_xgrid_t;

template <std::size_t N>
void mark_box(const tfe_subdomain_t& subdomain, Grid& grid, const std::array<int, N>& references, Grid::Flag flag) {
  std::array<Vec3, N> points;
  for (std::size_t i = 0; i < N; ++i) points[i] = tfe_subdomain_vertex_coords(subdomain, references[i]);
  grid.mark_box(points, flag);
}

// True unless both ends lie on one side, each more than four of its sizes away.
bool crosses(const tfe_subdomain_t& subdomain, const tfe_cut_plane_t& plane, const Edge& edge) {
  constexpr double kSizesOfReach = 4;
  const double p = plane.signed_distance(tfe_subdomain_vertex_coords(subdomain, edge[0]));
  const double q = plane.signed_distance(tfe_subdomain_vertex_coords(subdomain, edge[1]));
  const double reach_p = kSizesOfReach * tfe_subdomain_vertex_size(subdomain, edge[0]);
  const double reach_q = kSizesOfReach * tfe_subdomain_vertex_size(subdomain, edge[1]);
  // One product alone is not enough: with sizes of 1, p = 5 and q = -3 give 1 * 1 in the first and
  // 9 * -7 in the second, and only the second reports the crossing. For p = 5 and q = 6 both are
  // positive, 1 * 10 and 9 * 2, so the edge is left out.
  return (p - reach_p) * (q + reach_q) <= 0 || (p + reach_p) * (q - reach_q) <= 0;
}

bool crosses(const tfe_subdomain_t& subdomain, const tfe_cut_plane_t& plane, const Triangle& triangle) {
  const std::array<Edge, 3> sides = sides_of(triangle);
  // A triangle that the plane cuts has corners on both sides of it, so testing the sides is
  // enough.
  return std::any_of(sides.begin(), sides.end(), [&](const Edge& side) { return crosses(subdomain, plane, side); });
}

template <typename Record>
void select_crossing(const tfe_subdomain_t& subdomain, const IdList<Record>& records, IdArray<bool>& selected,
                     CutZone& zone) {
  for (int i = 1; i <= records.count(); ++i) {
    // Each record's entry is written here, so the array needs no clearing beforehand.
    selected[i] = crosses(subdomain, zone.plane, records[i].vertices);
    if (!selected[i]) continue;
    // Through this flag select_by_cell later takes the other pending points of these cells too.
    mark_box(subdomain, zone.grid, records[i].vertices, Grid::kNearCut);
    for (const int v : records[i].vertices) {
      // A vertex that is already in the mesh has no pending record to select.
      if (subdomain.is_pending(v)) zone.points[subdomain.point_number(v)] = PointRole::InZone;
    }
  }
}

// The band reaches from the plane to the first occupied cell that is not right beside it.
void walk_column(Grid& grid, Grid::Index index, int direction) {
  constexpr int kLayersBesidePlane = 2;
  const int plane_layer = index[0];
  bool met_points = false;
  int sides = Grid::kBand;
  // With the plane in layer 5 and points in layers 9 and 10, layers 6 to 8 are near the cut and in
  // the band, 9 becomes the transition cell and opens the side, and 10 only belongs to the side.
  // With points in layer 6, that cell is both near the cut and transition, and the band goes on
  // past it.
  for (index[0] += direction; index[0] >= 0 && index[0] < grid.cell_counts()[0]; index[0] += direction) {
    std::uint8_t& flags = grid.flags(grid.cell_at(index));
    if ((flags & Grid::kOccupied) != 0) {
      // The exchange lets only the first occupied cell of the walk become a transition cell.
      if (!std::exchange(met_points, true)) flags |= Grid::kTransition;
      if (std::abs(index[0] - plane_layer) <= kLayersBesidePlane) {
        flags |= Grid::kNearCut;
      } else {
        sides = direction > 0 ? Grid::kOfFirstSide : Grid::kOfSecondSide;
      }
    } else if (!met_points) {
      flags |= Grid::kNearCut;
    }
    // Set after the tests, so the cell that ends the band already carries the flag of its side.
    flags |= sides;
  }
}

void flag_band(Session& session, CutZone& zone) {
  Grid& grid = zone.grid;
  const auto [layers, rows, columns] = grid.cell_counts();
  const int plane_layer = grid.index_of(zone.plane.centre)[0];
  tfe_session_log(session, kVerboseDetails, "Grid size : %d %d %d\n", layers, rows, columns);
  tfe_session_log(session, kVerboseDetails, "Grid plane origin : %d (1-%d) \n", plane_layer + 1, layers);
  for (int v = 0; v < rows; ++v) {
    for (int w = 0; w < columns; ++w) {
      // The walks start one layer away from the plane, so its own layer gets the band flag here.
      grid.flags(grid.cell_at({plane_layer, v, w})) |= Grid::kBand;
      for (const int direction : {1, -1}) walk_column(grid, {plane_layer, v, w}, direction);
    }
  }
}

// A point that is already in the zone keeps that role, whatever the order of the calls.
void select_for_transition(PointRole& role) {
  if (role == PointRole::StaysPending) role = PointRole::Transition;
}

// All points of the cells near the cut, and in each transition cell those nearest to the plane.
int select_by_cell(const IdList<PendingPoint>& points, CutZone& zone) {
  TupleMap<tfe_intset_t, double> nearest;
  const auto gap = [&](int i) { return std::abs(zone.plane.signed_distance(points[i].position)); };
  for (int i = 1; i <= points.count(); ++i) {
    const int cell = zone.grid.cell_of(points[i].position);
    // The near-cut flag is tested first, because a cell right beside the plane can carry both
    // flags.
    if ((zone.grid.flags(cell) & Grid::kNearCut) != 0) {
      zone.points[i] = PointRole::InZone;
    } else if ((zone.grid.flags(cell) & Grid::kTransition) != 0) {
      // Keeps the smallest gap of the cell; infinity stands in until its first point, so gaps of
      // 0.7 and 0.3 leave 0.3.
      TFE_TRY(nearest.set(cell, std::min(gap(i), nearest.value_or(cell, kInfinity))));
    }
  }
  for (int i = 1; i <= points.count(); ++i) {
    // A gap is never negative, so -1 keeps points of cells without an entry out. The stored
    // minimum is one of the gaps unchanged, so the exact comparison finds its point again, and
    // points that tie are all taken.
    if (nearest.value_or(zone.grid.cell_of(points[i].position), -1) == gap(i)) select_for_transition(zone.points[i]);
  }
  return kOk;
}

// A sparse sample of the whole surface, its extremes, and the points that have no size to go by.
void select_outline(const PendingEntities& pending, CutZone& zone) {
  constexpr int kSamplingStep = 1001;
  const IdList<PendingPoint>& points = pending.points;
  if (points.empty()) return;
  for (int axis = 0; axis < 3; ++axis) {
    const auto lower = [axis](const PendingPoint& a, const PendingPoint& b) {
      return a.position[axis] < b.position[axis];
    };
    for (const PendingPoint* extreme : {std::max_element(points.begin(), points.end(), lower),
                                        std::min_element(points.begin(), points.end(), lower)}) {
      // The pointer difference counts from 0, the point numbers from 1.
      select_for_transition(zone.points[static_cast<int>(extreme - points.begin()) + 1]);
    }
  }
  for (int i = 1; i <= points.count(); ++i) {
    const bool has_no_size = pending.metrics.empty() ? points[i].weight <= 0 : tfe_metric_is_null(pending.metrics[i]);
    // The step picks points 1, 1002, 2003 and so on, so the first point is always part of the
    // sample.
    if (has_no_size || (i - 1) % kSamplingStep == 0) select_for_transition(zone.points[i]);
  }
}

template <typename Record>
void select_at_zone_points(const tfe_subdomain_t& subdomain, const IdList<Record>& records, IdArray<bool>& selected,
                           CutZone& zone) {
  const auto is_in_zone = [&](int v) {
    return subdomain.is_pending(v) && zone.points[subdomain.point_number(v)] == PointRole::InZone;
  };
  // Only points in the zone pull a record in. Its other pending corners become transition points,
  // which pull in nothing more, so the selection does not spread over the surface and the order of
  // the records has no effect.
  for (int i = 1; i <= records.count(); ++i) {
    const auto& vertices = records[i].vertices;
    if (std::none_of(vertices.begin(), vertices.end(), is_in_zone)) continue;
    selected[i] = true;
    for (const int v : vertices) {
      if (subdomain.is_pending(v)) select_for_transition(zone.points[subdomain.point_number(v)]);
    }
  }
}

template <typename T>
void report_share(Session& session, const char* stage, const char* kind, const IdArray<T>& selection) {
  const int total = selection.capacity();
  const int selected = count_selected(selection);
  // An empty kind is reported as 100 %, which avoids a division by zero.
  tfe_session_log(session, kVerboseDetails, "%s : %d / %d %s (%lf %%) \n", stage, selected, total, kind,
                  total == 0 ? 100.0 : 100.0 * selected / total);
}

void report_selection(Session& session, const char* stage, const CutZone& zone) {
  report_share(session, stage, "vertices", zone.points);
  report_share(session, stage, "edges", zone.edges);
  report_share(session, stage, "triangles", zone.triangles);
}

}  // namespace

int tfe_tsplit_build_grid(const tfe_subdomain_t& subdomain, CutZone& zone) {
  Grid& grid = zone.grid;
  TFE_TRY(grid.build(zone.plane.axis, subdomain.pending.points));
  for (const PendingPoint& point : subdomain.pending.points)
    grid.flags(grid.cell_of(point.position)) |= Grid::kOccupied;
  for (int e = 1; e <= tfe_subdomain_edge_count(subdomain); ++e) {
    // The filter for volume vertices reads this flag to keep away from surface that is not near
    // the cut.
    mark_box(subdomain, grid, tfe_subdomain_edge_vertices(subdomain, e), Grid::kSurface);
  }
  for (int f = 1; f <= tfe_subdomain_triangle_count(subdomain); ++f) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(*subdomain.mesh, f));
    mark_box(subdomain, grid, tfe_subdomain_triangle_vertices(subdomain, f), Grid::kSurface);
  }
  return kOk;
}

int tfe_tsplit_select_crossing(const tfe_subdomain_t& subdomain, CutZone& zone) {
  Session& session = subdomain.session;
  const PendingEntities& pending = subdomain.pending;
  TFE_TRY(zone.points.assign(pending.points.count(), PointRole::StaysPending));
  TFE_TRY(zone.edges.resize(pending.edges.count()));
  TFE_TRY(zone.triangles.resize(pending.triangles.count()));

  tfe_session_log(session, kVerboseDetails, "Selecting crossing entities...\n");
  select_crossing(subdomain, pending.edges, zone.edges, zone);
  select_crossing(subdomain, pending.triangles, zone.triangles, zone);
  report_selection(session, "Crossing condition selected", zone);

  // Has to precede select_by_cell, which reads the near-cut and transition flags that this sets.
  flag_band(session, zone);
  tfe_session_log(session, kVerboseDetails, "Selecting grid points...\n");
  TFE_TRY(select_by_cell(pending.points, zone));
  tfe_session_log(session, kVerboseDetails, "Selecting %d points for transition...\n", pending.points.count());
  select_outline(pending, zone);
  // Comes after the crossing test and select_by_cell, since these two put the points in the zone
  // that this step starts from.
  select_at_zone_points(subdomain, pending.edges, zone.edges, zone);
  select_at_zone_points(subdomain, pending.triangles, zone.triangles, zone);
  report_selection(session, "Selected", zone);

  const tfe_mesh_t& mesh = *subdomain.mesh;
  zone.takes_everything =
      tfe_mesh_has_layer_constraints(mesh) || mesh.params.element_generation != ElementGeneration::Regular;
  // Overrides the geometric selection after it was reported, so the logged shares do not include
  // this.
  if (zone.takes_everything) {
    zone.points.fill(pending.points.count(), PointRole::InZone);
    zone.edges.fill(pending.edges.count(), true);
    zone.triangles.fill(pending.triangles.count(), true);
  }
  return kOk;
}

}  // namespace tfe
