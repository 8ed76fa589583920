#include <algorithm>

#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/stamps.h"
#include "os/clock.h"
#include "surface_optimisation/background.h"
#include "surface_optimisation/background_projection.h"
#include "surface_optimisation/domain_share.h"
#include "surface_optimisation/surface_geometry.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

constexpr double kDefaultTolerance = 0.1;
constexpr double kDefaultDihedralAngle = 3.0;
constexpr double kDefaultSizeFactor = 1.0;
constexpr std::array<double, kQualityClasses> kDefaultBounds{0.01, 0.2, 0.5, 1.0};
constexpr double kWidestSliverBound = 0.2;
// A move or a collapse may sweep no more than this share of a domain's volume into it or out of it: it reworks the
// triangles, not the body. On a part thinner than any distance bar, every vertex stays on the input while one step
// takes or adds a good part of the part.
constexpr double kDomainShare = 1e-3;

// Two fresh mark values; the optimised triangles carry the first.
std::uint8_t take_stamp(tfe_mesh_t& mesh) {
  constexpr int kMarksTaken = 2;
  return tfe_mesh_reserve_marks(mesh.triangles.mark, kMarksTaken);
}

}  // namespace

int SoStatistics::class_of(double quality) const {
  for (int c = kSliver; c < kGood; ++c) {
    if (quality < bounds[c]) return c;
  }
  return kGood;
}

Owned<tfe_so_t> tfe_so_new(tfe_mesh_t& mesh) {
  Owned<tfe_so_t> so = make_owned<tfe_so_t>();
  if (!so) return {};
  so->smo = tfe_smo_new();
  so->query = tfe_so_query_new(mesh);
  if (!so->smo || !so->query) return {};
  return so;
}

void tfe_so_set_defaults(tfe_mesh_t& mesh, tfe_so_t& so) {
  so.tolerance = kDefaultTolerance;
  so.volume_quality_floor = 0;
  so.min_triangle_area = 0;
  so.min_triangle_quality = 0;
  so.max_dihedral_angle = kDefaultDihedralAngle;
  so.size_factor = kDefaultSizeFactor;
  so.min_edge_length = 0;
  so.min_edge_length_sq = 0;
  so.no_volume_repair = so.density_off = so.flagged_edges_only = so.keep_tag_boundaries = so.check_sharp_angles = false;
  so.protect_complexes = so.check_complex_edges = so.protect_linked_vertices = so.recover_thin_sizes =
      so.moves_keep_bends = false;

  so.volume_stats = {.bounds = kDefaultBounds};
  so.surface_stats = {.bounds = kDefaultBounds};
  const double sliver = mesh.params.surface.sliver;
  if (sliver > 0) so.surface_stats.bounds[kSliver] = std::min(kWidestSliverBound, 1 / sliver);

  so.rehash_triangles = mesh.triangles.count;
  so.iteration_triangles = so.iteration_tetras = so.iteration = 0;
  so.iteration_open = false;
  so.iteration_start = 0;
  for (Compaction& compaction : so.compactions) compaction = {};
  so.stamp = take_stamp(mesh);
}

int tfe_so_measure_domains(const tfe_mesh_t& mesh, tfe_so_t& so) {
  return tfe_smo_measure_domains(mesh, so.domain_volumes);
}

void tfe_so_set_min_edge_length(tfe_so_t& so, double length) {
  so.min_edge_length = length;
  so.min_edge_length_sq = length * length;
}

void tfe_so_stamp_triangle(tfe_mesh_t& mesh, const tfe_so_t& so, int triangle) {
  if (mesh.triangles.mark.exists()) mesh.triangles.mark[triangle] = so.stamp;
}

void tfe_so_stamp_tag(tfe_mesh_t& mesh, const tfe_so_t& so, int tag) {
  const TriangleStore& triangles = mesh.triangles;
  for (const int f : LiveIds(triangles)) {
    if (triangles.tag[f] == tag) tfe_so_stamp_triangle(mesh, so, f);
  }
}

namespace {

// Whether v is the point of a blade: the one ridge through it is a knife edge, whose two sides meet at an acute angle,
// and it turns back at v, its two edges meeting at an acute angle too. The rest of the rim lies behind the point, and a
// move along the rim cuts the point off, the blade's whole thickness with it.
bool point_of_a_blade(const tfe_mesh_t& mesh, int v) {
  constexpr double kAcute = 90.0;  // degrees
  std::array<int, 2> far_ends{};
  std::array<int, 2> edges{};
  if (tfe_smo_ridge_edges_at(mesh, v, far_ends, &edges) != 2 || tfe_smo_ridge_bend(mesh, v, far_ends) <= kAcute) {
    return false;
  }
  return std::ranges::all_of(edges, [&](int e) {
    const Incident faces = tfe_mesh_edge_faces(mesh, e);
    return tfe_geom_opening_angle(mesh, faces.item(0), faces.item(1)) < kAcute;
  });
}

// While the input surface is at hand, a surface vertex moves only to points of it: each place that a move tries goes
// to the nearest point of the input that plays the vertex's part (inside its patch, on its curve, at its corner).
int place_on_input(const tfe_mesh_t& mesh, void* user, int v, Vec3& x, bool& placed) {
  placed = true;
  if (!tfe_so_has_background(mesh) || !mesh.vertices.is_surface(v)) return kOk;
  const double step = distance(x, mesh.point(v));
  if (step == 0) return kOk;
  if (point_of_a_blade(mesh, v)) {
    placed = false;
    return kOk;
  }
  // The vertex lies on the input, so the point sought is no farther from x than the step is; twice the step leaves room
  // for a vertex that lies a little off.
  tfe_so_t& so = *static_cast<tfe_so_t*>(user);
  tfe_so_point_t& point = *so.query;
  tfe_so_point_reset(point);
  tfe_so_point_set_vertex(mesh, point, v);
  point.point = x;
  point.radius = 2 * step;
  // The tries of one move go from the farthest place inward, so the first search holds those that follow.
  point.reuse = so.placed_vertex == v && so.placed_from == mesh.point(v);
  so.placed_vertex = v;
  so.placed_from = mesh.point(v);
  Vec3 nearest;
  bool move = false;
  TFE_TRY(tfe_so_project_on_background(mesh, point, nearest, move));
  placed = point.outcome != SoProjection::NoCandidate;
  if (placed) x = nearest;
  return kOk;
}

}  // namespace

void tfe_so_push_options(tfe_so_t& so) {
  tfe_smo_t& smo = *so.smo;
  tfe_smo_set_stamps(smo, 0, so.stamp, 0);
  tfe_smo_set_tolerance(smo, so.tolerance);
  tfe_smo_set_volume_quality_floor(smo, so.volume_quality_floor);
  tfe_smo_set_min_triangle_area(smo, so.min_triangle_area);
  tfe_smo_set_min_triangle_quality(smo, so.min_triangle_quality);
  tfe_smo_set_max_dihedral_angle(smo, so.max_dihedral_angle);
  tfe_smo_set_flagged_edges_only(smo, so.flagged_edges_only);
  tfe_smo_set_keep_tag_boundaries(smo, so.keep_tag_boundaries);
  tfe_smo_set_check_sharp_angles(smo, so.check_sharp_angles);
  tfe_smo_set_no_volume_repair(smo, so.no_volume_repair);
  tfe_smo_set_protect_complexes(smo, so.protect_complexes);
  tfe_smo_set_check_complex_edges(smo, so.check_complex_edges);
  tfe_smo_set_protect_linked_vertices(smo, so.protect_linked_vertices);
  tfe_smo_set_placement(smo, {.place = place_on_input, .user = &so});
  // A triangle turned over is a surface folded back onto itself.
  tfe_smo_set_keep_orientation(smo, true);
  tfe_smo_set_domain_bound(smo, {so.domain_volumes.begin(), so.domain_volumes.end()}, kDomainShare);
}

bool tfe_so_is_optimised(const tfe_mesh_t& mesh, const tfe_so_t& so, int triangle) {
  const TriangleStore& triangles = mesh.triangles;
  return !triangles.is_deleted(triangle) && so.stamp != 0 && triangles.mark.value_or(triangle, 0) >= so.stamp;
}

bool tfe_so_is_worked_on(const tfe_mesh_t& mesh, const tfe_so_t& so, int triangle) {
  const TriangleStore& triangles = mesh.triangles;
  return !triangles.is_deleted(triangle) && triangles.stamp.value_or(triangle, 0) >= so.triangle_visit;
}

bool tfe_so_edge_is_visited(const tfe_mesh_t& mesh, const tfe_so_t& so, int edge) {
  const EdgeStore& edges = mesh.edges;
  return !edges.is_deleted(edge) && edges.stamp.value_or(edge, 0) >= so.edge_visit;
}

double tfe_so_elapsed_seconds() { return os::wall_seconds(); }

}  // namespace tfe
