#include "optimisation/tetra_removal.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/mean_size.h"
#include "kernel/mesh/random.h"
#include "operators/edge_split.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_smoothing.h"
#include "optimisation/vertex_remeshing.h"

namespace tfe {
namespace {

struct Removal {
  RegionEditor& editor;
  tfe_mesh_t& mesh;
  const tfe_opt_schedule_t& schedule;
  int tetra;
  Tetra corners;
};

// Places for a new vertex: the centroid, then the middles of the edges and faces that are not part of the surface.
struct Sites {
  struct Site {
    Vec3 point;
    Edge edge{};  // for the middle of an edge
  };

  std::array<Site, 11> sites;
  int count = 0;

  void add(const Site& site) { sites[count++] = site; }
  const Site& operator[](int i) const { return sites[i % count]; }
  int draw(tfe_mesh_t& mesh) const { return count > 1 ? tfe_rand_below(mesh, count) : 0; }
};

// The new vertex, then the tetrahedron's corners; 0 for none.
using Slots = std::array<int, 5>;

// Inserts v through a cavity that holds the tetrahedron.
int insert_over(Removal& r, int v, int start, bool& done) {
  return tfe_insert_point_commit_forced(r.mesh, r.editor.insertion_of(v, start), std::array{r.tetra},
                                        r.schedule.insert_opts, done);
}

int restar(Removal& r, int v, bool& removed) {
  TFE_TRY(insert_over(r, v, r.mesh.vertices.tetra[v], removed));
  if (removed) return kOk;
  tfe_insert_ws_t& ws = r.editor.insertion_of(v, r.mesh.vertices.tetra[v]);
  bool done = false;
  TFE_TRY(tfe_insert_find_cavity(r.mesh, ws, r.schedule.insert_opts, done));
  if (!done) return kOk;
  const bool takes_it_in = tfe_insert_tet_in_star(r.mesh, ws, r.tetra);
  TFE_TRY(tfe_insert_commit(r.mesh, ws, done));
  removed = done && takes_it_in;
  return kOk;
}

int restar_nearby(Removal& r, bool& removed) {
  tfe_ball_t& ball = r.editor.ball;
  for (const int corner : r.corners) {
    bool collected = false;
    TFE_TRY(r.editor.collect(ball, corner, Balls::OpenToo, collected));
    for (int i = 0; collected && i < ball.vertices.count(); ++i) {
      if (!holds(r.corners, ball.vertices[i])) TFE_TRY(restar(r, ball.vertices[i], removed));
      if (removed) return kOk;
    }
  }
  return kOk;
}

Sites list_sites(const tfe_mesh_t& mesh, const Tetra& corners) {
  Sites sites;
  sites.add({centroid_of(mesh, corners)});
  for (int i = 0; i < 6; ++i) {
    const Edge edge = tetra_edge(corners, i);
    if (tfe_mesh_find_surface_edge(mesh, edge) == 0) sites.add({centroid_of(mesh, edge), edge});
  }
  for (int i = 0; i < 4; ++i) {
    const Triangle face = outward_face(corners, i);
    if (tfe_mesh_find_surface_triangle(mesh, face) == 0) sites.add({centroid_of(mesh, face)});
  }
  return sites;
}

int split_edge(Removal& r, const Edge& edge, int v, bool& done) {
  bool built = false;
  TFE_TRY(r.editor.build_shell(edge, r.tetra, built));
  return built ? tfe_shell_split_edge(r.mesh, r.editor.shell, v, r.schedule.swap_opts, done) : kOk;
}

int insert_near_sites(Removal& r, const Sites& sites, int v, int tries, bool& done) {
  constexpr double kSigmaPerRadius = 0.01;
  constexpr double kReachPerRadius = 2.1;
  double sum = 0;
  double longest = 0;
  for (const int corner : r.corners) {
    const double radius = distance(sites[0].point, r.mesh.point(corner));
    sum += radius;
    longest = std::max(longest, radius);
  }
  const double reach = kReachPerRadius * longest;
  const auto jitter = [&] {
    return std::clamp(tfe_rand_gaussian(r.mesh, 0, kSigmaPerRadius * (sum / 4)), -reach, reach);
  };
  for (int i = 0; i < tries && !done; ++i) {
    TFE_TRY(r.editor.tick());
    const Vec3& site = sites[sites.draw(r.mesh)].point;
    r.mesh.vertices.point[v] = site + Vec3{jitter(), jitter(), jitter()};
    TFE_TRY(insert_over(r, v, r.tetra, done));
  }
  return kOk;
}

// By a cavity at each site, then by splitting the edges, then by cavities at random points near the sites.
int insert_somewhere(Removal& r, int v, double attempts, bool& done) {
  const Sites sites = list_sites(r.mesh, r.corners);
  const int budget = std::max(1, static_cast<int>(std::min<double>(attempts, kUnlimited - 1)));
  const int tried = std::min(budget + 1, sites.count);
  const int first = sites.draw(r.mesh);
  for (int i = first; i < first + tried && !done; ++i) {
    r.mesh.vertices.point[v] = sites[i].point;
    TFE_TRY(insert_over(r, v, r.tetra, done));
  }
  for (int i = first; i < first + tried && !done; ++i) {
    r.mesh.vertices.point[v] = sites[i].point;
    if (sites[i].edge != Edge{}) TFE_TRY(split_edge(r, sites[i].edge, v, done));
  }
  TFE_TRY(insert_near_sites(r, sites, v, budget - tried, done));
  return done ? tfe_mesh_vertex_metric_average(r.mesh, v, r.corners) : kOk;
}

int remesh_slots(Removal& r, const Slots& slots) {
  for (const int v : slots) {
    bool changed = false;
    if (is_live_vertex(r.mesh, v)) TFE_TRY(tfe_optim_band_remesh(r.editor, v, r.schedule, changed));
  }
  return kOk;
}

// Calls `treat` with the ball of each slot's vertex that may be moved.
template <typename Treat>
int for_each_free_ball(Removal& r, const Slots& slots, Treat treat) {
  for (const int v : slots) {
    if (!is_live_vertex(r.mesh, v) || !is_free_vertex(r.mesh, v) || is_layer_vertex(r.mesh, v)) continue;
    bool collected = false;
    TFE_TRY(r.editor.collect(r.editor.ball, v, Balls::Closed, collected));
    if (collected) TFE_TRY(treat(r.editor.ball));
  }
  return kOk;
}

int follow_up(Removal& r, const Slots& slots, bool& removed) {
  bool any_collapsed = false;
  const auto smooth = [&](tfe_ball_t& ball) {
    bool moved = false;
    return tfe_op_smooth_vertex(r.mesh, ball, r.schedule.move_opts, moved);
  };
  const auto collapse = [&](tfe_ball_t& ball) {
    bool collapsed = false;
    TFE_TRY(r.editor.collapse(ball, r.schedule.collapse_opts, collapsed));
    any_collapsed = any_collapsed || collapsed;
    return kOk;
  };

  TFE_TRY(remesh_slots(r, slots));
  if (r.schedule.has(TFE_OPT_MOVE)) TFE_TRY(for_each_free_ball(r, slots, smooth));
  TFE_TRY(remesh_slots(r, slots));
  if (r.schedule.has(TFE_OPT_COLLAPSE)) TFE_TRY(for_each_free_ball(r, slots, collapse));
  if (!any_collapsed) return kOk;
  removed = true;
  TFE_TRY(remesh_slots(r, slots));
  return for_each_free_ball(r, slots, smooth);
}

}  // namespace

int tfe_optim_insert_on_edges(RegionEditor& editor, int t, const tfe_opt_schedule_t& schedule, double attempts,
                              bool& removed) {
  tfe_mesh_t& mesh = editor.mesh;
  Removal r{editor, mesh, schedule, t, mesh.tetras.vertices[t]};
  removed = false;
  if (schedule.has(TFE_OPT_RESTAR)) TFE_TRY(restar_nearby(r, removed));
  if (removed) return kOk;

  int added = 0;
  if (schedule.has(TFE_OPT_INSERT)) {
    // A tetrahedron that is mostly the optimiser's own work would only be refined for ever.
    const auto is_provisional = [&](int v) { return mesh.vertices.kind(v) == VertexKind::Provisional; };
    if (std::count_if(r.corners.begin(), r.corners.end(), is_provisional) > 2) return kOk;
    added = tfe_mesh_new_vertex(mesh, VertexKind::Provisional);
    if (added == 0) return kNoMemory;
    const int status = insert_somewhere(r, added, attempts, removed);
    editor.discard_if_unused(added);
    TFE_TRY(status);
  }
  return follow_up(r, joined(std::array{removed ? added : 0}, r.corners), removed);
}

}  // namespace tfe
