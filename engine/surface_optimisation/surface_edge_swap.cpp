// Swap of a surface edge: the diagonal of two adjacent surface triangles gives way to the other one, and the shell of
// the old diagonal is re-triangulated.

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/surface_complexes.h"
#include "operators/edge_removal.h"
#include "surface_optimisation/escalation.h"
#include "surface_optimisation/feature_walk.h"
#include "surface_optimisation/operator_records.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

// Replaces surface edge (a, b) by (c, d), the other diagonal of its two triangles. Constraints
// come first and fill in the triangles, complexes and far corners that the geometry tests read;
// neither stage changes the mesh, so a refusal there costs only a status word. The volume step
// then removes the edge from its shell of tetrahedra, with repairs between attempts. Only after
// that succeeds are the touched surface complexes deleted and the volume cleaned.
constexpr double kLeastOrientationRatio = 0.001;  // of the new configuration to the old

struct Swap {
  tfe_mesh_t& mesh;
  tfe_smo_t& smo;
  int a;
  int b;
  int tetra;
  std::array<int, 2> triangles{};  // (a, b, c) and (b, a, d)
  std::array<int, 2> complexes{};
  int c = 0;
  int d = 0;
};

using Verdict = std::optional<SmoSwapStatus>;

// An empty verdict means go on. The cheap lookups on the edge come before those on its triangles,
// and c and d are set only near the end, so they are meaningful only when nothing was refused
// earlier.
Verdict check_constraints(Swap& s) {
  const tfe_mesh_t& mesh = s.mesh;
  const tfe_smo_t& smo = s.smo;
  const tfe_smo_opts_t& opts = smo.opts;
  const VertexStore& vertices = mesh.vertices;
  const int e = vertices.is_surface(s.a) && vertices.is_surface(s.b) ? tfe_mesh_find_edge(mesh, {s.a, s.b}) : 0;
  if (e == 0) return SmoSwapStatus::Constraint;
  const Incident around = tfe_mesh_edge_faces(mesh, e);
  const bool modified = mesh.modified && mesh.modified->edges.contains({s.a, s.b});
  // Exactly two triangles are required because both items are read below, and an open or
  // non-manifold edge has no single opposite diagonal.
  if (mesh.edges.is_required(e) || (opts.flagged_edges_only && !mesh.edges.has(e, EdgeFlag::Generated)) ||
      around.count() != 2 || modified) {
    return SmoSwapStatus::Constraint;
  }

  s.triangles = {around.item(0), around.item(1)};
  const auto [t1, t2] = s.triangles;
  const auto modified_face = [&](int f) {
    return mesh.modified && mesh.modified->faces.contains(mesh.triangles.vertices[f]);
  };
  if ((opts.keep_tag_boundaries && mesh.triangles.tag[t1] != mesh.triangles.tag[t2]) ||
      !smo_passes_tag_filter(mesh, smo, t1) || !smo_passes_tag_filter(mesh, smo, t2) ||
      smo_is_fixed_triangle(mesh, t1) || smo_is_fixed_triangle(mesh, t2) || modified_face(t1) || modified_face(t2) ||
      !smo_has_stamp(mesh, smo, t1) || !smo_has_stamp(mesh, smo, t2)) {
    return SmoSwapStatus::Constraint;
  }

  s.complexes = {tfe_surface_complex_of_triangle(mesh, t1), tfe_surface_complex_of_triangle(mesh, t2)};
  const bool any_complex = s.complexes[0] != 0 || s.complexes[1] != 0;
  // Orientation 0 marks an edge that is not on the complex's outline. Triangles of two different
  // complexes pass this test, and both complexes are then deleted after the swap.
  const bool inside_one = s.complexes[0] != 0 && s.complexes[0] == s.complexes[1] &&
                          tfe_surface_complex_edge_orientation(mesh, s.complexes[0], {s.a, s.b}) == 0;
  if ((opts.protect_complexes && any_complex) || (opts.check_complex_edges && inside_one)) {
    return SmoSwapStatus::Constraint;
  }
  const Triangle& f1 = mesh.triangles.vertices[t1];
  const Triangle& f2 = mesh.triangles.vertices[t2];
  if (opts.max_dihedral_angle > 0 && tfe_geom_dihedral_angle(mesh, f1, f2) > opts.max_dihedral_angle) {
    return SmoSwapStatus::DihedralAngle;
  }

  s.c = vertex_off(f1, Edge{s.a, s.b});
  s.d = vertex_off(f2, Edge{s.a, s.b});
  const bool too_short =
      opts.min_edge_length_sq > 0 && squared_distance(mesh.point(s.c), mesh.point(s.d)) < opts.min_edge_length_sq;
  // If (c, d) were already a surface edge, the swap would hang two more triangles on it.
  if (tfe_mesh_find_surface_edge(mesh, {s.c, s.d}) != 0 || tfe_smo_is_excluded_pair(mesh, s.c, s.d) != 0 || too_short) {
    return SmoSwapStatus::Constraint;
  }
  return std::nullopt;
}

Verdict check_geometry(Swap& s) {
  const tfe_mesh_t& mesh = s.mesh;
  const tfe_smo_opts_t& opts = s.smo.opts;
  const auto [a, b, c, d] = std::array{s.a, s.b, s.c, s.d};
  // The new triangles keep the direction of the four outer sides: b to c and c to a from (a, b,
  // c), a to d and d to b from (b, a, d). Neighbours therefore stay consistently oriented.
  const Triangle new1{d, b, c};
  const Triangle new2{c, a, d};
  if (opts.min_triangle_area > 0 &&
      std::min(tfe_geom_triangle_area(mesh, new1), tfe_geom_triangle_area(mesh, new2)) < opts.min_triangle_area) {
    return SmoSwapStatus::Shape;
  }

  const Triangle old1{a, b, c};
  const Triangle old2{b, a, d};
  const Triangle& larger = tfe_geom_triangle_area(mesh, old1) > tfe_geom_triangle_area(mesh, old2) ? old1 : old2;
  double longest = 0;
  for (const Edge& side : sides_of(larger))
    longest = std::max(longest, distance(mesh.point(side[0]), mesh.point(side[1])));
  // Stored before the orientation and quality tests, so a swap they refuse still overwrites the
  // frame, while an earlier refusal leaves the previous one.
  s.smo.frame = {.normal = tfe_geom_triangle_normal(mesh, larger),
                 .size = longest,
                 .centre = (mesh.point(a) + mesh.point(b)) / 2,
                 .centre_vertex = a};

  // Seen from a point above the two triangles, the new ones must face it as the old ones do.
  const Vec3 q = s.smo.frame.centre + s.smo.frame.size * s.smo.frame.normal;
  const auto seen = [&](int x, int y, int z) {
    return tfe_geom_orient3d(q, mesh.point(x), mesh.point(y), mesh.point(z));
  };
  // All four triangles are passed in reversed order, so their signs are comparable; the minimum
  // keeps the worse of each pair.
  const double old_view = std::min(seen(a, c, b), seen(b, d, a));
  const double new_view = std::min(seen(c, d, a), seen(d, c, b));
  // With an old view of 2, a new view of 0.001 gives a ratio of 0.0005 and is refused, while 0.004
  // gives 0.002 and passes. The ratio is skipped when the old view is not positive, which also
  // avoids dividing by zero.
  if (new_view < 0 || (old_view > 0 && new_view / old_view < kLeastOrientationRatio)) return SmoSwapStatus::Shape;

  if (opts.min_triangle_quality > 0 || opts.min_quality_gain > 0) {
    const double old_worst =
        std::min(smo_surface_quality(mesh, s.triangles[0]), smo_surface_quality(mesh, s.triangles[1]));
    const double new_worst = std::min(tfe_geom_triangle_quality(mesh, new1), tfe_geom_triangle_quality(mesh, new2));
    if (smo_fails_quality(opts, old_worst, new_worst)) return SmoSwapStatus::Shape;
  }
  return std::nullopt;
}

// The return value carries kernel failures only; a swap that could not be carried out returns kOk
// with `done` false and the reason in the status word.
int swap_volume(Swap& s, bool& done) {
  tfe_mesh_t& mesh = s.mesh;
  tfe_smo_t& smo = s.smo;
  tfe_shell_t& shell = smo.ws.swap_shell;
  const tfe_shell_opts_t opts = smo_shell_opts(smo, ShellUse::SurfaceChange);
  const std::array ends{s.a, s.b};
  const VolumeLoop loop{.remedies = kRepairOnly,
                        .vertices = ends,
                        .replaced = std::array{Triangle{s.a, s.b, s.c}, Triangle{s.b, s.a, s.d}}};
  const auto attempt = [&](VolumeTry& tried) {
    const SmoTimer timer(smo.times.volume);
    TFE_TRY(smo_build_shell(mesh, smo, shell, {s.a, s.b}, s.tetra, tried.started));
    // A shell that could not be built is no error: the attempt ends with `started` false.
    return tried.started ? tfe_shell_remove_edge(mesh, shell, opts, tried.done) : kOk;
  };
  VolumeEnd end = VolumeEnd::Done;
  TFE_TRY(smo_volume_loop(mesh, smo, loop, attempt, end));
  done = end == VolumeEnd::Done;
  if (!done)
    smo.status.swap = end == VolumeEnd::NotStarted ? SmoSwapStatus::Constraint : SmoSwapStatus::VolumeNotRepaired;
  return kOk;
}

}  // namespace

int tfe_smo_swap_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, int tetra, int signed_edge, bool& done) {
  done = false;
  const SmoTimer timer(smo.times.operators);
  // Set in advance, so that the return for an unresolved edge already reports a reason.
  smo.status.swap = SmoSwapStatus::Constraint;
  smo.ws.swap_shell.reset();
  const std::optional<Edge> ends = smo_signed_edge(mesh, tetra, signed_edge);
  if (!ends) return kOk;

  Swap s{.mesh = mesh, .smo = smo, .a = (*ends)[0], .b = (*ends)[1], .tetra = tetra};
  Verdict verdict = check_constraints(s);
  if (!verdict) verdict = check_geometry(s);
  if (verdict) {
    smo.status.swap = *verdict;
    return kOk;
  }

  TFE_TRY(swap_volume(s, done));
  if (!done) return kOk;
  smo.status.swap = SmoSwapStatus::Done;
  for (const int complex : s.complexes) {
    // Both triangles may lie in one complex: with {7, 7} the first pass deletes 7 and the second
    // finds it deleted and skips it.
    if (complex != 0 && !tfe_surface_complex_is_deleted(mesh, complex)) tfe_surface_complex_delete(mesh, complex);
  }
  // `done` and the status already say the swap happened, and stay so even if the clean returns a
  // failure.
  return tfe_smo_volume_clean(mesh, smo);
}

}  // namespace tfe
