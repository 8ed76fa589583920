// Collapse of a surface edge: its first end merges into its second, in the boundary and in the tetrahedra at once.

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/surface_complexes.h"
#include "operators/vertex_collapse.h"
#include "surface_optimisation/domain_share.h"
#include "surface_optimisation/escalation.h"
#include "surface_optimisation/feature_walk.h"
#include "surface_optimisation/operator_records.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

constexpr double kLeastNormalAgreement = 0.1;  // the cosine between a triangle's normal before and after

struct Collapse {
  tfe_mesh_t& mesh;
  tfe_smo_t& smo;
  int a;  // removed
  int b;  // kept
  int edge = 0;
  std::optional<std::array<Triangle, 2>> replaced;  // the two surface triangles of the edge, when it has exactly two
  FeatureWalk walk;
};

// The status of a refusal by the surface, or none when the surface takes the collapse.
using Verdict = std::optional<SmoCollapseStatus>;

int check_ends(Collapse& c, Verdict& verdict) {
  const tfe_mesh_t& mesh = c.mesh;
  const tfe_smo_opts_t& opts = c.smo.opts;
  if (mesh.vertices.is_required(c.a)) verdict = SmoCollapseStatus::Constraint;
  c.edge = tfe_mesh_find_surface_edge(mesh, {c.a, c.b});
  if (c.edge != 0 && mesh.edges.is_required(c.edge)) verdict = SmoCollapseStatus::Constraint;
  if (verdict) return kOk;

  c.replaced = smo_write_frame(mesh, c.smo, c.edge, (mesh.point(c.a) + mesh.point(c.b)) / 2, c.a);
  const bool linked = mesh.vertices.layer_root.value_or(c.a, 0) != 0;
  if ((opts.surface_edges_only && c.edge == 0) || (opts.protect_linked_vertices && linked)) {
    verdict = SmoCollapseStatus::Constraint;
  }
  return kOk;
}

// The patches of the background on either side of a surface edge, lower first; none unless the edge has two triangles
// that both lie in one.
std::optional<Edge> patches_beside(const tfe_mesh_t& mesh, int e) {
  const Incident faces = tfe_mesh_edge_faces(mesh, e);
  if (faces.count() != 2) return std::nullopt;
  const int p = mesh.triangles.background_link.value_or(faces.item(0), 0);
  const int q = mesh.triangles.background_link.value_or(faces.item(1), 0);
  if (p == 0 || q == 0) return std::nullopt;
  return Edge{std::min(p, q), std::max(p, q)};
}

// Whether b lies on a second path of the ridge that a lies on: its own feature line runs between the same two patches
// of the input, from an end that a's line has too, and the two triangles of the edge (a, b) lie between the paths
// (their far corners are ends of the two lines, one of them the end that the lines share). They are a sliver along the
// ridge, and the collapse joins the paths there without taking a face of the part onto another, as a collapse across a
// thin plate from one rim to the other would. Walks b with the move's sets, which no collapse uses.
int on_a_second_path(Collapse& c, const std::array<int, 2>& ends, const std::array<int, 2>& edges, bool& second) {
  second = false;
  if (!c.replaced) return kOk;
  // A fold within one patch is no ridge of the input: it may be all that is left of the round rim of a thin fin.
  const std::optional<Edge> ridge = patches_beside(c.mesh, edges[0]);
  if (!ridge || (*ridge)[0] == (*ridge)[1] || patches_beside(c.mesh, edges[1]) != ridge) return kOk;
  tfe_smo_t::Workspaces& ws = c.smo.ws;
  ws.move_triangles.clear();
  ws.move_feature_edges.clear();
  FeatureWalk walk{.triangles = ws.move_triangles, .feature_edges = ws.move_feature_edges, .complexes = nullptr};
  bool admitted = false;
  TFE_TRY(tfe_smo_walk_vertex_edges(c.mesh, c.smo, c.b, walk, admitted));
  if (!admitted) return kOk;
  std::array<int, 2> other_ends{};
  std::array<int, 2> other_edges{};
  if (tfe_smo_feature_line(c.mesh, c.smo, c.b, walk, other_ends, other_edges) != FeatureLine::Slide) return kOk;
  if (patches_beside(c.mesh, other_edges[0]) != ridge || patches_beside(c.mesh, other_edges[1]) != ridge) return kOk;
  const auto shared = [&](int v) { return holds(ends, v) && holds(other_ends, v); };
  const auto on_either = [&](int v) { return holds(ends, v) || holds(other_ends, v); };
  const Edge collapsed{c.a, c.b};
  const int apex = vertex_off((*c.replaced)[0], collapsed);
  const int other_apex = vertex_off((*c.replaced)[1], collapsed);
  second = apex != other_apex && on_either(apex) && on_either(other_apex) && (shared(apex) || shared(other_apex));
  return kOk;
}

// Where sharp folds are features, a line of them that turns at a by more than the ridge angle has a corner there,
// whatever the maximal dihedral angle: a collapse along the line would cut the corner off. (A join of two paths of a
// ridge leaves the line, and its own rule decides.)
bool turns_sharply(const Collapse& c, FeatureLine line, const std::array<int, 2>& ends) {
  if (line != FeatureLine::Slide || !holds(ends, c.b) || !c.smo.opts.check_sharp_angles) return false;
  return tfe_smo_ridge_bend(c.mesh, c.a, ends) > c.mesh.params.boundary_layer.ridge_angle;
}

int check_features(Collapse& c, Verdict& verdict) {
  bool admitted = false;
  TFE_TRY(tfe_smo_walk_vertex_edges(c.mesh, c.smo, c.a, c.walk, admitted));
  if (!admitted) {
    verdict = SmoCollapseStatus::Constraint;
    return kOk;
  }
  std::array<int, 2> ends{};
  std::array<int, 2> edges{};
  const FeatureLine line = tfe_smo_feature_line(c.mesh, c.smo, c.a, c.walk, ends, edges);
  bool off_the_line = (line == FeatureLine::Slide || line == FeatureLine::TooSharp) && !holds(ends, c.b);
  if (off_the_line && line == FeatureLine::Slide && c.smo.opts.join_ridge_paths) {
    bool second = false;
    TFE_TRY(on_a_second_path(c, ends, edges, second));
    off_the_line = !second;
  }
  if (line == FeatureLine::Refused || off_the_line) {
    verdict = SmoCollapseStatus::Constraint;
  } else if (line == FeatureLine::TooSharp || !c.walk.all_flat || turns_sharply(c, line, ends)) {
    verdict = SmoCollapseStatus::FeatureAngle;
  }
  return kOk;
}

// The triangles at a that survive, with b in its place.
int check_new_triangles(Collapse& c, Verdict& verdict) {
  tfe_mesh_t& mesh = c.mesh;
  const tfe_smo_opts_t& opts = c.smo.opts;
  double new_worst = kInfinity;
  for (const int f : c.walk.triangles) {
    const Triangle& old_corners = mesh.triangles.vertices[f];
    if (holds(old_corners, c.b)) continue;
    const Triangle corners = with_replaced(old_corners, c.a, c.b);
    std::array<int, 2> others{};
    int n = 0;
    for (const int v : old_corners) {
      if (v != c.a) others[n++] = v;
    }
    const VertexStore& vertices = mesh.vertices;
    const bool all_surface =
        vertices.is_surface(others[0]) && vertices.is_surface(others[1]) && vertices.is_surface(c.b);
    if (opts.surface_edges_only && all_surface && tfe_mesh_find_face(mesh, {others[0], others[1], c.b}) != 0) {
      verdict = SmoCollapseStatus::Constraint;
      return kOk;
    }
    for (const int u : others) {
      const bool too_short =
          opts.min_edge_length_sq > 0 && squared_distance(mesh.point(c.b), mesh.point(u)) < opts.min_edge_length_sq;
      if (too_short || tfe_smo_is_excluded_pair(mesh, u, c.b) != 0) {
        verdict = SmoCollapseStatus::Constraint;
        return kOk;
      }
    }
    const Vec3 before = tfe_geom_triangle_normal(mesh, old_corners);
    const Vec3 after = tfe_geom_triangle_normal(mesh, corners);
    if (dot(before, after) < kLeastNormalAgreement) {
      if (opts.record_flips) TFE_TRY(c.smo.results.push(f));
      verdict = SmoCollapseStatus::Shape;
      return kOk;
    }
    new_worst = std::min(new_worst, tfe_geom_triangle_quality(mesh, corners));
  }
  if (smo_fails_quality(opts, c.walk.old_worst, new_worst)) verdict = SmoCollapseStatus::Shape;
  return kOk;
}

// A collapse along a ridge of the input, where the ridge bends at a by no more than the ridge angle, may tilt the
// triangles that meet across it: the chord that replaces a follows the ridge. Any other collapse that tilts them
// takes a off the ridge, or cuts a corner of it or a curved patch, and the strict rule holds.
FoldRule fold_rule(const Collapse& c) {
  const tfe_mesh_t& mesh = c.mesh;
  const auto patch_of = [&](int f) { return mesh.triangles.background_link.value_or(f, 0); };
  std::array<int, 2> patches{};
  int count = 0;
  for (const int f : c.walk.triangles) {
    const int patch = patch_of(f);
    if (patch == 0 || (count == 2 && !holds(patches, patch))) return FoldRule::Strict;
    if (!holds(patches, patch)) patches[count++] = patch;
  }
  std::array<int, 2> far_ends{};
  if (count != 2 || tfe_smo_ridge_edges_at(mesh, c.a, far_ends) != 2 || !holds(far_ends, c.b)) return FoldRule::Strict;
  return tfe_smo_ridge_bend(mesh, c.a, far_ends) <= mesh.params.boundary_layer.ridge_angle ? FoldRule::TiltsRidges
                                                                                           : FoldRule::Strict;
}

int check_surface(Collapse& c, Verdict& verdict) {
  TFE_TRY(check_ends(c, verdict));
  if (!verdict) TFE_TRY(check_features(c, verdict));
  if (!verdict) TFE_TRY(check_new_triangles(c, verdict));
  // Vertex a at b's place is the surface after the collapse, but for the triangles that vanish.
  if (!verdict && c.smo.opts.keep_orientation &&
      tfe_smo_sharpens_a_fold(c.mesh, c.a, c.mesh.point(c.b), c.walk.triangles, c.b, fold_rule(c))) {
    verdict = SmoCollapseStatus::Shape;
  }
  if (const tfe_smo_opts_t& opts = c.smo.opts; !verdict && opts.max_domain_share > 0) {
    bool sweeps = false;
    TFE_TRY(tfe_smo_sweeps_a_share(c.mesh, c.a, c.mesh.point(c.b), c.walk.triangles, c.b, opts.domain_volumes,
                                   opts.max_domain_share, sweeps));
    if (sweeps) verdict = SmoCollapseStatus::Shape;
  }
  return kOk;
}

// Collapses the ball of a onto b, loosening the volume after each failure.
int collapse_volume(Collapse& c, bool& done) {
  tfe_mesh_t& mesh = c.mesh;
  tfe_smo_t& smo = c.smo;
  tfe_ball_t& ball = smo.ws.collapse_ball;
  const tfe_op_opts_t opts = smo_ball_opts(smo, BallUse::Change);
  const std::array ends{c.a, c.b};
  const VolumeLoop loop{.remedies = kBallEscalation, .vertices = ends, .replaced = c.replaced};
  const auto attempt = [&](VolumeTry& tried) {
    const SmoTimer timer(smo.times.volume);
    smo_prepare_operator_ball(smo, ball);
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, c.a, tried.started));
    if (!tried.started) return kOk;
    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex_onto(mesh, ball, c.b, opts, merged_into));
    tried.done = merged_into != 0;
    tried.failed = {.blocking_tetra = ball.blocking.empty() ? 0 : ball.blocking.front(), .ball = &ball};
    return kOk;
  };
  VolumeEnd end = VolumeEnd::Done;
  TFE_TRY(smo_volume_loop(mesh, smo, loop, attempt, end));
  done = end == VolumeEnd::Done;
  if (!done) {
    smo.status.collapse =
        end == VolumeEnd::NotStarted ? SmoCollapseStatus::Constraint : SmoCollapseStatus::VolumeNotRepaired;
  }
  return kOk;
}

}  // namespace

int tfe_smo_collapse_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, int tetra, int signed_edge, bool& done) {
  done = false;
  const SmoTimer timer(smo.times.operators);
  smo.status.collapse = SmoCollapseStatus::Constraint;
  const std::optional<Edge> ends = smo_signed_edge(mesh, tetra, signed_edge);
  if (!ends) return kOk;

  tfe_smo_t::Workspaces& ws = smo.ws;
  ws.collapse_triangles.clear();
  ws.collapse_feature_edges.clear();
  ws.collapse_complexes.clear();
  Collapse c{.mesh = mesh,
             .smo = smo,
             .a = (*ends)[0],
             .b = (*ends)[1],
             .walk = {.triangles = ws.collapse_triangles,
                      .feature_edges = ws.collapse_feature_edges,
                      .complexes = &ws.collapse_complexes}};
  Verdict verdict;
  TFE_TRY(check_surface(c, verdict));
  if (verdict) {
    smo.status.collapse = *verdict;
    return kOk;
  }

  TFE_TRY(collapse_volume(c, done));
  if (!done) return kOk;
  smo.status.collapse = SmoCollapseStatus::Done;
  for (const int complex : ws.collapse_complexes) {
    if (!tfe_surface_complex_is_deleted(mesh, complex)) tfe_surface_complex_delete(mesh, complex);
  }
  tfe_mesh_delete_vertex(mesh, c.a);
  return tfe_smo_volume_clean(mesh, smo);
}

}  // namespace tfe
