// The start of every iteration of the optimiser's stage loops, and the quality classes that the loops compare.

#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/quality/tetra_measures.h"
#include "surface_optimisation/surface_geometry.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

// Growth is measured against the triangle count at the last rebuild: from 1000 triangles, 4000 do
// not yet trigger a rehash and 4001 do.
constexpr double kRehashGrowth = 4.0;
constexpr double kLeastTolerance = 1e-8;
constexpr std::array<const char*, kQualityClasses> kClassNames{"sliver", "bad", "intermediate", "good"};

int compact(tfe_mesh_t& mesh, tfe_so_t& so) {
  // A record from the last iteration is cleared first: a compaction that does not run leaves its record untouched.
  for (Compaction& compaction : so.compactions) compaction = {};
  TFE_TRY(tfe_mesh_compress_tetra_map(mesh, so.compactions[kCompactedTetras]));
  TFE_TRY(tfe_mesh_compress_triangles_map(mesh, so.compactions[kCompactedTriangles]));
  TFE_TRY(tfe_mesh_compress_edges_map(mesh, so.compactions[kCompactedEdges]));
  TFE_TRY(tfe_mesh_compress_vertices_map(mesh, so.compactions[kCompactedVertices]));
  // The sum only decides whether the line is logged. Its time runs from the start of the
  // iteration.
  int removed = 0;
  for (const Compaction& compaction : so.compactions) removed += compaction.removed;
  if (removed > 0) {
    tfe_mesh_log(mesh, kVerboseStages, "  compression : %.2lf seconds\n",
                 tfe_so_elapsed_seconds() - so.iteration_start);
  }
  return kOk;
}

// A rebuild renumbers the edges; their links to the background curves follow their vertices.
int rehash(tfe_mesh_t& mesh, tfe_so_t& so) {
  const double start = tfe_so_elapsed_seconds();
  EdgeStore& edges = mesh.edges;
  tfe_pairmap_t curves;
  if (edges.background_link.exists()) {
    TFE_TRY(curves.reserve(edges.count / 2 + 1));
    for (const int e : LiveIds(edges)) {
      // Only edges with a link are stored, under their two vertices, since those outlast the
      // renumbering.
      if (edges.background_link[e] != 0) TFE_TRY(curves.set(edges.vertices[e], edges.background_link[e]));
    }
  }

  // Both incidence lists go by edge number, so they are dropped before the connectivity is rebuilt
  // and made again from the new edges.
  tfe_mesh_free_vertex_edges(mesh);
  tfe_mesh_free_edge_faces(mesh);
  tfe_mesh_free_hashes(mesh);
  TFE_TRY(tfe_mesh_build_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));

  if (!curves.empty() && edges.background_link.exists()) {
    for (const int e : LiveIds(edges)) {
      const int* curve = curves.find(edges.vertices[e]);
      // An edge that the map does not know gets 0, so it cannot keep a link that belonged to
      // another edge under the same number.
      edges.background_link[e] = curve != nullptr ? *curve : 0;
    }
  }
  // The new count becomes the base for the next growth test, which keeps rebuilds rare while the
  // mesh grows.
  so.rehash_triangles = mesh.triangles.count;
  tfe_mesh_log(mesh, kVerboseStages, "  rehash : %.2lf seconds\n", tfe_so_elapsed_seconds() - start);
  return kOk;
}

// Shifts the history by one iteration, oldest first; in another order a count would be overwritten
// before it was saved. With sliver counts 5, then 3, the next start holds 5 as earlier, 3 as
// previous and 0 as current. The bounds stay as they are.
void start_counting(SoStatistics& stats) {
  stats.earlier_counts = stats.previous_counts;
  stats.earlier_worst = stats.previous_worst;
  stats.previous_counts = stats.counts;
  stats.previous_worst = stats.worst;
  stats.counts = {};
  // Infinity lets the first finite quality of a class become its worst, and an element number of 0
  // marks a class that is still empty.
  stats.worst = {kInfinity, kInfinity, kInfinity, kInfinity};
  stats.worst_element = {};
}

void count(SoStatistics& stats, double quality, int element) {
  // A quality equal to a bound falls into the next class: with the default bounds 0.01, 0.2 and
  // 0.5, a quality of 0.15 is bad and 0.2 is intermediate.
  const int c = stats.class_of(quality);
  ++stats.counts[c];
  // The strict comparison keeps the first of several equally poor elements.
  if (quality < stats.worst[c]) {
    stats.worst[c] = quality;
    stats.worst_element[c] = element;
  }
}

// Classes run from worst to best, so the first one with an element holds the worst of the mesh; -1
// means that nothing was counted.
int first_worst_class(const SoStatistics& stats) {
  for (int c = kSliver; c < kQualityClasses; ++c) {
    if (stats.worst_element[c] != 0) return c;
  }
  return -1;
}

// Besides counting, this marks the triangles and their edges for the passes: tfe_so_is_worked_on
// and tfe_so_edge_is_visited compare against the same two visit values. Triangles outside the
// optimised set are neither counted nor marked.
void classify_triangles(tfe_mesh_t& mesh, tfe_so_t& so) {
  TriangleStore& triangles = mesh.triangles;
  EdgeStore& edges = mesh.edges;
  for (const int f : LiveIds(triangles)) {
    if (!tfe_so_is_optimised(mesh, so, f)) continue;
    ++so.iteration_triangles;
    const Triangle& corners = triangles.vertices[f];
    count(so.surface_stats, tfe_geom_triangle_quality(mesh, corners), f);
    if (triangles.stamp.exists()) triangles.stamp[f] = so.triangle_visit;
    if (!edges.stamp.exists()) continue;
    for (const Edge& side : opposite_sides_of(corners)) {
      const int e = tfe_mesh_find_surface_edge(mesh, side);
      // A side without a surface edge is skipped. Two triangles may mark their common edge twice,
      // with the same value.
      if (e != 0) edges.stamp[e] = so.edge_visit;
    }
  }
}

// Counted at every level of verbosity: the loops' stop reads them, and a run must not depend on what it prints.
void classify_tetras(tfe_mesh_t& mesh, tfe_so_t& so) {
  for (const int t : LiveIds(mesh.tetras)) {
    ++so.iteration_tetras;
    count(so.volume_stats, tfe_quality_tet_cached(mesh, t), t);
  }
}

void print_classes(const tfe_mesh_t& mesh, const SoStatistics& stats) {
  tfe_mesh_log(mesh, kVerboseStages, "%13s | %13s | %13s | %13s\n", kClassNames[0], kClassNames[1], kClassNames[2],
               kClassNames[3]);
  tfe_mesh_log(mesh, kVerboseStages, "      : %13d | %13d | %13d | %13d\n", stats.counts[0], stats.counts[1],
               stats.counts[2], stats.counts[3]);
  // The bounds are printed above the worst qualities; an empty class shows infinity as its worst.
  for (const auto* values : {&stats.bounds, &stats.worst}) {
    tfe_mesh_log(mesh, kVerboseStages, "      : %13e | %13e | %13e | %13e\n", (*values)[0], (*values)[1], (*values)[2],
                 (*values)[3]);
  }
}

void report(const tfe_mesh_t& mesh, const tfe_so_t& so) {
  if (mesh.params.verbose < kVerboseStages) return;
  if (const int c = first_worst_class(so.volume_stats); c >= 0) {
    tfe_mesh_log(mesh, kVerboseStages, "  vol - worst sliver : %d, total=%d\n", so.volume_stats.worst_element[c],
                 so.iteration_tetras);
  }
  tfe_mesh_log(mesh, kVerboseStages, "  vol : ");
  print_classes(mesh, so.volume_stats);
  if (const int c = first_worst_class(so.surface_stats); c >= 0) {
    const int f = so.surface_stats.worst_element[c];
    const Triangle& corners = mesh.triangles.vertices[f];
    tfe_mesh_log(mesh, kVerboseStages, "  srf - worst sliver : %d (%d, %d, %d), total=%d\n", f, corners[0], corners[1],
                 corners[2], so.iteration_triangles);
  }
  tfe_mesh_log(mesh, kVerboseStages, "  srf : ");
  print_classes(mesh, so.surface_stats);
}

double change_percent(int previous, int current) {
  // The change is relative to the previous count and has no sign: 200 to 150 gives 25, and so does
  // 200 to 250. A previous count of 0 gives 0, which avoids the division.
  return previous == 0 ? 0 : std::abs(static_cast<double>(previous - current)) * 100 / previous;
}

}  // namespace

void tfe_so_close_iteration(const tfe_mesh_t& mesh, tfe_so_t& so) {
  // Clearing the flag as it is read makes a second call do nothing, so a stage may close its last
  // iteration and the next start may close again.
  if (!std::exchange(so.iteration_open, false)) return;
  tfe_mesh_log(mesh, kVerboseStages, "  Total elapsed time for iteration : %.2lf seconds\n",
               tfe_so_elapsed_seconds() - so.iteration_start);
}

// The order matters: compaction and rehash may change element numbers, so they come before the
// counting that records the worst elements and marks the triangles and edges.
int tfe_so_begin_iteration(tfe_mesh_t& mesh, tfe_so_t& so) {
  // The stage loops have no bound of their own: the host's interrupt ends them here.
  TFE_TRY(tfe_mesh_poll_interrupt(mesh));
  tfe_so_close_iteration(mesh, so);
  ++so.iteration;
  so.iteration_open = true;
  so.iteration_triangles = so.iteration_tetras = 0;
  so.iteration_start = tfe_so_elapsed_seconds();
  tfe_mesh_log(mesh, kVerboseStages, "SO - %d\n", so.iteration);
  tfe_smo_reset_timers(*so.smo);

  TFE_TRY(compact(mesh, so));
  if (mesh.triangles.count > kRehashGrowth * so.rehash_triangles) TFE_TRY(rehash(mesh, so));

  // Both visit values are needed before classify_triangles, which writes them.
  so.triangle_visit = tfe_mesh_reserve_stamps(mesh.triangles, 1);
  so.edge_visit = tfe_mesh_reserve_stamps(mesh.edges, 1);
  // The histories must shift before the new counts come in, or the last iteration's figures would
  // be mixed with this one's.
  start_counting(so.surface_stats);
  start_counting(so.volume_stats);
  classify_triangles(mesh, so);
  classify_tetras(mesh, so);
  so.tolerance = std::max(so.tolerance, kLeastTolerance);
  report(mesh, so);
  return kOk;
}

// Compares the number of surface slivers with that of the iteration before; a sliver that merely
// got better or worse within its class does not show.
double tfe_so_sliver_change(const tfe_so_t& so) {
  return change_percent(so.surface_stats.previous_counts[kSliver], so.surface_stats.counts[kSliver]);
}

bool tfe_so_quality_classes_moved(const tfe_so_t& so, double threshold) {
  // Figures exactly equal to those of two iterations ago show a run that swings between two
  // states, or one that stands still. Surface and volume must both have returned, and then the
  // answer is no whatever the threshold.
  const auto returned = [](const SoStatistics& stats) {
    return stats.counts == stats.earlier_counts && stats.worst == stats.earlier_worst;
  };
  if (returned(so.surface_stats) && returned(so.volume_stats)) return false;
  const SoStatistics& s = so.surface_stats;
  // Slivers and bad triangles are added first, so an exchange between the two classes is no
  // movement: 10 and 90 turning into 20 and 80 gives 0 percent, while 5 and 85 gives 10.
  const double poor =
      change_percent(s.previous_counts[kSliver] + s.previous_counts[kBad], s.counts[kSliver] + s.counts[kBad]);
  const double middling = change_percent(s.previous_counts[kIntermediate], s.counts[kIntermediate]);
  // Only surface classes are weighed here; the change must exceed the threshold, not just reach
  // it.
  return poor > threshold || middling > threshold;
}

}  // namespace tfe
