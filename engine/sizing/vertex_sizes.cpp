/*
 * Gives a size, or in an anisotropic mesh a metric, to the vertices of tetrahedra that have none.
 * These are listed once; passes then go over the list, asking the host's function where there is
 * one and growing the values of neighbours to the vertex where that does not settle it. Results go
 * into the mesh at once, so values spread within a pass and from one pass to the next. What is
 * still without a value afterwards gets the maximum size.
 */
#include "sizing/vertex_sizes.h"

#include "kernel/geometry/metric.h"
#include "kernel/mesh/ball.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/tetra_links.h"
#include "sizing/domain_sizes.h"
#include "sizing/host_sizes.h"
#include "sizing/point_size.h"
#include "sizing/size_sources.h"

namespace tfe {
namespace {

constexpr int kMaxPasses = 11;
// From a slope of 0, this many relaxations reach 0.0001 * 1.1^109, about 3.25.
constexpr int kMaxRelaxations = 110;
constexpr int kGradingAttempts = 50;

struct Sizing {
  tfe_mesh_t& mesh;
  tfe_intlist_t unsized{};
  tfe_ball_t ball{.state = BALL_OPEN_ALLOWED};
  List<SizeSource> sources{};
  bool unresolved = false;  // this pass met a neighbour without a size, so another pass may do better
};

bool has_size(const tfe_mesh_t& mesh, int v) {
  return mesh.params.is_anisotropic() ? !tfe_metric_is_empty(mesh.vertices.metric[v]) : mesh.vertices.size[v] > 0;
}

int list_unsized_vertices(Sizing& sizing) {
  tfe_mesh_t& mesh = sizing.mesh;
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    if (mesh.vertices.tetra[v] != 0 && !has_size(mesh, v)) TFE_TRY(sizing.unsized.push(v));
  }
  tfe_mesh_log(mesh, kVerboseDetails, "  Vertices without size : %d\n", sizing.unsized.count());
  return kOk;
}

// Repeats because a pass carries a value on only to vertices visited later. If 7 touches only 8, 8
// touches 7 and 9, and 9 also touches a sized vertex, the first pass sizes 9, the second 8 and the
// third 7, which leaves nothing unresolved. Reaching kMaxPasses is no error.
int run_passes(Sizing& sizing, int (*size_vertex)(Sizing&, int)) {
  int visited = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    sizing.unresolved = false;
    for (const int v : sizing.unsized) {
      TFE_TRY(tfe_mesh_poll_interrupt_at(sizing.mesh, ++visited));
      TFE_TRY(size_vertex(sizing, v));
    }
    if (!sizing.unresolved) break;
  }
  return kOk;
}

// Has to follow the passes, since an isotropic vertex that has a size is not computed again.
void give_maximum_size_to_the_rest(const Sizing& sizing) {
  tfe_mesh_t& mesh = sizing.mesh;
  const SizeBounds bounds = tfe_size_global_bounds(mesh);
  int count = 0;
  for (const int v : sizing.unsized) {
    if (has_size(mesh, v)) continue;
    ++count;
    if (mesh.params.is_anisotropic()) {
      tfe_metric_t metric;
      tfe_metric_set_isotropic(metric, bounds.max);
      tfe_metric_clamp(mesh, metric, bounds.min, bounds.max, !tfe_vertex_is_unsizable(mesh, v));
      tfe_vertex_set_metric_alt(mesh, v, metric);
    } else {
      mesh.vertices.size[v] = bounds.max;
    }
  }
  if (count > 0) tfe_mesh_log(mesh, kVerboseDetails, "    Could not compute size for %d vertices\n", count);
}

int collect_ball(Sizing& sizing, int v, bool& collected) {
  sizing.ball.reset();
  sizing.ball.centre = v;
  return tfe_mesh_collect_ball(sizing.mesh, sizing.ball, collected);
}

// The smallest size that a neighbour grows to, under the gentlest slope at which no other neighbour demands more.
double size_from_neighbours(std::span<const SizeSource> sources, const SizeBounds& bounds, bool inside) {
  // Take sources of size 1 and 5, both at distance 1, a slope of 0.5 and no bounds: the first
  // grows to 1.5, but the second demands at least 4.5. After 15 relaxations the slope is about
  // 2.09, the first grows to 3.09 and the second demands 2.91, so 3.09 is returned.
  double slope = bounds.slope;
  for (int relaxations = 0;; ++relaxations) {
    double best = kUnbounded;
    const SizeSource* finest = nullptr;
    for (const SizeSource& source : sources) {
      if (const double size = bounds.clamp(source.largest(slope), inside); size < best) {
        best = size;
        finest = &source;
      }
    }
    // The demand is clamped like the growth, so one above the maximum does not force a relaxation:
    // inside the model, with a maximum of 1.5, a demand of 4.5 counts as 1.5.
    const auto demands_more = [&](const SizeSource& source) {
      return &source != finest && bounds.clamp(source.smallest(slope), inside) > best;
    };
    // Without sources this returns kUnbounded at once, which the caller reads as no answer. At the
    // limit of relaxations the best size is taken even if a neighbour still demands more.
    if (relaxations == kMaxRelaxations || std::ranges::none_of(sources, demands_more)) return best;
    slope = tfe_size_relaxed_slope(slope);
  }
}

// What the host's size function says at v, within the global bounds; `given` when it had an answer.
int take_host_size(tfe_mesh_t& mesh, int v, bool inside, bool& given) {
  double size = 0;
  TFE_TRY(tfe_size_ask_host(mesh, mesh.point(v), size));
  given = size > 0;
  // Without an answer the vertex keeps the size it had, which matters when tfe_size_ask_host_again
  // visits sized vertices.
  if (given) mesh.vertices.size[v] = tfe_size_global_bounds(mesh).clamp(size, inside);
  return kOk;
}

int take_host_metric(tfe_mesh_t& mesh, int v, bool inside, tfe_metric_t& metric) {
  TFE_TRY(tfe_size_ask_host(mesh, mesh.point(v), metric));
  if (tfe_metric_is_empty(metric)) return kOk;
  const SizeBounds global = tfe_size_global_bounds(mesh);
  tfe_metric_clamp(mesh, metric, global.min, global.max, inside);
  // Stored before any grading, so the vertex has the host's metric even if its ball cannot be
  // collected.
  tfe_vertex_set_metric_alt(mesh, v, metric);
  return kOk;
}

int size_isotropic_vertex(Sizing& sizing, int v) {
  tfe_mesh_t& mesh = sizing.mesh;
  // A size found in an earlier pass is final, even if some neighbours had none at that time.
  if (has_size(mesh, v)) return kOk;
  const bool inside = !tfe_vertex_is_unsizable(mesh, v);

  if (tfe_size_has_host_function(mesh)) {
    bool given = false;
    TFE_TRY(take_host_size(mesh, v, inside, given));
    if (given && !tfe_size_gradation_enforced(mesh)) return kOk;
  }

  bool collected = false;
  TFE_TRY(collect_ball(sizing, v, collected));
  if (!collected) return kOk;
  sizing.sources.clear();
  for (const int w : sizing.ball.vertices) {
    if (has_size(mesh, w)) {
      TFE_TRY(sizing.sources.push(size_source(mesh, w, mesh.point(v))));
    } else {
      sizing.unresolved = true;
    }
  }

  const double size = size_from_neighbours(sizing.sources, tfe_size_bounds_in(mesh, sizing.ball.tetras[0]), inside);
  if (size < kUnbounded) {
    mesh.vertices.size[v] = size;
  } else {
    sizing.unresolved = true;
  }
  return kOk;
}

// Unlike a size, a metric is computed afresh in every pass.
int size_anisotropic_vertex(Sizing& sizing, int v) {
  tfe_mesh_t& mesh = sizing.mesh;
  const bool inside = !tfe_vertex_is_unsizable(mesh, v);
  const SizeBounds global = tfe_size_global_bounds(mesh);

  tfe_metric_t metric;
  if (tfe_size_has_host_function(mesh)) {
    TFE_TRY(take_host_metric(mesh, v, inside, metric));
    if (!tfe_metric_is_empty(metric) && !tfe_size_gradation_enforced(mesh)) return kOk;
  }

  bool collected = false;
  TFE_TRY(collect_ball(sizing, v, collected));
  if (!collected) return kOk;
  const tfe_intlist_t& neighbours = sizing.ball.vertices;
  // Grading leaves out neighbours without a metric, so the result may change once they have one.
  // With a metric from the host, no further pass is asked for on their account.
  if (tfe_metric_is_empty(metric) && !std::ranges::all_of(neighbours, [&](int w) { return has_size(mesh, w); })) {
    sizing.unresolved = true;
  }

  const SizeBounds bounds = tfe_size_bounds_in(mesh, sizing.ball.tetras[0]);
  tfe_size_grade_metric(mesh, mesh.point(v), neighbours, bounds.slope, kGradingAttempts, metric);
  if (tfe_metric_is_empty(metric)) {
    sizing.unresolved = true;
    // Provisional: a further pass starts from an empty metric again and replaces this one, but
    // until then neighbours grow from it as from any other.
    tfe_metric_set_isotropic(metric, global.max);
  }
  tfe_metric_clamp(mesh, metric, bounds.min, bounds.max, inside);
  tfe_vertex_set_metric_alt(mesh, v, metric);
  return kOk;
}

void report_size_range(const tfe_mesh_t& mesh) {
  if (mesh.params.verbose < kVerboseDetails) return;
  double smallest = kInfinity;
  double largest = -kInfinity;
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    if (mesh.vertices.tetra[v] == 0 || !has_size(mesh, v)) continue;
    smallest = std::min(smallest, mesh.vertices.size[v]);
    largest = std::max(largest, mesh.vertices.size[v]);
  }
  tfe_mesh_log(mesh, kVerboseDetails, "  Sizes : %e - %e \n", smallest, largest);
}

}  // namespace

int tfe_size_compute_iso(tfe_mesh_t& mesh) {
  Sizing sizing{mesh};
  TFE_TRY(list_unsized_vertices(sizing));
  report_size_range(mesh);
  TFE_TRY(run_passes(sizing, size_isotropic_vertex));
  give_maximum_size_to_the_rest(sizing);
  return kOk;
}

int tfe_size_compute_aniso(tfe_mesh_t& mesh) {
  if (!mesh.vertices.metric.exists()) return kFailure;
  Sizing sizing{mesh};
  TFE_TRY(list_unsized_vertices(sizing));
  TFE_TRY(run_passes(sizing, size_anisotropic_vertex));
  give_maximum_size_to_the_rest(sizing);
  return kOk;
}

int tfe_size_compute_vertices(tfe_mesh_t& mesh) {
  if (!mesh.params.is_anisotropic()) return tfe_size_compute_iso(mesh);
  // Comes first because tfe_size_compute_aniso lists its vertices at the start: one that has a
  // metric by then is not computed again.
  if (tfe_mesh_has_layer_constraints(mesh) && mesh.parts.covers_all()) TFE_TRY(tfe_size_complete_aniso_by_zone(mesh));
  return tfe_size_compute_aniso(mesh);
}

// Unlike the passes, this visits sized vertices too, and applies no gradation to what the host
// answers.
int tfe_size_ask_host_again(tfe_mesh_t& mesh) {
  if (!tfe_size_has_host_function(mesh)) return kOk;
  for (const int v : LiveIds(mesh.vertices)) {
    if (mesh.vertices.tetra[v] == 0) continue;
    const bool inside = !tfe_vertex_is_unsizable(mesh, v);
    if (mesh.params.is_anisotropic()) {
      tfe_metric_t metric;
      TFE_TRY(take_host_metric(mesh, v, inside, metric));
    } else {
      bool given = false;
      TFE_TRY(take_host_size(mesh, v, inside, given));
    }
  }
  return kOk;
}

}  // namespace tfe
