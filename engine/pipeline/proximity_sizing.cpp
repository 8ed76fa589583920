/*
 * Lowers the size at a surface vertex according to the narrowest gap between it and a triangle
 * that faces it. Triangle normals and the triangles around each vertex are gathered first, then a
 * grid is filled with the triangles, and one pass over the vertices searches that grid. How far a
 * search reaches depends on the vertex's own size. Sizes only go down: those of pending points
 * change in their records, those of mesh vertices are read, shrunk and written back. One Proximity
 * object carries the tables that these stages share.
 */
#include "pipeline/proximity_sizing.h"

#include "kernel/geometry/metric.h"
#include "kernel/geometry/predicates.h"
#include "kernel/geometry/proximity.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/vertex_size_access.h"
#include "kernel/search/surface_grid.h"
#include "session/messages.h"

namespace tfe {
namespace {

constexpr int kMinGridCells = 1000;

// The search reaches this far beyond the widest gap that would shrink a size.
constexpr double kSearchMargin = 1.4143;

// A triangle closer than this, in squares and relative to its longest side, touches the vertex and leaves no gap.
constexpr double kContactRatio = 1e-8;

// The least cosine between the direction of a gap and the normals on both of its sides.
constexpr double kFacingCosine = 0.9;

// The least cosine between the direction of a gap and an axis of a metric that it shrinks.
constexpr double kAxisCosine = 0.5;

// The surface, in the mesh and pending alike, in input units.
struct Proximity {
  tfe_subdomain_t& subdomain;
  // How many sizes have to fit across a gap: layers times gradation. 2 layers at gradation 1.5
  // give 3, so a gap of width 6 allows a size of 2.
  double sizes_per_gap = 0;
  IdArray<Vec3> normals{};
  IdArray<int> last_visitor{};  // the vertex that last examined each triangle
  IncidenceLists triangles_at{};
  Owned<tfe_surfgrid_t> grid{};

  // A scalar size shrinks only if the gap is narrower than size times sizes_per_gap. For size 2
  // and 3 sizes per gap that is 6, and the search reaches about 8.49.
  double search_radius(double size) const { return size * sizes_per_gap * kSearchMargin; }
};

// From a vertex to the nearest surface that faces it.
struct Gap {
  Vec3 direction;  // a unit vector
  double squared_width = 0;
};

std::array<Vec3, 3> corner_points(const tfe_subdomain_t& subdomain, const Triangle& corners) {
  return {tfe_subdomain_vertex_coords(subdomain, corners[0]), tfe_subdomain_vertex_coords(subdomain, corners[1]),
          tfe_subdomain_vertex_coords(subdomain, corners[2])};
}

Box box_of_triangle(int item, const void* data) {
  const tfe_subdomain_t& subdomain = *static_cast<const tfe_subdomain_t*>(data);
  const auto [a, b, c] = corner_points(subdomain, tfe_subdomain_triangle_vertices(subdomain, item));
  return box_around(a, b, c);
}

// Every pending point counts as surface; a mesh vertex has to be marked as such, so vertices
// inside the volume neither widen the box nor get a new size.
bool is_on_surface(const tfe_subdomain_t& subdomain, int v) {
  return subdomain.is_pending(v) || subdomain.mesh->vertices.is_surface(v);
}

Box box_of_surface(const tfe_subdomain_t& subdomain) {
  Box box;
  for (int v = 1; v <= tfe_subdomain_vertex_count(subdomain); ++v) {
    if (is_on_surface(subdomain, v)) box.include(tfe_subdomain_vertex_coords(subdomain, v));
  }
  return box;
}

int describe_triangles(Proximity& job) {
  const tfe_subdomain_t& subdomain = job.subdomain;
  const int count = tfe_subdomain_triangle_count(subdomain);
  TFE_TRY(job.normals.resize(count));
  TFE_TRY(job.last_visitor.assign(count, 0));
  TFE_TRY(job.triangles_at.head.assign(tfe_subdomain_vertex_count(subdomain), 0));
  for (int f = 1; f <= count; ++f) {
    const Triangle corners = tfe_subdomain_triangle_vertices(subdomain, f);
    const auto [a, b, c] = corner_points(subdomain, corners);
    job.normals[f] = tfe_geom_triangle_normal(a, b, c);
    // Filed under each of its three corners, so that gap_to can check all the triangles around a
    // vertex.
    for (const int v : corners) TFE_TRY(tfe_incidence_add(job.triangles_at, v, f));
  }
  return kOk;
}

// Edges bound no gap, so the grid holds none.
int build_grid(Proximity& job) {
  const tfe_subdomain_t& subdomain = job.subdomain;
  const int triangles = tfe_subdomain_triangle_count(subdomain);
  // Added in 64 bits because the sum of two int counts can overflow an int; the clamp makes the
  // cast back fit. Edges count towards the number of cells although they are not inserted, and 300
  // entities still ask for 1000 cells.
  const std::int64_t entities = std::int64_t{triangles} + tfe_subdomain_edge_count(subdomain);
  const int cells = static_cast<int>(std::clamp<std::int64_t>(entities, kMinGridCells, tfe_surfgrid_t::kMaxRootCells));
  tfe_session_log(subdomain.session, kVerboseDetails, "  Creating proximity grid with %d initial cells \n", cells);

  job.grid = tfe_surfgrid_new(box_of_surface(subdomain), cells, triangles, {box_of_triangle, &subdomain});
  if (!job.grid) return kNoMemory;
  for (int f = 1; f <= triangles; ++f) TFE_TRY(job.grid->insert(f));
  tfe_session_log(subdomain.session, kVerboseDetails, "   Surface grid created with %d initial cells \n", cells);
  return kOk;
}

// The gap from vertex v at p to triangle f, when it is within reach and both its sides face it.
std::optional<Gap> gap_to(const Proximity& job, int v, const Vec3& p, int f, double squared_reach) {
  const Triangle corners = tfe_subdomain_triangle_vertices(job.subdomain, f);
  // A triangle with v as a corner touches it, so there is no gap between them.
  if (holds(corners, v)) return std::nullopt;

  const auto [a, b, c] = corner_points(job.subdomain, corners);
  Vec3 closest;
  const double squared_width = tfe_geom_point_triangle_distance(p, a, b, c, &closest);
  if (squared_width > squared_reach) return std::nullopt;
  const double longest = std::max({squared_distance(a, b), squared_distance(b, c), squared_distance(c, a)});
  // For a longest side of 1 the closest point must be more than 0.0001 away. This also keeps a
  // zero vector from being normalised below, and the negated form rejects a distance that is not a
  // number.
  if (!(squared_distance(p, closest) > kContactRatio * longest)) return std::nullopt;

  const Vec3 direction = normalized(closest - p);
  // The absolute value makes the orientation of the triangle irrelevant. A cosine of 0.9 allows
  // the normal to lean about 25.8 degrees from the gap.
  const auto faces_gap = [&](int triangle) { return std::abs(dot(direction, job.normals[triangle])) > kFacingCosine; };
  if (!faces_gap(f)) return std::nullopt;
  // One triangle around v that is turned away is enough to reject the gap, as happens at a vertex
  // on a sharp ridge.
  for (const int own : Incident(job.triangles_at, v)) {
    if (!faces_gap(own)) return std::nullopt;
  }
  return Gap{.direction = direction, .squared_width = squared_width};
}

std::optional<Gap> narrowest_gap(Proximity& job, int v, double radius) {
  const Vec3 p = tfe_subdomain_vertex_coords(job.subdomain, v);
  double squared_reach = square(radius);
  std::optional<Gap> narrowest;

  const auto is_within_reach = [&](const Vec3& centre, const Vec3& sides) {
    double squared = 0;
    for (int axis = 0; axis < 3; ++axis) {
      // Squared distance from p to the cell, summed by axis. An axis on which p lies between the
      // two faces adds nothing; a centre 3 away with a side of 2 adds 4.
      squared += square(std::max(0.0, std::abs(p[axis] - centre[axis]) - sides[axis] / 2));
    }
    return squared <= squared_reach;
  };
  job.grid->for_each_in_box(box_around(p).grown({radius, radius, radius}), is_within_reach, [&](int f) {
    // A triangle may turn up in more than one cell, and this lets it be examined once for each
    // vertex. Vertex ids start at 1, so the initial 0 matches none and the table needs no reset
    // between vertices.
    if (std::exchange(job.last_visitor[f], v) == v) return;
    if (const std::optional<Gap> gap = gap_to(job, v, p, f, squared_reach)) {
      narrowest = gap;
      // Each gap found shortens the reach for the cell test and for gap_to alike. Later triangles
      // are accepted only if they are at least as near, so the last one accepted is the narrowest.
      squared_reach = gap->squared_width;
    }
  });
  return narrowest;
}

double size_for(const Proximity& job, const Gap& gap) { return std::sqrt(gap.squared_width) * (1 / job.sizes_per_gap); }

// Each of the two tells whether it changed the value.
bool shrink_size(Proximity& job, int v, double& size) {
  const std::optional<Gap> gap = narrowest_gap(job, v, job.search_radius(size));
  if (!gap || size <= size_for(job, *gap)) return false;
  size = size_for(job, *gap);
  return true;
}

bool shrink_metric(Proximity& job, int v, Tensor& tensor) {
  tfe_metric_t metric;
  tfe_metric_set_tensor(metric, tensor);
  // The gap may lie along any axis, so the reach is taken from the largest size of the metric; a
  // smaller one could miss a gap that matters.
  const std::optional<Gap> gap = narrowest_gap(job, v, job.search_radius(tfe_metric_max_size(metric)));
  if (!gap) return false;
  const double wanted = size_for(job, *gap);
  if (tfe_metric_size_along(metric, gap->direction) <= wanted) return false;

  MetricAxes axes = tfe_metric_get_directions_sizes(metric);
  bool shrunk = false;
  for (int k = 0; k < 3; ++k) {
    const double cosine = std::abs(dot(gap->direction, axes.directions[k]));
    // An axis at 60 degrees or more from the gap keeps its size. For the others the size is
    // measured along the gap: with a wanted size of 1 and a cosine of 0.8 the axis gets 1.25,
    // which spans 1 across the gap.
    if (cosine <= kAxisCosine || axes.sizes[k] < wanted / cosine) continue;
    axes.sizes[k] = wanted / cosine;
    shrunk = true;
  }
  // Without a shrunk axis the tensor is left exactly as it was, not rebuilt from its axes.
  if (!shrunk) return false;
  tfe_metric_set_axes(metric, axes.directions, axes.sizes);
  tensor = tfe_metric_get_tensor(metric);
  return true;
}

void resize_pending_point(Proximity& job, int v) {
  PendingEntities& pending = job.subdomain.pending;
  const int point = job.subdomain.point_number(v);
  // The record itself is passed by reference and changes in place, so the result of the call is
  // not needed.
  if (job.subdomain.mesh->params.is_anisotropic()) {
    shrink_metric(job, v, pending.metrics[point]);
  } else {
    shrink_size(job, v, pending.sizes[point]);
  }
}

void resize_mesh_vertex(Proximity& job, int v) {
  tfe_mesh_t& mesh = *job.subdomain.mesh;
  Tensor values{};
  tfe_mesh_vertex_size_scaled(mesh, v, values);
  // `values` is a local copy whose first entry is the size in an isotropic run, so a change takes
  // effect only through the write below.
  const bool shrunk = mesh.params.is_anisotropic() ? shrink_metric(job, v, values) : shrink_size(job, v, values[0]);
  if (shrunk) tfe_mesh_set_vertex_size_from_input(mesh, v, values);
}

}  // namespace

int tfe_subdomain_proximity_sizing(tfe_subdomain_t& subdomain) {
  const MeshParameters& params = subdomain.mesh->params;
  Proximity job{.subdomain = subdomain, .sizes_per_gap = params.min_number_of_layers * params.gradation};
  if (job.sizes_per_gap <= 0 || tfe_subdomain_triangle_count(subdomain) == 0) return kOk;
  TFE_TRY(describe_triangles(job));
  TFE_TRY(build_grid(job));

  // The order of the vertices does not matter: gaps come from coordinates and normals, and no
  // vertex reads the size of another.
  for (int v = 1; v <= tfe_subdomain_vertex_count(subdomain); ++v) {
    if (subdomain.is_pending(v)) {
      resize_pending_point(job, v);
    } else if (is_on_surface(subdomain, v)) {
      resize_mesh_vertex(job, v);
    }
  }
  return kOk;
}

}  // namespace tfe
