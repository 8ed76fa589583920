#include "kernel/geometry/metric.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "sizing/vertex_sizes.h"

namespace tfe {
namespace {

// The zones are nested boxes; the last one holds every vertex.
constexpr int kZones = 20;
constexpr double kZoneMargin = 1.04;

// A tetrahedron is marked `base` plus the number of its vertices that lack a metric.
constexpr int kMarkValues = 5;
constexpr int kMostMissing = 3;

struct Completion {
  tfe_mesh_t& mesh;
  std::uint8_t base;
  int zone = 1;

  bool lacks_metric(int v) const { return tfe_metric_is_empty(mesh.vertices.metric[v]); }

  bool zone_holds(const Vec3& p) const {
    if (zone == kZones) return true;
    const Box& box = mesh.input_box;
    const Vec3 offset = p - (box.min + box.max) / 2;
    const Vec3 half_width = zone * kZoneMargin * box.extent() / (2 * kZones);
    return Box{-half_width, half_width}.contains(offset);
  }
};

void count_missing_metrics(const Completion& completion) {
  TetraStore& tetras = completion.mesh.tetras;
  for (const int t : LiveIds(tetras)) {
    if (tetras.is_excluded(t) || tetras.mark2[t] == completion.base) continue;
    const auto missing = std::ranges::count_if(tetras.vertices[t], [&](int v) { return completion.lacks_metric(v); });
    tetras.mark2[t] = static_cast<std::uint8_t>(completion.base + missing);
  }
}

void spread_to_vertex(tfe_mesh_t& mesh, int v, std::span<const int> sources) {
  tfe_metric_t metric;
  for (const int w : sources) {
    const Vec3 way = mesh.point(w) - mesh.point(v);
    tfe_metric_t carried;
    mesh.metric.propagate(mesh.vertices.metric[w], normalized(way), norm(way), mesh.params.log_gradation, carried);
    if (w == sources.front()) {
      metric = carried;
    } else {
      tfe_metric_intersect(metric, carried, metric);
    }
  }
  tfe_mesh_set_vertex_size(mesh, v, tfe_metric_get_tensor(metric));
}

// Returns the number of vertices that got a metric.
int complete_tetra(const Completion& completion, int t) {
  tfe_mesh_t& mesh = completion.mesh;
  const Tetra& corners = mesh.tetras.vertices[t];
  Tetra sized{};
  std::size_t sized_count = 0;
  for (const int v : corners) {
    if (!completion.lacks_metric(v)) sized[sized_count++] = v;
  }

  int completed = 0;
  for (const int v : corners) {
    if (holds(sized, v) || !completion.zone_holds(mesh.point(v))) continue;
    spread_to_vertex(mesh, v, {sized.data(), sized_count});
    // A metric that came out null must not count as progress, or the rounds would never end.
    if (!completion.lacks_metric(v)) ++completed;
  }
  return completed;
}

// Completes the tetrahedra that lack the fewest metrics, among those where the zone allows any progress.
bool complete_one_round(const Completion& completion) {
  const tfe_mesh_t& mesh = completion.mesh;
  count_missing_metrics(completion);
  for (int missing = 1; missing <= kMostMissing; ++missing) {
    int completed = 0;
    for (const int t : LiveIds(mesh.tetras)) {
      if (mesh.tetras.mark2[t] == completion.base + missing) completed += complete_tetra(completion, t);
    }
    tfe_mesh_log(mesh, kVerboseStages, "Missing aniso sizes completed at zone %d with %d missing nodes : %d\n",
                 completion.zone, missing, completed);
    if (completed > 0) return true;
  }
  return false;
}

}  // namespace

int tfe_size_complete_aniso_by_zone(tfe_mesh_t& mesh) {
  if (!mesh.vertices.metric.exists()) return kFailure;
  TFE_TRY(tfe_mesh_alloc_tetra_mark2(mesh));
  Completion completion{.mesh = mesh, .base = tfe_mesh_reserve_marks(mesh.tetras.mark2, kMarkValues)};

  int status = kOk;
  while (status == kOk && completion.zone <= kZones) {
    if (!complete_one_round(completion)) ++completion.zone;
    status = tfe_mesh_poll_interrupt(mesh);
  }
  mesh.tetras.mark2.release();
  return status;
}

}  // namespace tfe
