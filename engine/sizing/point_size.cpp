/*
 * Finds the size or metric wanted at a point and stores it on a vertex. A host opinion is clamped
 * and, unless gradation is enforced, ends the query before any tetrahedron is sought. Otherwise a
 * walk finds the tetrahedron around the point; its corners and the extra vertices become the
 * sources, and the caller or the domain supplies the slope. Isotropic meshes then take the largest
 * size the sources allow, while anisotropic ones grade a metric against them.
 */
#include "sizing/point_size.h"

#include "kernel/geometry/metric.h"
#include "kernel/search/point_location.h"
#include "sizing/domain_sizes.h"
#include "sizing/host_sizes.h"
#include "sizing/size_sources.h"

namespace tfe {
namespace {

// Slopes far from the model, where only scaffolding is sized.
constexpr double kSlopeBeyondInputBox = 0.5;
constexpr double kSlopeInExteriorCells = 0.1;

constexpr int kGradingAttempts = 11;
// Four corners plus the extras. locate fills an array of this length without checking, relying on
// the limit that tfe_size_at_point asserts.
constexpr std::size_t kMaxSources = 4 + kMaxExtraSources;

struct Query {
  Vec3 point;
  std::span<const int> extra;
  double slope;
  bool exterior;  // sizes there have no upper bound
};

// What the size at a point is interpolated from.
struct Surroundings {
  std::array<int, kMaxSources> sources;
  std::size_t source_count = 0;  // 0 in a mesh without tetrahedra
  SizeBounds bounds;

  std::span<const int> vertices() const { return {sources.data(), source_count}; }
};

SizeBounds bounds_around(const tfe_mesh_t& mesh, const Query& query, int t) {
  SizeBounds bounds = tfe_size_global_bounds(mesh);
  const auto is_exterior = [&](int v) { return tfe_size_is_exterior(mesh, mesh.point(v)); };
  // This case comes first, so it overrides even a slope given by the caller. One corner that is
  // not exterior is enough to rule it out.
  if (query.exterior && std::ranges::all_of(mesh.tetras.vertices[t], is_exterior)) {
    bounds.slope = mesh.input_box.contains(query.point) ? kSlopeInExteriorCells : kSlopeBeyondInputBox;
  } else if (query.slope != kSlopeOfDomain) {
    // A caller's slope goes with the run's size bounds; those of the domain are not consulted.
    bounds.slope = query.slope;
  } else {
    bounds = tfe_size_bounds_in(mesh, t);
  }
  return bounds;
}

Surroundings locate(tfe_mesh_t& mesh, const Query& query, int& hint) {
  Surroundings around;
  // The hint becomes 0 when the walk finds nothing. The source count then stays 0, which callers
  // must check before they use the bounds.
  hint = tfe_locate_walk(mesh, query.point, hint);
  if (hint == 0) return around;

  const Tetra& corners = mesh.tetras.vertices[hint];
  for (const int v : corners) around.sources[around.source_count++] = v;
  for (const int v : query.extra) {
    // An extra vertex that is also a corner is already a source.
    if (!holds(corners, v)) around.sources[around.source_count++] = v;
  }
  around.bounds = bounds_around(mesh, query, hint);
  return around;
}

// For sources that contradict each other under the slope: the size under the least slope that reconciles them all.
double size_under_steeper_slope(std::span<const SizeSource> sources, const SizeBounds& bounds, bool apply_upper) {
  double slope = bounds.slope;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // Two sources agree once the slope covers their difference over the way through the point:
      // sizes 1 and 4, each at distance 1, need 3 / 2 = 1.5. Two sources at the point itself would
      // divide by zero, and no slope reconciles them; the minimum below decides.
      const double way = sources[i].distance + sources[j].distance;
      if (way > 0) slope = std::max(slope, std::abs(sources[i].size - sources[j].size) / way);
    }
  }
  double size = kUnbounded;
  for (const SizeSource& source : sources) {
    if (source.size > 0) size = std::min(size, bounds.clamp(source.largest(slope), apply_upper));
  }
  return size;
}

double interpolate_size(const tfe_mesh_t& mesh, const Query& query, const Surroundings& around) {
  std::array<SizeSource, kMaxSources> room;
  const std::span<SizeSource> sources(room.data(), around.source_count);
  for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = size_source(mesh, around.sources[i], query.point);

  const SizeBounds& bounds = around.bounds;
  const SizeRange range = size_range(sources, bounds.slope);
  // If the ranges that the sources allow overlap, the top of the overlap is the coarsest size that
  // respects them all.
  const double size =
      range.smallest <= range.largest ? range.largest : size_under_steeper_slope(sources, bounds, !query.exterior);
  return size > 0 ? bounds.clamp(size, !query.exterior) : bounds.min;
}

// When the host's answer is final, the hint is left as it was. With neither an opinion nor a
// tetrahedron, the size stays 0.
int isotropic_size_at(tfe_mesh_t& mesh, const Query& query, int& hint, tfe_point_size_t& out) {
  out.size = 0;
  if (tfe_size_has_host_function(mesh)) {
    TFE_TRY(tfe_size_ask_host(mesh, query.point, out.size));
    out.from_host = out.size > 0;
    if (out.from_host) {
      // Only the run's bounds can apply here, since the tetrahedron, and so the domain, is not yet
      // known.
      out.size = tfe_size_global_bounds(mesh).clamp(out.size, !query.exterior);
      if (!tfe_size_gradation_enforced(mesh)) return kOk;
    }
  }
  const Surroundings around = locate(mesh, query, hint);
  if (around.source_count > 0) out.size = interpolate_size(mesh, query, around);
  return kOk;
}

int metric_at(tfe_mesh_t& mesh, const Query& query, int& hint, tfe_point_size_t& out) {
  const SizeBounds global = tfe_size_global_bounds(mesh);
  tfe_metric_t& metric = out.metric;
  tfe_metric_reset(metric);
  if (tfe_size_has_host_function(mesh)) {
    if (const int status = tfe_size_ask_host(mesh, query.point, metric); status != kOk) {
      // Even on failure the record is left with a metric, the run's maximum in all directions, and
      // not an empty one.
      tfe_metric_set_isotropic(metric, global.max);
      return status;
    }
    out.from_host = !tfe_metric_is_empty(metric);
    if (out.from_host) {
      tfe_metric_clamp(mesh, metric, global.min, global.max, !query.exterior);
      if (!tfe_size_gradation_enforced(mesh)) return kOk;
    }
  }

  const Surroundings around = locate(mesh, query, hint);
  const SizeBounds bounds = around.source_count > 0 ? around.bounds : global;
  out.spacing = mesh.thin_sizes.on ? tfe_size_spacing_at(mesh, query.point, around.vertices(), bounds.slope) : 0;
  // The metric goes in holding the host's opinion, or empty. If it is still empty afterwards, the
  // run's maximum takes its place.
  tfe_size_grade_metric(mesh, query.point, around.vertices(), bounds.slope, kGradingAttempts, metric, out.spacing);
  if (tfe_metric_is_empty(metric)) {
    tfe_metric_set_isotropic(metric, global.max);
  } else {
    tfe_metric_clamp(mesh, metric, bounds.min, bounds.max, !query.exterior);
  }
  return kOk;
}

// Where the array cannot grow, the vertex's spacing is not kept, and counts as not known.
void remember_spacing(IdArray<double>& spacing, int v, double value) {
  if (!spacing.covers(v)) {
    constexpr int kGrowthStep = 1024;
    const int old = spacing.exists() ? spacing.capacity() : 0;
    // Growing by a fifth plus a fixed step keeps resizes rare as vertices are added: from 10000,
    // vertex 10001 leads to 13024. The sum is taken in 64 bits so that it cannot overflow before
    // the cap.
    const int grown = static_cast<int>(
        std::min<std::int64_t>(std::max<std::int64_t>(v, std::int64_t{old} + old / 5 + kGrowthStep), INT32_MAX - 1));
    if (spacing.resize(grown) != kOk) return;
    // Slots between the old end and v belong to vertices whose spacing was never recorded, so they
    // must read as not known.
    for (int w = old + 1; w <= grown; ++w) spacing[w] = 0;
  }
  spacing[v] = value;
}

}  // namespace

int tfe_size_at_point(tfe_mesh_t& mesh, const Vec3& p, tfe_point_size_t& out, std::span<const int> extra, int& hint,
                      double slope) {
  assert(extra.size() <= kMaxExtraSources);
  const MeshParameters& params = mesh.params;
  out.from_host = false;
  out.spacing = 0;  // a record is reused from point to point

  // Bounds that meet or cross leave a single size for the whole mesh, so neither the host nor the
  // tetrahedra are consulted and the hint is untouched. A maximum that is not positive is unset
  // and does not count.
  if (params.max_size > 0 && params.min_size >= params.max_size) {
    out.size = params.min_size;
    if (params.is_anisotropic()) tfe_metric_set_isotropic(out.metric, params.min_size);
    return kOk;
  }
  const Query query{.point = p, .extra = extra, .slope = slope, .exterior = tfe_size_is_exterior(mesh, p)};
  return params.is_anisotropic() ? metric_at(mesh, query, hint, out) : isotropic_size_at(mesh, query, hint, out);
}

std::span<const double> tfe_size_metric_to_values(const tfe_mesh_t& mesh, tfe_point_size_t& record) {
  if (mesh.params.is_anisotropic()) return tfe_metric_get_tensor(record.metric);
  return {&record.size, 1};
}

void tfe_size_set_vertex_metric(tfe_mesh_t& mesh, int v, tfe_point_size_t& record) {
  if (mesh.params.is_anisotropic()) {
    tfe_vertex_set_metric_alt(mesh, v, record.metric);
    if (mesh.thin_sizes.on && record.spacing > 0) remember_spacing(mesh.thin_sizes.spacing, v, record.spacing);
  } else {
    mesh.vertices.size.set_if_exists(v, record.size);
  }
  // Written for false as well as true, so that an earlier opinion does not linger on the vertex.
  mesh.vertices.set(v, VertexFlag::GivenSize, record.from_host);
}

void tfe_vertex_set_metric_alt(tfe_mesh_t& mesh, int v, tfe_metric_t& metric) {
  mesh.vertices.metric.set_if_exists(v, metric);
  // The tensor is derived from the metric just stored; updating one without the other would let
  // their readers disagree.
  mesh.vertices.tensor.set_if_exists(v, tfe_metric_get_tensor(metric));
}

}  // namespace tfe
