/*
 * Tries to get rid of one tetrahedron by changing the mesh around it. The entry point first
 * re-stars vertices near its corners; if that does not remove it, a new vertex is tried at several
 * sites, by cavity, by edge split and by jittered cavity, and the vertices involved are then
 * remeshed, smoothed and collapsed. A Removal carries the shared state: a copy of the corners,
 * which outlives the tetrahedron, and the new vertex, which the tidying reads.
 */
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

// A tetrahedron with more corners that the optimiser made is not split again, or it would refine for ever.
constexpr int kMostProvisionalCorners = 2;

// When the distances from the centroid to the corners average 1, the spread is 0.01 and the limit
// at least 2.1, as the longest is no shorter than the mean. The clamp thus cuts only draws beyond
// 210 spreads.
constexpr double kJitterPerMeanRadius = 0.01;
constexpr double kJitterLimitPerLongestRadius = 2.1;

struct Removal {
  RegionEditor& editor;
  tfe_mesh_t& mesh;
  const tfe_opt_schedule_t& schedule;
  const int t;
  const Tetra corners;

  // 0 while there is none. The function insert_new_vertex sets it, and puts it back to 0 when
  // nothing was inserted.
  int new_vertex = 0;

  // Inserts v, or inserts it again, through a cavity that holds the tetrahedron.
  int insert_over_tetra(int v, bool& done) const {
    return tfe_insert_point_commit_forced(mesh, editor.insertion_of(v, t), {&t, 1}, schedule.insert_opts, done);
  }
};

// The places for a new vertex: the centroid, and the middles of the edges and faces that are not on the surface.
struct Sites {
  struct Site {
    Vec3 point;
    int edge = kNoPosition;  // of which it is the middle
  };

  // One centroid, six edges and four faces at most. With three edges and one face on the surface,
  // 1 + 3 + 3 = 7 sites remain. The centroid comes first and is never left out, so count is at
  // least 1 and at(0) is the centroid.
  std::array<Site, 1 + 6 + 4> all;
  int count = 0;

  Sites(const tfe_mesh_t& mesh, const Tetra& corners) {
    all[count++] = {.point = centroid_of(mesh, corners)};
    for (int k = 0; k < 6; ++k) {
      const Edge edge = tetra_edge(corners, k);
      if (tfe_mesh_find_surface_edge(mesh, edge) == 0) all[count++] = {.point = centroid_of(mesh, edge), .edge = k};
    }
    for (int k = 0; k < 4; ++k) {
      const Triangle face = outward_face(corners, k);
      if (tfe_mesh_find_surface_triangle(mesh, face) == 0) all[count++] = {.point = centroid_of(mesh, face)};
    }
  }

  // Wraps round, so a run of tries may start anywhere: from position 5 of 7, the fourth try is at
  // 8 % 7 = 1.
  const Site& at(int position) const { return all[position % count]; }
  int random_position(tfe_mesh_t& mesh) const { return tfe_rand_among(mesh, count); }
};

// A re-starring that leaves the tetrahedron is kept too, since it makes nothing worse.
int restar(const Removal& removal, int w, bool& removed) {
  RegionEditor& editor = removal.editor;
  const tfe_op_opts_t& opts = removal.schedule.insert_opts;
  TFE_TRY(editor.restar_holding(w, removal.t, opts, removed));
  if (removed) return kOk;

  bool done = false;
  TFE_TRY(editor.restar(w, 0, opts, done));
  // This cavity was free to miss the tetrahedron, so success counts as a removal only when the
  // star of the insertion held it.
  removed = done && tfe_insert_tet_in_star(removal.mesh, editor.insertion(), removal.t);
  return kOk;
}

int restar_vertices_nearby(const Removal& removal, bool& removed) {
  RegionEditor& editor = removal.editor;
  for (const int corner : removal.corners) {
    bool collected = false;
    TFE_TRY(editor.collect(editor.ball, corner, Balls::OpenToo, collected));
    if (!collected) continue;
    for (const int w : editor.ball.vertices) {
      // The corners themselves are skipped. A vertex near two corners may get a second try.
      if (!holds(removal.corners, w)) TFE_TRY(restar(removal, w, removed));
      if (removed) return kOk;
    }
  }
  return kOk;
}

int try_cavity(const Removal& removal, const Vec3& point, bool& inserted) {
  // All tries share one vertex, whose place is simply overwritten.
  removal.mesh.vertices.point[removal.new_vertex] = point;
  return removal.insert_over_tetra(removal.new_vertex, inserted);
}

int try_edge_split(const Removal& removal, const Sites::Site& site, bool& inserted) {
  if (site.edge == kNoPosition) return kOk;
  removal.mesh.vertices.point[removal.new_vertex] = site.point;
  bool built = false;
  TFE_TRY(removal.editor.build_shell(tetra_edge(removal.corners, site.edge), removal.t, built));
  if (!built) return kOk;
  return tfe_shell_split_edge(removal.mesh, removal.editor.shell, removal.new_vertex, removal.schedule.swap_opts,
                              inserted);
}

int try_jittered_cavities(const Removal& removal, const Sites& sites, int tries, bool& inserted) {
  tfe_mesh_t& mesh = removal.mesh;
  double radii = 0;
  double longest_radius = 0;
  for (const int v : removal.corners) {
    const double radius = distance(sites.at(0).point, mesh.point(v));
    radii += radius;
    longest_radius = std::max(longest_radius, radius);
  }
  const double sigma = kJitterPerMeanRadius * (radii / 4);
  const double limit = kJitterLimitPerLongestRadius * longest_radius;

  for (int k = 0; k < tries && !inserted; ++k) {
    TFE_TRY(removal.editor.tick());
    Vec3 point = sites.at(sites.random_position(mesh)).point;
    for (int axis = 0; axis < 3; ++axis) point[axis] += std::clamp(tfe_rand_gaussian(mesh, 0, sigma), -limit, limit);
    TFE_TRY(try_cavity(removal, point, inserted));
  }
  return kOk;
}

int try_sites(const Removal& removal, int attempts, bool& inserted) {
  const Sites sites(removal.mesh, removal.corners);
  const int first = sites.random_position(removal.mesh);
  // With 11 sites, 20 attempts give 11 exact tries and 9 jittered ones; 1 attempt gives 2 exact
  // tries and no jittered one, since a negative count runs no loop. The edge splits visit the same
  // sites and are not counted.
  const int exact_tries = std::min(attempts, sites.count - 1) + 1;
  for (int k = 0; k < exact_tries && !inserted; ++k) TFE_TRY(try_cavity(removal, sites.at(first + k).point, inserted));
  for (int k = 0; k < exact_tries && !inserted; ++k) TFE_TRY(try_edge_split(removal, sites.at(first + k), inserted));
  return inserted ? kOk : try_jittered_cavities(removal, sites, attempts - exact_tries, inserted);
}

int insert_new_vertex(Removal& removal, double attempts, bool& inserted) {
  const int v = tfe_mesh_new_vertex(removal.mesh, VertexKind::Provisional);
  if (v == 0) return kNoMemory;
  removal.new_vertex = v;
  // The cap comes before the cast, since converting a double too large for an int is undefined.
  // Anything not above 1 becomes one attempt.
  const int status =
      try_sites(removal, attempts > 1 ? static_cast<int>(std::min<double>(attempts, kUnlimited)) : 1, inserted);
  // Comes before the status is returned, so that a try that ended in an error passes here as well.
  removal.editor.discard_if_unused(v);
  if (inserted) return tfe_mesh_vertex_metric_average(removal.mesh, v, removal.corners);
  removal.new_vertex = 0;
  return status;
}

bool is_mostly_provisional(const Removal& removal) {
  const auto is_provisional = [&](int v) { return removal.mesh.vertices.kind(v) == VertexKind::Provisional; };
  return std::ranges::count_if(removal.corners, is_provisional) > kMostProvisionalCorners;
}

// Acts on the new vertex and on the old corners, as far as they exist when their turn comes.
template <typename Act>
int for_each_vertex(const Removal& removal, Act act) {
  const Tetra& corners = removal.corners;
  for (const int v : {removal.new_vertex, corners[0], corners[1], corners[2], corners[3]}) {
    // Checked at each turn, because an earlier act may have deleted a later vertex, for instance
    // by a collapse.
    if (is_live_vertex(removal.mesh, v)) TFE_TRY(act(v));
  }
  return kOk;
}

// The same on the closed balls of those that are free and in no boundary layer.
template <typename Act>
int for_each_free_ball(const Removal& removal, Act act) {
  return for_each_vertex(removal, [&](int v) {
    if (!is_free_vertex(removal.mesh, v) || is_layer_vertex(removal.mesh, v)) return kOk;
    bool collected = false;
    TFE_TRY(removal.editor.collect(removal.editor.ball, v, Balls::Closed, collected));
    return collected ? act(removal.editor.ball) : kOk;
  });
}

int remesh_vertices(const Removal& removal) {
  bool changed = false;
  return for_each_vertex(removal,
                         [&](int v) { return tfe_optim_band_remesh(removal.editor, v, removal.schedule, changed); });
}

int smooth_vertices(const Removal& removal) {
  bool moved = false;
  return for_each_free_ball(removal, [&](tfe_ball_t& ball) {
    return tfe_op_smooth_vertex(removal.mesh, ball, removal.schedule.move_opts, moved);
  });
}

int collapse_vertices(const Removal& removal, bool& any_collapsed) {
  return for_each_free_ball(removal, [&](tfe_ball_t& ball) {
    bool collapsed = false;
    TFE_TRY(removal.editor.collapse(ball, removal.schedule.collapse_opts, collapsed));
    any_collapsed = any_collapsed || collapsed;
    return kOk;
  });
}

int tidy_surroundings(const Removal& removal, bool& removed) {
  TFE_TRY(remesh_vertices(removal));
  if (removal.schedule.has(TFE_OPT_MOVE)) TFE_TRY(smooth_vertices(removal));
  TFE_TRY(remesh_vertices(removal));

  bool collapsed = false;
  if (removal.schedule.has(TFE_OPT_COLLAPSE)) TFE_TRY(collapse_vertices(removal, collapsed));
  if (!collapsed) return kOk;
  // When no insertion succeeded, only old corners can have collapsed, and a tetrahedron goes with
  // its corner; after an insertion the flag is true already. So any collapse counts as a removal,
  // and the changed surroundings are remeshed and smoothed once more.
  removed = true;
  TFE_TRY(remesh_vertices(removal));
  return smooth_vertices(removal);
}

}  // namespace

int tfe_optim_insert_on_edges(RegionEditor& editor, int t, const tfe_opt_schedule_t& schedule, double attempts,
                              bool& removed) {
  removed = false;
  TFE_TRY(editor.tick());
  Removal removal{
      .editor = editor, .mesh = editor.mesh, .schedule = schedule, .t = t, .corners = editor.mesh.tetras.vertices[t]};

  if (schedule.has(TFE_OPT_RESTAR)) TFE_TRY(restar_vertices_nearby(removal, removed));
  if (removed) return kOk;
  if (schedule.has(TFE_OPT_INSERT)) {
    // Three or four provisional corners end the attempt here, without the tidying.
    if (is_mostly_provisional(removal)) return kOk;
    TFE_TRY(insert_new_vertex(removal, attempts, removed));
  }
  // Reached after a failed insertion as well, since a collapse may still remove the tetrahedron.
  return tidy_surroundings(removal, removed);
}

}  // namespace tfe
