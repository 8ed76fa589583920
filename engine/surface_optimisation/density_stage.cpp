// Brings the surface edges of the optimised triangles to the lengths that the size field asks for: long edges are split
// longest first and in waves, with swaps in between; then short edges are collapsed.

#include "kernel/geometry/metric.h"
#include "kernel/geometry/tensor.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/ball.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/vertex_size_access.h"
#include "kernel/search/tetra_search.h"
#include "sizing/size_sources.h"
#include "surface_optimisation/drift_check.h"
#include "surface_optimisation/optimiser_passes.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

// Both factors bound a squared length over a squared size: at a size factor of 1 an edge is long
// from about 1.41 sizes and short up to about 0.71.
constexpr double kLongFactor = 2.0;
constexpr double kShortFactor = 0.5;
constexpr double kWaveCut = 0.25;  // a wave takes edges at least half as long as the last one it must take
constexpr double kDensityGain = 1.01;
constexpr double kSwapDihedralAngle = 1.0;
constexpr double kSplitQualityFactor = 0.1;
constexpr double kFeatureSplitQualityFactor = 0.01;
constexpr double kVolumePassShare = 5.0;  // percent of the optimised triangles
constexpr int kSmoothingSweeps = 10;
constexpr int kBallCapacity = 100;

// Candidate edges and the vertex prepared at the midpoint of each, in the order found.
using CandidateMap = tfe_intmap_t;

// The clamp keeps a tensor that is not positive from giving a negative square.
double anisotropic_length(const Tensor& metric, const Vec3& e) {
  return std::max(0.0, squared_metric_length(metric, e));
}

// The normalised squared length of a long edge, with the size its midpoint gets; nothing when a size is missing.
struct LongEdge {
  double length = 0;
  // Only one of `size` and `metric` is filled, according to whether the mesh is anisotropic.
  double size = 0;
  Tensor metric{};
};

std::optional<LongEdge> measure_for_split(tfe_mesh_t& mesh, const tfe_so_t& so, const Edge& ends) {
  const Vec3 e = mesh.point(ends[1]) - mesh.point(ends[0]);
  const double x = squared_norm(e);
  const double l = std::sqrt(x);
  const double g = mesh.params.log_gradation;
  if (!mesh.params.is_anisotropic()) {
    const double hp = mesh.vertices.size[ends[0]];
    const double hq = mesh.vertices.size[ends[1]];
    if (hp == 0 || hq == 0) return std::nullopt;
    // The midpoint's size grows from either end over half the edge, and the smaller result counts.
    // Sizes 1 and 3 on an edge of length 4 with g = 0.2 give min(1.4, 3.4) = 1.4, and a normalised
    // square of 16 / 1.96, about 8.2.
    const double h = std::min(hp + l * 0.5 * g, hq + l * 0.5 * g);
    return LongEdge{.length = h > 0 ? x / square(h) : x, .size = h};
  }
  const Tensor mp = tfe_mesh_vertex_tensor(mesh, ends[0]);
  const Tensor mq = tfe_mesh_vertex_tensor(mesh, ends[1]);
  if (tfe_metric_is_null(mp) || tfe_metric_is_null(mq)) return std::nullopt;
  tfe_metric_t mean{};
  // The mean of the end metrics is grown along the edge; the result both measures the edge and
  // becomes the metric of the new vertex.
  tfe_metric_set_tensor(mean, tfe_metric_average(mp, mq));
  tfe_metric_t grown{};
  tfe_metric_grow_sizes(mean, e, l, g, grown);
  if (so.recover_thin_sizes) {
    // The midpoint lies half the edge from either end.
    const Vec3 midpoint = 0.5 * (mesh.point(ends[0]) + mesh.point(ends[1]));
    const double spacing = tfe_size_spacing_at(mesh, midpoint, ends, g);
    tfe_metric_recover_thin_sizes(mean, 0.5 * l, g, spacing, grown);
  }
  const Tensor metric = tfe_metric_get_tensor(grown);
  return LongEdge{.length = anisotropic_length(metric, e), .metric = metric};
}

std::optional<double> measure_for_collapse(tfe_mesh_t& mesh, const Edge& ends) {
  const Vec3 e = mesh.point(ends[1]) - mesh.point(ends[0]);
  if (!mesh.params.is_anisotropic()) {
    const double hp = mesh.vertices.size[ends[0]];
    const double hq = mesh.vertices.size[ends[1]];
    // The harmonic mean leans to the smaller size and so holds back collapses: sizes 1 and 3 give
    // 1.5 rather than 2, and an edge of length 1 then measures 1 / 2.25, about 0.44. It needs two
    // positive sizes, hence the plain mean otherwise.
    const double h = hp > 0 && hq > 0 ? 1 / ((1 / hp + 1 / hq) * 0.5) : (hp + hq) * 0.5;
    if (h == 0) return std::nullopt;
    return h > 0 ? squared_norm(e) / square(h) : squared_norm(e);
  }
  const Tensor metric =
      tfe_metric_average(tfe_mesh_vertex_tensor(mesh, ends[0]), tfe_mesh_vertex_tensor(mesh, ends[1]));
  if (tfe_metric_is_null(metric)) return std::nullopt;
  return anisotropic_length(metric, e);
}

// Picks the long edges of one wave and makes a vertex at the midpoint of each, ready for the
// splits. `limit` is the number of edges taken before the wave starts to close.
int prepare_candidates(tfe_mesh_t& mesh, tfe_so_t& so, CandidateMap& candidates, int limit) {
  const double start = tfe_so_elapsed_seconds();
  candidates.clear();
  tfe_so_lists_t& sort = so.sort;
  sort.values.clear();
  sort.ids.clear();
  EdgeStore& edges = mesh.edges;
  for (const int e : LiveIds(edges)) {
    if (!tfe_so_edge_is_visited(mesh, so, e)) continue;
    const Edge& ends = edges.vertices[e];
    // Sorted by plain squared length, not by length in the size field. An edge that is long in
    // space may therefore not be long for its size, and the walk below skips it without ending.
    TFE_TRY(sort.values.push(squared_distance(mesh.point(ends[0]), mesh.point(ends[1]))));
    TFE_TRY(sort.ids.push(e));
    edges.stamp[e] = 0;
  }
  const int n = sort.ids.count();
  TFE_TRY(tfe_so_sort_merge(sort, 0, n - 1));

  int taken = 0;
  bool stopping = false;
  double cut = 0;
  for (int i = n - 1; i >= 0; --i) {
    const double x = sort.values[i];
    // Once the wave is closing, the sorted order means that no later edge can reach the cut
    // either.
    if (stopping && x < cut) break;
    const int e = sort.ids[i];
    const Edge ends = edges.vertices[e];
    const std::optional<LongEdge> measured = measure_for_split(mesh, so, ends);
    // The size factor widens the band of accepted lengths at both ends: at 1.2 edges are long from
    // 2.4 and short only up to about 0.42. This helps keep fresh splits from being collapsed
    // again.
    if (!measured || measured->length < kLongFactor * so.size_factor) continue;
    ++taken;
    // Of the edges visited above, whose stamps were zeroed, only the candidates now carry the
    // current visit.
    edges.stamp[e] = so.edge_visit;
    if (!stopping && taken > limit) {
      stopping = true;
      // With a limit of 0 the first long edge sets the cut: a square of 16 gives 4, so edges down
      // to half its length still join the wave.
      cut = x * kWaveCut;
    }
    // The vertex belongs to no tetrahedron until a split uses it. That missing link is what later
    // tells unused vertices from used ones.
    const int v = tfe_mesh_new_vertex(mesh, VertexKind::Surface);
    if (v == 0) return kNoMemory;
    mesh.vertices.point[v] = 0.5 * (mesh.point(ends[0]) + mesh.point(ends[1]));
    if (mesh.params.is_anisotropic()) {
      tfe_mesh_set_vertex_size(mesh, v, measured->metric);
    } else {
      tfe_mesh_set_vertex_size(mesh, v, {&measured->size, 1});
    }
    TFE_TRY(candidates.set(e, v));
  }
  tfe_mesh_log(mesh, kVerboseStages, "  prepare_density_max_size : %d/%d (%d) in %.2lf seconds\n", candidates.count(),
               n, limit, tfe_so_elapsed_seconds() - start);
  return kOk;
}

// Tries each candidate not yet used. A nonzero `a` turns volume repair off. A nonzero `b` leaves
// out border edges with one triangle, applies a further test to pairs of triangles, and lowers the
// quality bound tenfold.
int split_candidates(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, const CandidateMap& candidates, int& count) {
  const auto over = [&](SoTally& tally) {
    for (int entry = 1; entry <= candidates.count(); ++entry) {
      const int e = candidates.key(entry);
      const int v = candidates.value(entry);
      // A vertex that has a tetrahedron was used by an earlier pass, so the same candidates can be
      // run through again under other settings.
      if (mesh.edges.is_deleted(e) || mesh.vertices.tetra.value_or(v, 0) != 0) continue;
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, entry));
      const Edge ends = mesh.edges.vertices[e];
      if (b != 0) {
        const Incident faces = tfe_mesh_edge_faces(mesh, e);
        const int sides = faces.count();
        if (sides < 2) continue;
        if (sides == 2 && tfe_smo_check_adjacent_pair(mesh, mesh.triangles.vertices[faces.item(0)],
                                                      mesh.triangles.vertices[faces.item(1)])) {
          continue;
        }
      }
      SoEdgeSite site;
      TFE_TRY(tfe_so_find_edge_site(mesh, ends[0], ends[1], site));
      // An edge whose tetrahedron is not found counts as a failed attempt, not as an error.
      if (site.tetra == 0) {
        tally.add(false);
        continue;
      }
      tfe_smo_t& smo = tfe_so_prepare_operator(so);
      tfe_smo_set_max_dihedral_angle(smo, 0);
      tfe_smo_set_min_triangle_quality(smo,
                                       so.sliver_bound() * (b != 0 ? kFeatureSplitQualityFactor : kSplitQualityFactor));
      if (a != 0) tfe_smo_set_no_volume_repair(smo, true);
      tfe_smo_set_check_complex_edges(smo, true);
      bool done = false;
      // Must be taken before the split, which replaces the triangles it is measured on.
      const double sharpest = tfe_so_sharpest_near(mesh, {ends[0], ends[1]});
      TFE_TRY(tfe_smo_split_edge(mesh, smo, v, site.tetra, std::abs(site.signed_edge), done));
      if (done) tfe_so_check_drift(mesh, so, "density split", v, sharpest);
      tally.add(done);
    }
    return kOk;
  };
  return tfe_so_tallied_pass(mesh, so, "density_max_size", count, over, &a, &b);
}

// Tries the three sides of each optimised triangle whose quality is at or below the intermediate
// bound. The attempts are tallied by side, so a triangle that cannot be swapped adds three
// failures.
int swap_bad_triangles(tfe_mesh_t& mesh, tfe_so_t& so, int& count) {
  const auto over = [&](SoTally& tally) {
    for (const int f : LiveIds(mesh.triangles)) {
      if (!tfe_so_is_optimised(mesh, so, f)) continue;
      if (tfe_geom_triangle_quality(mesh, mesh.triangles.vertices[f]) > so.intermediate_bound()) continue;
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, f));
      for (const Edge& side : opposite_sides_of(mesh.triangles.vertices[f])) {
        SoEdgeSite site;
        TFE_TRY(tfe_so_find_edge_site(mesh, side[0], side[1], site));
        bool done = false;
        if (site.tetra != 0) {
          tfe_smo_t& smo = tfe_so_prepare_operator(so);
          tfe_smo_set_min_quality_gain(smo, kDensityGain);
          tfe_smo_set_keep_tag_boundaries(smo, true);
          tfe_smo_set_max_dihedral_angle(smo, kSwapDihedralAngle);
          tfe_smo_set_no_volume_repair(smo, true);
          const double sharpest = tfe_so_sharpest_near(mesh, {side[0], side[1]});
          TFE_TRY(tfe_smo_swap_edge(mesh, smo, site.tetra, std::abs(site.signed_edge), done));
          if (done) tfe_so_check_drift(mesh, so, "density swap", side[0], sharpest);
        }
        tally.add(done);
        // A swap replaces the triangle, so its other sides no longer describe the surface.
        if (done) break;
      }
    }
    return kOk;
  };
  return tfe_so_tallied_pass(mesh, so, "density_swap_srf", count, over);
}

// Handed to tfe_so_collapse_either_way as the settings of its operator. The quality bound is a
// tenth of the sliver bound, the same as for the laxer of the two `b` choices in no split but the
// plain one.
void short_edge_settings(tfe_so_t& so, tfe_smo_t& smo, int a, int b) {
  tfe_smo_set_check_complex_edges(smo, true);
  tfe_smo_set_keep_tag_boundaries(smo, true);
  tfe_smo_set_check_sharp_angles(smo, true);
  tfe_smo_set_surface_edges_only(smo, true);
  tfe_smo_set_min_triangle_quality(smo, so.sliver_bound() * kSplitQualityFactor);
  if (a != 0) tfe_smo_set_no_volume_repair(smo, true);
  if (b == 0) tfe_smo_set_max_dihedral_angle(smo, 0);
}

int collapse_short_edges(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  const auto over = [&](SoTally& tally) {
    for (const int e : LiveIds(mesh.edges)) {
      if (!tfe_so_edge_is_visited(mesh, so, e)) continue;
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, e));
      // A copy, so that the ends do not change while the collapse edits the edges.
      const Edge ends = mesh.edges.vertices[e];
      const std::optional<double> length = measure_for_collapse(mesh, ends);
      if (!length || *length > kShortFactor / so.size_factor) continue;
      bool done = false;
      TFE_TRY(tfe_so_collapse_either_way(mesh, so, ends, short_edge_settings, a, b, done));
      tally.add(done);
    }
    return kOk;
  };
  return tfe_so_tallied_pass(mesh, so, "density_min_size", count, over, &a, &b);
}

// Splits in the four waves of one iteration, and returns their successes.
int split_waves(tfe_mesh_t& mesh, tfe_so_t& so, const CandidateMap& candidates, int& total) {
  // Successes of all passes add up here; swaps are left out, since the caller decides by splits
  // alone.
  total = 0;
  int split = 0;
  int swapped = 0;
  TFE_TRY(split_candidates(mesh, so, 1, 1, candidates, split));
  total += split;
  // The order of settings (a, b) is (1, 1) once, (0, 1) until nothing splits, (1, 0) once, then
  // (0, 0) until nothing splits. The loop variable is only the stage: it chooses `b` for the
  // repeated passes.
  for (const int a : {0, 1}) {
    if (a == 1) {
      TFE_TRY(split_candidates(mesh, so, 1, 0, candidates, split));
      total += split;
    }
    // Swaps follow each split pass, even one without success, and may open the way for the next.
    // The loop ends because each split uses up one of a fixed set of prepared vertices.
    do {
      TFE_TRY(split_candidates(mesh, so, 0, a == 0 ? 1 : 0, candidates, split));
      total += split;
      TFE_TRY(swap_bad_triangles(mesh, so, swapped));
    } while (split > 0);
  }
  return kOk;
}

// Takes back the prepared vertices that no split used, and counts the candidate edges still alive.
int clean_candidates(tfe_mesh_t& mesh, const CandidateMap& candidates) {
  // Must run before the next prepare_candidates clears the map, or the unused vertices could no
  // longer be found.
  const double start = tfe_so_elapsed_seconds();
  int alive = 0;
  int inserted = 0;
  int removed = 0;
  for (int entry = 1; entry <= candidates.count(); ++entry) {
    alive += mesh.edges.is_deleted(candidates.key(entry)) ? 0 : 1;
    const int v = candidates.value(entry);
    if (mesh.vertices.tetra.value_or(v, 0) != 0) {
      ++inserted;
    } else {
      tfe_so_drop_unused_vertex(mesh, v);
      ++removed;
    }
  }
  tfe_mesh_log(mesh, kVerboseStages, "  clean_density_max_size : %d inserted, %d removed in %.2lf seconds\n", inserted,
               removed, tfe_so_elapsed_seconds() - start);
  return alive;
}

// With 1000 triangles in the iteration, 50 changes are exactly 5 percent and do not count as
// large; 51 do. An iteration without triangles never does, which also avoids a division by zero.
bool is_large_share(const tfe_so_t& so, int count) {
  return so.iteration_triangles != 0 && static_cast<double>(count) * 100 / so.iteration_triangles > kVolumePassShare;
}

// Collapses change the lengths of the edges around them, so a new iteration is begun and the edges
// are measured again for each round.
int collapse_loop(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b) {
  int collapsed = 0;
  do {
    TFE_TRY(tfe_so_begin_iteration(mesh, so));
    TFE_TRY(collapse_short_edges(mesh, so, a, b, collapsed));
    if (is_large_share(so, collapsed)) TFE_TRY(tfe_so_optimise_volume_topology(mesh, so, collapsed));
  } while (collapsed > 0);
  return kOk;
}

// One smoothing sweep: each vertex takes the mean size of itself and its neighbours, at once.
int smooth_sizes(tfe_mesh_t& mesh, tfe_ball_t& ball, bool harmonic) {
  VertexStore& vertices = mesh.vertices;
  const bool anisotropic = mesh.params.is_anisotropic();
  for (int v = 1; v <= vertices.count; ++v) {
    // Given sizes stay fixed and so anchor the smoothing; cube corners and vertices in no
    // tetrahedron are left alone.
    if (vertices.is_deleted(v) || vertices.tetra.value_or(v, 0) == 0 || vertices.kind(v) == VertexKind::CubeCorner ||
        vertices.has(v, VertexFlag::GivenSize)) {
      continue;
    }
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, v));
    ball.reset();
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
    if (ball.tetras.empty()) continue;

    int n = 0;
    double sum = 0;
    Tensor mean{};
    // Adds one vertex to the mean. Missing sizes are passed over and not counted, so a vertex
    // without a size takes the mean of its neighbours'. `harmonic` has no effect on metrics, which
    // are summed term by term.
    const auto take = [&](int w) {
      if (anisotropic) {
        const Tensor& m = tfe_mesh_vertex_tensor(mesh, w);
        if (tfe_metric_is_null(m)) return;
        for (std::size_t i = 0; i < mean.size(); ++i) mean[i] += m[i];
      } else {
        const double h = vertices.size[w];
        if (!(h > 0)) return;
        sum += harmonic ? 1 / h : h;
      }
      ++n;
    };
    take(v);
    for (const int w : ball.vertices) {
      // A surface vertex listens only to surface neighbours joined to it by an edge, so sizes in
      // the volume do not leak into the surface; a volume vertex takes its whole ball.
      if (vertices.is_surface(v) && (!vertices.is_surface(w) || tfe_mesh_find_edge(mesh, {v, w}) == 0)) continue;
      take(w);
    }
    // Without a single known size around it the vertex keeps what it has.
    if (n == 0) continue;
    if (anisotropic) {
      for (double& term : mean) term /= n;
      tfe_mesh_set_vertex_size(mesh, v, mean);
    } else {
      // Sizes 1 and 3 give 1.5 by the harmonic mean and 2 by the plain one. The new size is stored
      // at once, so vertices later in the sweep already see it.
      const double size = harmonic ? n / sum : sum / n;
      tfe_mesh_set_vertex_size(mesh, v, {&size, 1});
    }
  }
  return kOk;
}

}  // namespace

int tfe_so_prepare_density(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  // The sweeps skip vertices without a tetrahedron link, so without this step they would change
  // nothing.
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  tfe_ball_t ball;
  TFE_TRY(ball.tetras.reserve(kBallCapacity));
  for (int sweep = 0; sweep < kSmoothingSweeps; ++sweep) TFE_TRY(smooth_sizes(mesh, ball, true));
  // One plain sweep follows the harmonic ones for scalar sizes; for metrics it would only repeat
  // the sweep before.
  if (!mesh.params.is_anisotropic()) TFE_TRY(smooth_sizes(mesh, ball, false));
  return kOk;
}

int tfe_so_adjust_density(tfe_mesh_t& mesh, tfe_so_t& so) {
  if (so.density_off) return kOk;
  tfe_mesh_log(mesh, kVerboseStages, "SO - Adjusting density\n");
  int limit = 0;
  int total = 0;
  CandidateMap candidates;
  do {
    TFE_TRY(tfe_so_begin_iteration(mesh, so));
    TFE_TRY(candidates.reserve(mesh.edges.count / 2 + 1));
    TFE_TRY(prepare_candidates(mesh, so, candidates, limit));
    const int prepared = candidates.count();
    // `prepared` is read before this point because it tells whether the wave went beyond its
    // limit, whatever the splits then achieve.
    TFE_TRY(split_waves(mesh, so, candidates, total));
    const int alive = clean_candidates(mesh, candidates);
    // Nothing was split, but the wave went past its limit, so shorter long edges may be left. The
    // 1 forces another round: from limit 0 with 12 prepared, the next goes past 12. If it again
    // finds only 12 and splits none, the loop ends.
    if (total == 0 && prepared > limit) {
      total = 1;
      limit = prepared;
    } else {
      // Candidates still alive are likely to resist again and come first by length, so the next
      // wave must reach past as many of them.
      limit = alive;
    }
    if (is_large_share(so, total)) TFE_TRY(tfe_so_optimise_volume_layer(mesh, so));
  } while (total != 0);

  // The collapses first run without volume repair, then again with it for the edges that resisted.
  // They come after the splits, once no edge is left to divide in the waves.
  TFE_TRY(collapse_loop(mesh, so, 1, 1));
  TFE_TRY(collapse_loop(mesh, so, 0, 1));
  tfe_so_close_iteration(mesh, so);
  return kOk;
}

}  // namespace tfe
