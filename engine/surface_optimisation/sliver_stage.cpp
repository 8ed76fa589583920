// Removes sliver triangles and edges below the minimal length. Each kind of sliver has its pass: a flat one loses an
// edge, a needle its short edge, a cap has its long edge split at the foot of the far vertex, and the others have
// their vertices moved. The loops relax the feature checks step by step until the sliver count settles.

#include "kernel/geometry/proximity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/tetra_search.h"
#include "surface_optimisation/drift_check.h"
#include "surface_optimisation/optimiser_passes.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

constexpr double kQualityGain = 1.01;
constexpr double kFlatAngle = 0.02;         // degrees
constexpr double kLeastNeedleAngle = 0.01;  // degrees
constexpr double kNeedleRatioSq = 0.5;
constexpr double kCapFootMargin = 0.01;
constexpr double kSettledChange = 5.0;  // percent

// In every mode a vertex on a sharp feature line collapses and moves only along it: a sliver may be the side of a part
// thinner than the sizes, and an edge or a step across it would take one face of the part onto the other. That holds
// for a fold within one patch of the input too: a crease that the optimiser has made at the round rim of a fin thinner
// than the sizes is all that is left of the rim. Where the mode relaxes the checks, a collapse may join two paths of
// one ridge of the input across the sliver between them.
void sliver_settings(tfe_so_t&, tfe_smo_t& smo, int a, int b) {
  tfe_smo_set_max_dihedral_angle(smo, 0);
  tfe_smo_set_min_quality_gain(smo, kQualityGain);
  if (a != 0) tfe_smo_set_no_volume_repair(smo, true);
  tfe_smo_set_check_sharp_angles(smo, true);
  tfe_smo_set_join_ridge_paths(smo, b == 0);
  if (b != 0) {
    tfe_smo_set_keep_tag_boundaries(smo, true);
    tfe_smo_set_surface_edges_only(smo, true);
  }
}

// The moves of a vertex take its triangles along; where the surface must stay the input's, a vertex whose triangles
// bend by more than the optimiser's dihedral angle stays put, as in the quality stage's moves.
void move_settings(tfe_so_t& so, tfe_smo_t& smo, int a, int b) {
  sliver_settings(so, smo, a, b);
  if (so.moves_keep_bends) tfe_smo_set_max_dihedral_angle(smo, so.max_dihedral_angle);
}

void needle_settings(tfe_so_t& so, tfe_smo_t& smo, int a, int b) {
  sliver_settings(so, smo, a, b);
  tfe_smo_set_normal_check(smo, true);
}

// In every mode a short edge goes only along the feature lines and tag borders: an edge across a part thinner than the
// minimal length would otherwise take one side of the part onto the other.
void short_edge_settings(tfe_so_t&, tfe_smo_t& smo, int a, int) {
  tfe_smo_set_max_dihedral_angle(smo, 0);
  if (a != 0) tfe_smo_set_no_volume_repair(smo, true);
  tfe_smo_set_keep_tag_boundaries(smo, true);
  tfe_smo_set_check_sharp_angles(smo, true);
  tfe_smo_set_surface_edges_only(smo, true);
}

bool is_sliver(const tfe_mesh_t& mesh, const tfe_so_t& so, int f) {
  return tfe_geom_triangle_quality(mesh, mesh.triangles.vertices[f]) <= so.sliver_bound();
}

// The smallest angle of the triangle, in degrees, and the corner where it lies (the first when equal).
std::pair<double, int> smallest_angle(const tfe_mesh_t& mesh, const Triangle& f) {
  double smallest = kInfinity;
  int corner = 0;
  for (int i = 0; i < 3; ++i) {
    const double angle = tfe_geom_angle(mesh.point(f[(i + 2) % 3]), mesh.point(f[i]), mesh.point(f[(i + 1) % 3]));
    if (angle < smallest) {
      smallest = angle;
      corner = i;
    }
  }
  return {smallest, corner};
}

// The edge of the first triangle whose normal would have turned over, opposite the vertex that was to go.
int blocking_edge(const tfe_mesh_t& mesh, const tfe_so_t& so, int removed) {
  if (tfe_smo_result_count(*so.smo) == 0) return 0;
  const int f = tfe_smo_result_get(*so.smo, 1);
  if (f == 0 || mesh.triangles.is_deleted(f)) return 0;
  const Triangle& corners = mesh.triangles.vertices[f];
  const int at = position_of(corners, removed);
  if (at == kNoPosition) return 0;
  return tfe_mesh_find_surface_edge(mesh, opposite_sides_of(corners)[at]);
}

// `done` when a collapse of the short edge succeeded; `freed` when at least a blocking edge went, which is no failure.
int remove_needle(tfe_mesh_t& mesh, tfe_so_t& so, int f, int a, int b, bool& done, bool& freed_any) {
  done = false;
  freed_any = false;
  for (;;) {
    const Triangle corners = mesh.triangles.vertices[f];
    const auto [angle, at] = smallest_angle(mesh, corners);
    const int m = corners[at];
    const int c = corners[(at + 1) % 3];
    const int d = corners[(at + 2) % 3];
    const double cm = squared_distance(mesh.point(c), mesh.point(m));
    const double dm = squared_distance(mesh.point(d), mesh.point(m));
    const double cd = squared_distance(mesh.point(c), mesh.point(d));
    if (angle < kLeastNeedleAngle || cm == 0 || dm == 0 || cd / cm >= kNeedleRatioSq || cd / dm >= kNeedleRatioSq) {
      return kOk;
    }
    std::array<int, 2> blocking{};
    TFE_TRY(tfe_so_collapse(mesh, so, {c, d}, needle_settings, a, b, done));
    if (done) return kOk;
    blocking[0] = blocking_edge(mesh, so, c);
    TFE_TRY(tfe_so_collapse(mesh, so, {d, c}, needle_settings, a, b, done));
    if (done) return kOk;
    blocking[1] = blocking_edge(mesh, so, d);

    bool freed = false;
    for (const int e : blocking) {
      if (e == 0 || mesh.edges.is_deleted(e) || freed) continue;
      TFE_TRY(tfe_so_collapse_either_way(mesh, so, mesh.edges.vertices[e], needle_settings, a, b, freed));
    }
    // A collapse of a blocking edge is not counted; the needle is looked at again while it lives.
    freed_any = freed_any || freed;
    if (!freed || mesh.triangles.is_deleted(f)) return kOk;
  }
}

// Each edge whose split fails counts one failure; a success ends the triangle.
int split_cap(tfe_mesh_t& mesh, tfe_so_t& so, int f, int a, int b, SoTally& tally) {
  bool done = false;
  const Triangle corners = mesh.triangles.vertices[f];
  for (int i = 0; i < 3 && !done; ++i) {
    const int p = corners[(i + 1) % 3];
    const int q = corners[(i + 2) % 3];
    const int r = corners[i];
    double parameter = 0;
    tfe_geom_point_segment_distance(mesh.point(r), mesh.point(p), mesh.point(q), &parameter);
    if (parameter < kCapFootMargin || parameter > 1 - kCapFootMargin) continue;
    SoEdgeSite site;
    TFE_TRY(tfe_so_find_edge_site(mesh, p, q, site));
    if (site.tetra == 0) {
      tally.add(false);
      continue;
    }
    int v = 0;
    const Vec3 foot = mesh.point(p) + parameter * (mesh.point(q) - mesh.point(p));
    TFE_TRY(tfe_so_new_surface_vertex(mesh, foot, std::array{r}, v));
    tfe_smo_t& smo = tfe_so_prepare_operator(so);
    tfe_smo_set_max_dihedral_angle(smo, 0);
    tfe_smo_set_min_quality_gain(smo, kQualityGain);
    if (a != 0) tfe_smo_set_no_volume_repair(smo, true);
    if (b != 0) {
      tfe_smo_set_check_sharp_angles(smo, true);
      tfe_smo_set_surface_edges_only(smo, true);
    }
    const double sharpest = tfe_so_sharpest_near(mesh, {p, q});
    TFE_TRY(tfe_smo_split_edge(mesh, smo, v, site.tetra, std::abs(site.signed_edge), done));
    if (done) tfe_so_check_drift(mesh, so, "cap split", v, sharpest);
    if (!done) tfe_so_drop_unused_vertex(mesh, v);
    tally.add(done);
  }
  return kOk;
}

// Runs `treat` on every worked-on sliver.
template <typename Treat>
int over_slivers(tfe_mesh_t& mesh, tfe_so_t& so, SoTally& tally, Treat treat) {
  for (const int f : LiveIds(mesh.triangles)) {
    if (!tfe_so_is_worked_on(mesh, so, f) || !is_sliver(mesh, so, f)) continue;
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, f));
    TFE_TRY(treat(f, tally));
  }
  return kOk;
}

// One pass over the slivers: `treat` works on each, and the pass is timed, counted and reported under `name`.
template <typename Treat>
int sliver_pass(tfe_mesh_t& mesh, tfe_so_t& so, const char* name, int a, int b, int& count, Treat treat) {
  const auto over = [&](SoTally& tally) { return over_slivers(mesh, so, tally, treat); };
  return tfe_so_tallied_pass(mesh, so, name, count, over, &a, &b);
}

// Runs the passes of one loop row until its condition fails, at least twice.
template <typename Passes, typename Again>
int loop(tfe_mesh_t& mesh, tfe_so_t& so, Passes passes, Again again) {
  int iterations = 0;
  bool repeat = true;
  while (repeat) {
    TFE_TRY(tfe_so_begin_iteration(mesh, so));
    int successes = 0;
    TFE_TRY(passes(successes));
    repeat = ++iterations < 2 || again(successes);
  }
  return kOk;
}

using Pass = int (*)(tfe_mesh_t&, tfe_so_t&, int, int, int&);

int run(tfe_mesh_t& mesh, tfe_so_t& so, std::initializer_list<std::tuple<Pass, int, int>> passes, int& successes) {
  successes = 0;
  for (const auto& [pass, a, b] : passes) {
    int count = 0;
    TFE_TRY(pass(mesh, so, a, b, count));
    successes += count;
  }
  return kOk;
}

}  // namespace

int tfe_so_remove_min_edges(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  count = 0;
  if (so.min_edge_length == 0) return kOk;
  const auto over = [&](SoTally& tally) {
    for (const int f : LiveIds(mesh.triangles)) {
      if (!tfe_so_is_worked_on(mesh, so, f)) continue;
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, f));
      for (const Edge& side : opposite_sides_of(mesh.triangles.vertices[f])) {
        if (squared_distance(mesh.point(side[0]), mesh.point(side[1])) > so.min_edge_length_sq) continue;
        bool done = false;
        TFE_TRY(tfe_so_collapse_either_way(mesh, so, side, short_edge_settings, a, b, done));
        tally.add(done);
        if (done) break;
      }
    }
    return kOk;
  };
  return tfe_so_tallied_pass(mesh, so, "remove_min_edges", count, over, &a, &b);
}

int tfe_so_remove_slivers_flat(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  const auto treat = [&](int f, SoTally& t) {
    const Triangle corners = mesh.triangles.vertices[f];
    if (smallest_angle(mesh, corners).first > kFlatAngle) return kOk;
    bool done = false;
    for (const Edge& side : opposite_sides_of(corners)) {
      TFE_TRY(tfe_so_collapse_either_way(mesh, so, side, sliver_settings, a, b, done));
      if (done) break;
    }
    t.add(done);
    return kOk;
  };
  return sliver_pass(mesh, so, "remove_slivers_flat", a, b, count, treat);
}

int tfe_so_remove_slivers_orthogonal(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  const auto treat = [&](int f, SoTally& t) {
    bool done = false;
    bool freed = false;
    TFE_TRY(remove_needle(mesh, so, f, a, b, done, freed));
    if (done || !freed) t.add(done);
    return kOk;
  };
  return sliver_pass(mesh, so, "remove_slivers_orthogonal", a, b, count, treat);
}

int tfe_so_remove_slivers_regular(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  const auto treat = [&](int f, SoTally& t) { return split_cap(mesh, so, f, a, b, t); };
  return sliver_pass(mesh, so, "remove_slivers_regular", a, b, count, treat);
}

int tfe_so_remove_slivers_move(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  tfe_intlist_t neighbours;
  const auto treat = [&](int f, SoTally& t) {
    for (const int v : Triangle(mesh.triangles.vertices[f])) {
      neighbours.clear();
      for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
        const Edge& ends = mesh.edges.vertices[e];
        TFE_TRY(neighbours.push(ends[0] == v ? ends[1] : ends[0]));
      }
      for (const int w : neighbours) {
        if (mesh.vertices.is_deleted(v)) return kOk;
        // From a tetrahedron of the edge, as the move towards its midpoint is about that edge.
        int tetra = 0;
        TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, {v, w}, false, tetra));
        const Vec3 target = 0.5 * (mesh.point(v) + mesh.point(w));
        bool done = false;
        if (tetra != 0) TFE_TRY(tfe_so_move(mesh, so, v, &target, move_settings, a, b, done, tetra));
        t.add(done);
      }
    }
    return kOk;
  };
  return sliver_pass(mesh, so, "remove_slivers_move", a, b, count, treat);
}

int tfe_so_remove_slivers_move_centroid(tfe_mesh_t& mesh, tfe_so_t& so, int a, int b, int& count) {
  tfe_intlist_t faces;
  const auto treat = [&](int f, SoTally& t) {
    for (const int v : Triangle(mesh.triangles.vertices[f])) {
      faces.clear();
      for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
        for (const int g : tfe_mesh_edge_faces(mesh, e)) TFE_TRY(faces.push(g));
      }
      for (const int g : faces) {
        if (mesh.vertices.is_deleted(v)) return kOk;
        if (mesh.triangles.is_deleted(g) || is_sliver(mesh, so, g)) continue;
        const Vec3 target = centroid_of(mesh, mesh.triangles.vertices[g]);
        bool done = false;
        TFE_TRY(tfe_so_move(mesh, so, v, &target, move_settings, a, b, done));
        t.add(done);
      }
    }
    return kOk;
  };
  return sliver_pass(mesh, so, "remove_slivers_move", a, b, count, treat);
}

int tfe_so_remove_slivers_and_min_edges(tfe_mesh_t& mesh, tfe_so_t& so) {
  tfe_mesh_log(mesh, kVerboseStages, "SO - Removing slivers and min edges\n");
  const auto unsettled = [&](int) { return tfe_so_sliver_change(so) > kSettledChange; };
  const auto falling = [&](int) {
    return so.surface_stats.counts[kSliver] < so.surface_stats.previous_counts[kSliver];
  };
  const auto succeeded = [](int successes) { return successes > 0; };
  const auto short_edges = [&](int a) {
    return loop(
        mesh, so,
        [&](int& s) {
          return run(mesh, so, {{tfe_so_remove_min_edges, a, 1}}, s);
        },
        succeeded);
  };
  const auto shape_passes = [&](int a, int b) {
    return loop(
        mesh, so,
        [&](int& s) {
          return run(mesh, so,
                     {{tfe_so_remove_slivers_flat, a, b},
                      {tfe_so_remove_slivers_regular, a, b},
                      {tfe_so_remove_slivers_orthogonal, a, b}},
                     s);
        },
        unsettled);
  };
  const auto move_passes = [&](int flat_b, int b, auto again) {
    return loop(
        mesh, so,
        [&](int& s) {
          return run(mesh, so,
                     {{tfe_so_remove_slivers_move, 0, flat_b},
                      {tfe_so_remove_slivers_move_centroid, 0, flat_b},
                      {tfe_so_remove_slivers_flat, 0, flat_b},
                      {tfe_so_remove_slivers_regular, 0, b},
                      {tfe_so_remove_slivers_orthogonal, 0, b}},
                     s);
        },
        again);
  };

  if (so.min_edge_length != 0) TFE_TRY(short_edges(1));
  TFE_TRY(shape_passes(1, 1));
  TFE_TRY(shape_passes(0, 1));
  if (so.min_edge_length != 0) TFE_TRY(short_edges(0));
  TFE_TRY(move_passes(1, 1, unsettled));
  TFE_TRY(move_passes(1, 0, falling));
  TFE_TRY(tfe_so_remove_remaining_slivers(mesh, so));
  tfe_so_close_iteration(mesh, so);
  return kOk;
}

int tfe_so_remove_remaining_slivers(tfe_mesh_t& mesh, tfe_so_t& so) {
  if (so.surface_stats.counts[kSliver] == 0) return kOk;
  const auto falling = [&](int) {
    return so.surface_stats.counts[kSliver] < so.surface_stats.previous_counts[kSliver];
  };
  return loop(
      mesh, so,
      [&](int& s) {
        return run(mesh, so,
                   {{tfe_so_remove_slivers_move, 0, 0},
                    {tfe_so_remove_slivers_move_centroid, 0, 0},
                    {tfe_so_remove_slivers_flat, 0, 0},
                    {tfe_so_remove_slivers_regular, 0, 0},
                    {tfe_so_remove_slivers_orthogonal, 0, 0}},
                   s);
      },
      falling);
}

}  // namespace tfe
