/*
 * Gives a size to points and vertices that have none, from the lengths or the layout of the edges
 * around them, and lets the host have its say. One pair of functions sizes pending points in input
 * units, the other mesh vertices in frame units; each pair has an isotropic and an anisotropic
 * form. The measuring templates serve both through two small surface adapters. Triangles are
 * always measured first, because that also sizes the array of lengths that the later steps fill or
 * read.
 */
#include "pipeline/surface_weights.h"

#include <limits>

#include "kernel/geometry/eigen.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/optional_arrays.h"
#include "pipeline/host_vertex_sizes.h"
#include "session/messages.h"

namespace tfe {
namespace {

// Neighbours spread evenly over a circle of radius h have a variance of h^2 / 2 along each of its axes.
constexpr double kSquaredSizePerVariance = 2.01;

// They keep the size across the surface apart from those along it, so that the metric keeps its axes.
constexpr double kJustAbove = 1.01;
constexpr double kJustBelow = 0.99;

// Neighbours that lie on a line to within this many roundings have no spread across it.
constexpr double kRoundingUnits = 4;

// The two surfaces to be sized, behind one set of names.
struct PendingSurface {
  const PendingEntities& pending;

  int vertex_count() const { return pending.points.count(); }
  const Vec3& point(int v) const { return pending.points[v].position; }
  // The length of one rounding at this distance from the origin: about 2.2e-10 for a point 1e6
  // away.
  double rounding_at(const Vec3& p) const { return std::numeric_limits<double>::epsilon() * norm(p); }

  template <typename Visit>
  void for_each_triangle(Visit&& visit) const {
    for (int f = 1; f <= pending.triangles.count(); ++f) visit(f, pending.triangles[f].vertices);
  }
};

struct MeshSurface {
  const tfe_mesh_t& mesh;

  int vertex_count() const { return mesh.vertices.count; }
  const Vec3& point(int v) const { return mesh.point(v); }
  // The input's coordinates were rounded before they were brought into the frame.
  double rounding_at(const Vec3& p) const {
    // The norm is taken in input units, where the rounding took place, and the scale turns the
    // result into a frame length.
    return std::numeric_limits<double>::epsilon() * norm(mesh.frame.to_input(p)) * mesh.frame.scale;
  }

  template <typename Visit>
  void for_each_triangle(Visit&& visit) const {
    for (const int f : LiveIds(mesh.triangles)) visit(f, mesh.triangles.vertices[f]);
  }
};

// The lengths of the edges at one vertex. An edge counts once for each element that has it.
struct EdgeLengths {
  double sum = 0;
  int count = 0;

  void add(double lengths, int edges) {
    sum += lengths;
    count += edges;
  }
  // An edge between two triangles weighs twice as much as one on a border. With a shared edge of
  // length 1 and a border edge of length 3 the mean is 5 / 3, not 2. A vertex without edges gets
  // 0, which stands for no size.
  double mean() const { return count > 0 ? sum / count : 0; }
};

// How the neighbours of one vertex lie around their centre.
struct Spread {
  Vec3 centre;
  Tensor moments{};
  int count = 0;
  double rounding = 0;  // of the coordinates about the centre, as a length
};

// Starts inverted, so that the first value included sets both ends.
struct Extremes {
  double min = kInfinity;
  double max = -kInfinity;

  void include(double x) {
    min = std::min(min, x);
    max = std::max(max, x);
  }
};

struct Bounds {
  double min = 0;
  double max = 0;

  // When the bounds contradict each other, the lower one holds.
  double clamp(double x) const { return std::max(min, std::min(x, max)); }
  // Squaring keeps the order of lengths that are not negative, so squared sizes can be clamped
  // directly.
  Bounds squared() const { return {square(min), square(max)}; }
};

Bounds input_bounds(const SessionParameters& params) {
  // In input units. A negative minimum counts as no minimum.
  return {std::max(params.min_size.absolute, 0.0), params.max_size.absolute};
}

Bounds frame_bounds(const MeshParameters& params) { return {params.min_size, params.max_size}; }

template <typename Surface>
int measure_triangles(Session& session, const Surface& surface, IdArray<EdgeLengths>& lengths) {
  TFE_TRY(lengths.assign(surface.vertex_count(), {}));
  surface.for_each_triangle([&](int f, const Triangle& corners) {
    const auto [a, b, c] = corners;
    const double ab = distance(surface.point(a), surface.point(b));
    const double bc = distance(surface.point(b), surface.point(c));
    const double ca = distance(surface.point(c), surface.point(a));
    // A zero length is only reported. It still enters the sums below and pulls the mean down.
    if (ab == 0 || bc == 0 || ca == 0) {
      tfe_session_log(session, kVerboseDetails, "triangle %d : (%d, %d, %d) has zero length edge \n", f, a, b, c);
    }
    lengths[a].add(ab + ca, 2);
    lengths[b].add(ab + bc, 2);
    lengths[c].add(bc + ca, 2);
  });
  return kOk;
}

// Adds to the lengths that measure_triangles has already sized and filled. An edge that is also
// the side of a triangle counts once more here.
void measure_edges(Session& session, const PendingEntities& pending, IdArray<EdgeLengths>& lengths) {
  for (int e = 1; e <= pending.edges.count(); ++e) {
    const auto [a, b] = pending.edges[e].vertices;
    const double length = distance(pending.points[a].position, pending.points[b].position);
    if (length == 0) tfe_session_log(session, kVerboseDetails, "edge %d : (%d, %d) has zero length edge \n", e, a, b);
    lengths[a].add(length, 1);
    lengths[b].add(length, 1);
  }
}

void measure_tetrahedra(const tfe_mesh_t& mesh, IdArray<EdgeLengths>& lengths) {
  // Discards the surface lengths and starts again in the same array, which already has an entry
  // for each vertex, so this step has no failure to report.
  lengths.fill(mesh.vertices.count, {});
  for (const int t : LiveIds(mesh.tetras)) {
    const Tetra& corners = mesh.tetras.vertices[t];
    for (const int v : corners) {
      double sum = 0;
      // The corner's distance to itself is 0, so the four terms add up to the lengths of its three
      // edges.
      for (const int other : corners) sum += distance(mesh.point(v), mesh.point(other));
      lengths[v].add(sum, 3);
    }
  }
}

template <typename Surface>
int measure_spreads(const Surface& surface, IdArray<Spread>& spreads) {
  TFE_TRY(spreads.assign(surface.vertex_count(), {}));
  // Visits the two other corners for each corner of each triangle. A neighbour shared by two
  // triangles is visited twice, and the vertex itself is not among its own neighbours.
  const auto for_each_neighbour = [&](auto&& visit) {
    surface.for_each_triangle([&](int, const Triangle& corners) {
      for (int i = 0; i < 3; ++i) {
        for (const int step : {1, 2}) visit(spreads[corners[i]], surface.point(corners[(i + step) % 3]));
      }
    });
  };

  for_each_neighbour([](Spread& spread, const Vec3& neighbour) {
    spread.centre += neighbour;
    ++spread.count;
  });
  for (int v = 1; v <= surface.vertex_count(); ++v) {
    // A vertex on no triangle keeps a count of 0, by which the callers know that it has no spread.
    if (spreads[v].count == 0) continue;
    spreads[v].centre = spreads[v].centre / spreads[v].count;
    spreads[v].rounding = kRoundingUnits * surface.rounding_at(spreads[v].centre);
  }
  // A second pass is needed because the moments are taken about the centres, which are final only
  // now.
  for_each_neighbour([](Spread& spread, const Vec3& neighbour) {
    const Vec3 d = neighbour - spread.centre;
    // The order of a tensor's terms is xx, xy, yy, xz, yz, zz.
    const Tensor product{d.x * d.x, d.x * d.y, d.y * d.y, d.x * d.z, d.y * d.z, d.z * d.z};
    for (std::size_t i = 0; i < product.size(); ++i) spread.moments[i] += product[i];
  });
  return kOk;
}

// The sizes are squares of lengths, each belonging to the direction with the same index.
struct SquaredAxes {
  std::array<Vec3, 3> directions;
  std::array<double, 3> sizes;

  Tensor tensor() const { return tfe_metric_from_directions_sq(directions, sizes); }
};

// The two main directions of the spread lie along the surface. Across it the size is `thickness` times the larger one.
SquaredAxes axes_of(const Spread& spread, const Bounds& bounds, double thickness) {
  Tensor covariance = spread.moments;
  // Six neighbours on a circle of radius 1, each visited twice, give a moment of 6 along either
  // axis and a count of 12. The variance is 6 / 11, and 2.01 times that is about 1.096, a size of
  // about 1.05.
  for (double& term : covariance) term /= std::max(spread.count - 1, 1);
  const EigenSystem eigen = tfe_metric_eigen_sorted(covariance);

  const Bounds limits = bounds.squared();
  // Neighbours on one line still spread across it by rounding: of their coordinates, which grows far from the origin,
  // and of the decomposition, which grows with the largest variance.
  const double noise =
      std::max(square(spread.rounding), kRoundingUnits * std::numeric_limits<double>::epsilon() * eigen.values[0]);
  const auto along = [&](int axis) {
    // A variance within the noise counts as 0 and so falls to the lower bound, or stays 0 when
    // there is none.
    return limits.clamp(eigen.values[axis] > noise ? kSquaredSizePerVariance * eigen.values[axis] : 0.0);
  };
  const double first = along(0);
  const double second = along(1);
  // Without a positive thickness the size across starts out equal to the larger one along the
  // surface, and the step below then parts them.
  double across = limits.clamp(thickness > 0 ? square(thickness) * first : first);
  // Equal sizes also arise when both are cut to the same bound. With a maximum of 2 both squares
  // are 4, and the one across becomes 4.04, slightly past the bound.
  if (across == first) {
    across = kJustAbove * first;
  } else if (across == second) {
    across = kJustBelow * second;
  }
  return {eigen.vectors, {first, second, across}};
}

SquaredAxes isotropic_if_degenerate(const SquaredAxes& axes) {
  // One axis of size 0 is enough to give up the directions. Squared sizes of 4, 0 and 4.04 become
  // 4.04 on all three axes.
  if (std::ranges::min(axes.sizes) > 0) return axes;
  const double largest = std::ranges::max(axes.sizes);
  return {kUnitAxes, {largest, largest, largest}};
}

// At import a host function that fails has no opinion.
template <typename Size>
std::optional<Size> host_opinion(const Session& session, int input_id) {
  std::optional<Size> opinion;
  // Whatever a failing host function left in the opinion is dropped, so an error looks the same as
  // silence.
  return ask_host_size(session, input_id, opinion) == kOk ? opinion : std::nullopt;
}

// Where gradation always rules, the host only fills in for a vertex that would have no size.
bool host_prevails(const Session& session, bool has_own_size) {
  return session.params.gradation_mode == GradationMode::WithoutSize || !has_own_size;
}

void store_weights(Session& session, PendingEntities& pending, const IdArray<EdgeLengths>& lengths) {
  Extremes extremes;
  for (int point = 1; point <= pending.points.count(); ++point) {
    // The weight is the bare mean, before any bounds. The isotropic import clamps it later to get
    // the size.
    pending.points[point].weight = lengths[point].mean();
    extremes.include(pending.points[point].weight);
  }
  tfe_session_log(session, kVerboseDetails, "  min/max remaining surface weight : %e %e\n", extremes.min, extremes.max);
}

void store_missing_scalar_sizes(VertexStore& vertices, const IdArray<EdgeLengths>& lengths, Extremes& extremes) {
  for (int v = 1; v <= vertices.count; ++v) {
    // Sizes already present are kept. That lets the isotropic path call this again with
    // tetrahedron lengths, to fill just the vertices that the surface left at 0.
    if (vertices.scalar_size[v] <= 0) vertices.scalar_size[v] = lengths[v].mean();
    extremes.include(vertices.scalar_size[v]);
  }
}

int weigh_vertices(tfe_subdomain_t& subdomain, IdArray<EdgeLengths>& lengths, Extremes& extremes) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  TFE_TRY(tfe_mesh_alloc_vertex_scalar_sizes(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_sizes(mesh));
  // The lengths go back to the caller, since the isotropic path takes its sizes from them as well.
  TFE_TRY(measure_triangles(subdomain.session, MeshSurface{mesh}, lengths));
  store_missing_scalar_sizes(mesh.vertices, lengths, extremes);
  return kOk;
}

void report_vertex_weights(Session& session, const Extremes& extremes) {
  tfe_session_log(session, kVerboseDetails, "  min/max surface weight : %e %e\n", extremes.min, extremes.max);
}

// Tells whether the host spoke for every vertex that had no size.
bool size_vertices_from_surface(const Session& session, tfe_mesh_t& mesh, const IdArray<EdgeLengths>& lengths) {
  VertexStore& vertices = mesh.vertices;
  bool all_served = true;
  for (int v = 1; v <= vertices.count; ++v) {
    if (vertices.size[v] > 0) continue;
    // Stored before the host is asked, because whether the host prevails can depend on the vertex
    // having a size of its own.
    vertices.size[v] = lengths[v].mean();
    const std::optional<double> given = host_opinion<double>(session, vertices.input_id[v]);
    if (!given) {
      // Silence on a single vertex makes the caller go on to the tetrahedra, even if the surface
      // gave that vertex a size.
      all_served = false;
    } else if (host_prevails(session, vertices.size[v] != 0)) {
      // The host answers in input units, while the sizes of the mesh are frame lengths.
      vertices.size[v] = *given * mesh.frame.scale;
      vertices.set(v, VertexFlag::GivenSize);
    }
  }
  return all_served;
}

}  // namespace

int tfe_import_remaining_weights_iso(tfe_subdomain_t& subdomain) {
  Session& session = subdomain.session;
  PendingEntities& pending = subdomain.pending;
  if (pending.points.empty()) return kOk;
  IdArray<EdgeLengths> lengths;
  TFE_TRY(measure_triangles(session, PendingSurface{pending}, lengths));
  measure_edges(session, pending, lengths);
  store_weights(session, pending, lengths);

  TFE_TRY(pending.sizes.assign(pending.points.count(), 0.0));
  const Bounds bounds = input_bounds(session.params);
  for (int point = 1; point <= pending.points.count(); ++point) {
    // A point without elements has weight 0 and is lifted to the minimum size. With a positive
    // minimum it thus counts as having its own size, and the host is heard only in the mode
    // without size gradation.
    const double own = bounds.clamp(pending.points[point].weight);
    const std::optional<double> given = host_opinion<double>(session, pending.points[point].input_id);
    // Only the own size has been clamped; the host's is taken as it is.
    pending.sizes[point] = given && host_prevails(session, own != 0) ? *given : own;
  }
  return kOk;
}

int tfe_import_remaining_weights_aniso(tfe_subdomain_t& subdomain) {
  Session& session = subdomain.session;
  PendingEntities& pending = subdomain.pending;
  if (pending.points.empty()) return kOk;
  IdArray<EdgeLengths> lengths;
  TFE_TRY(measure_triangles(session, PendingSurface{pending}, lengths));
  store_weights(session, pending, lengths);

  IdArray<Spread> spreads;
  TFE_TRY(measure_spreads(PendingSurface{pending}, spreads));
  // Every metric starts as zero, so a point on no triangle still has none when the host is asked.
  TFE_TRY(pending.metrics.assign(pending.points.count(), Tensor{}));
  const Bounds bounds = input_bounds(session.params);
  const double thickness = session.params.metric_relative_thickness_on_surface;
  for (int point = 1; point <= pending.points.count(); ++point) {
    Tensor& metric = pending.metrics[point];
    if (spreads[point].count > 0) metric = isotropic_if_degenerate(axes_of(spreads[point], bounds, thickness)).tensor();
    const std::optional<Tensor> given = host_opinion<Tensor>(session, pending.points[point].input_id);
    if (given && host_prevails(session, !tfe_metric_is_null(metric))) metric = *given;
  }
  return kOk;
}

int tfe_import_surface_weights_iso(tfe_subdomain_t& subdomain) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  IdArray<EdgeLengths> lengths;
  Extremes extremes;
  TFE_TRY(weigh_vertices(subdomain, lengths, extremes));

  if (!size_vertices_from_surface(subdomain.session, mesh, lengths)) {
    // Vertices inside the volume lie on no surface triangle, so their lengths come from the
    // tetrahedra. This must follow the sizing from the surface, whose lengths it overwrites.
    measure_tetrahedra(mesh, lengths);
    store_missing_scalar_sizes(mesh.vertices, lengths, extremes);
    const Bounds bounds = frame_bounds(mesh.params);
    for (int v = 1; v <= mesh.vertices.count; ++v) {
      double& size = mesh.vertices.size[v];
      // A size from the surface or the host goes before the tetrahedron mean. All of them are
      // clamped here, including those the vertices had on entry.
      size = bounds.clamp(size > 0 ? size : lengths[v].mean());
    }
  }
  report_vertex_weights(subdomain.session, extremes);
  return kOk;
}

int tfe_import_surface_weights_aniso(tfe_subdomain_t& subdomain) {
  Session& session = subdomain.session;
  tfe_mesh_t& mesh = *subdomain.mesh;
  VertexStore& vertices = mesh.vertices;
  IdArray<EdgeLengths> lengths;
  Extremes extremes;
  TFE_TRY(weigh_vertices(subdomain, lengths, extremes));

  IdArray<Spread> spreads;
  TFE_TRY(measure_spreads(MeshSurface{mesh}, spreads));
  const Bounds bounds = frame_bounds(mesh.params);
  const double thickness = session.params.metric_relative_thickness_on_surface;
  for (int v = 1; v <= vertices.count; ++v) {
    // A vertex that already has a metric keeps it, and the host is not asked about it.
    if (!tfe_metric_is_null(vertices.tensor[v])) continue;
    Tensor metric = spreads[v].count > 0 ? axes_of(spreads[v], bounds, thickness).tensor() : Tensor{};
    const std::optional<Tensor> given = host_opinion<Tensor>(session, vertices.input_id[v]);
    if (given && host_prevails(session, !tfe_metric_is_null(metric))) {
      // The host's tensor is in input units and has to be brought into the frame, just as a scalar
      // size is scaled.
      metric = mesh.frame.from_input(*given);
      vertices.set(v, VertexFlag::GivenSize);
    }
    tfe_mesh_set_vertex_size(mesh, v, metric);
  }
  report_vertex_weights(session, extremes);
  return kOk;
}

}  // namespace tfe
