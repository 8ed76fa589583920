// The two refining operators: a new vertex on a surface edge, or inside a surface triangle.

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/search/tetra_search.h"
#include "operators/edge_split.h"
#include "operators/face_split.h"
#include "operators/surface_entities.h"
#include "surface_optimisation/escalation.h"
#include "surface_optimisation/feature_walk.h"
#include "surface_optimisation/operator_records.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

// A limit of zero or less switches the test off. Squared lengths are compared, so no root is
// taken, and the bound itself passes: with min_edge_length_sq = 4, vertices 1.5 apart (2.25) are
// too close while vertices 2 apart are not.
bool too_close(const tfe_mesh_t& mesh, const tfe_smo_opts_t& opts, int v, int w) {
  return opts.min_edge_length_sq > 0 && squared_distance(mesh.point(v), mesh.point(w)) < opts.min_edge_length_sq;
}

bool too_small(const tfe_smo_opts_t& opts, const tfe_mesh_t& mesh, const Triangle& f) {
  return opts.min_triangle_area > 0 && tfe_geom_triangle_area(mesh, f) < opts.min_triangle_area;
}

// The state that one edge split hands from step to step. check_split_surface fills edge and
// replaced, and split_volume then passes replaced on to the volume loop, so the check has to run
// first. An edge of 0 means that no surface edge joins a and b.
struct Split {
  tfe_mesh_t& mesh;
  tfe_smo_t& smo;
  int v;
  int a;
  int b;
  int tetra;
  int edge = 0;
  std::optional<std::array<Triangle, 2>> replaced;
};

using SplitVerdict = std::optional<SmoSplitStatus>;

// The tests of one triangle (a, b, w) on the edge, and the worst of its two halves.
SplitVerdict check_split_triangle(Split& s, int f, double& old_worst, double& new_worst) {
  // An empty result means that the triangle allows the split. Both worst values accumulate over
  // the calls for one edge, so the caller must start them at infinity and pass the same two
  // variables each time.
  const tfe_mesh_t& mesh = s.mesh;
  const tfe_smo_opts_t& opts = s.smo.opts;
  if (smo_is_fixed_triangle(mesh, f) || !smo_passes_tag_filter(mesh, s.smo, f) || !smo_has_stamp(mesh, s.smo, f)) {
    return SmoSplitStatus::Constraint;
  }
  const int complex = tfe_surface_complex_of_triangle(mesh, f);
  if (complex != 0 && (opts.protect_complexes || (opts.check_complex_edges && tfe_surface_complex_edge_orientation(
                                                                                  mesh, complex, {s.a, s.b}) == 0))) {
    return SmoSplitStatus::Constraint;
  }
  old_worst = std::min(old_worst, smo_surface_quality(mesh, f));

  // The corner opposite the edge. The split joins it to the new vertex, so this pair has to pass
  // the exclusion and length tests.
  const int w = vertex_off(mesh.triangles.vertices[f], Edge{s.a, s.b});
  if (tfe_smo_is_excluded_pair(mesh, s.v, w) != 0 || too_close(mesh, opts, s.v, w)) return SmoSplitStatus::Constraint;
  // The halves are built for measuring only. For b the winding comes out reversed, (b, v, w)
  // instead of (v, b, w), so don't store these triangles in the mesh as they are.
  for (const int x : {s.a, s.b}) {
    const Triangle half{x, s.v, w};
    const double quality = tfe_geom_triangle_quality(mesh, half);
    if (too_small(opts, mesh, half) || (opts.min_triangle_quality > 0 && quality < opts.min_triangle_quality)) {
      return SmoSplitStatus::Shape;
    }
    new_worst = std::min(new_worst, quality);
  }
  return std::nullopt;
}

// The return value carries errors only. A refusal goes into verdict with kOk, and a verdict left
// empty lets the split go on.
int check_split_surface(Split& s, SplitVerdict& verdict) {
  tfe_mesh_t& mesh = s.mesh;
  const tfe_smo_opts_t& opts = s.smo.opts;
  const VertexStore& vertices = mesh.vertices;
  // The edge is looked up only when both ends lie on the surface. The result stays 0 for an edge
  // through the volume, which skips the shape tests below.
  s.edge = vertices.is_surface(s.a) && vertices.is_surface(s.b) ? tfe_mesh_find_edge(mesh, {s.a, s.b}) : 0;
  // Looked up by vertex pair and not by edge number, so it also blocks a pair that has no surface
  // edge.
  const bool modified = mesh.modified && mesh.modified->edges.contains({s.a, s.b});
  if ((s.edge != 0 && mesh.edges.is_required(s.edge)) || modified) {
    verdict = SmoSplitStatus::Constraint;
    return kOk;
  }
  s.replaced = smo_write_frame(mesh, s.smo, s.edge, mesh.point(s.v), s.v);
  if (s.edge == 0) return kOk;  // no surface edge: nothing on the surface to judge
  // The triangles as they are stored, not as the frame winds them: two that are wound against each other fold.
  const Incident around = tfe_mesh_edge_faces(mesh, s.edge);
  // The angle is measured only when the frame gave its two triangles, since the first two incident
  // faces are read here. An angle equal to the limit passes.
  if (s.replaced && opts.max_dihedral_angle > 0 &&
      tfe_geom_dihedral_angle(mesh, mesh.triangles.vertices[around.item(0)], mesh.triangles.vertices[around.item(1)]) >
          opts.max_dihedral_angle) {
    verdict = SmoSplitStatus::DihedralAngle;
    return kOk;
  }

  // The complexes are gathered now, while the old triangles still lead to them; tfe_smo_split_edge
  // deletes them once the volume has been split.
  tfe_intset_t& complexes = s.smo.ws.split_complexes;
  double old_worst = kInfinity;
  double new_worst = kInfinity;
  for (const int f : tfe_mesh_edge_faces(mesh, s.edge)) {
    verdict = check_split_triangle(s, f, old_worst, new_worst);
    // The first refusal ends the loop. The set may then be partly filled, which does no harm
    // because a refused split never reads it.
    if (verdict) return kOk;
    const int complex = tfe_surface_complex_of_triangle(mesh, f);
    if (complex != 0) TFE_TRY(complexes.insert(complex));
  }
  // Compares the worst half with the worst old triangle over the whole edge. With a gain limit of
  // 0.8, going from 0.4 to 0.3 gives 0.75 and is refused. The test on old_worst keeps the division
  // away from zero.
  if (opts.min_quality_gain > 0 && old_worst > 0 && new_worst / old_worst < opts.min_quality_gain) {
    verdict = SmoSplitStatus::Shape;
  }
  return kOk;
}

int split_volume(Split& s, bool& done) {
  tfe_mesh_t& mesh = s.mesh;
  tfe_smo_t& smo = s.smo;
  tfe_shell_t& shell = smo.ws.split_shell;
  const tfe_shell_opts_t opts = smo_shell_opts(smo, ShellUse::SurfaceChange);
  const std::array ends{s.a, s.b};
  const VolumeLoop loop{.remedies = kSplitEscalation, .vertices = ends, .replaced = s.replaced};
  // The volume loop calls this for each try, so the shell is built anew each time and doesn't rely
  // on tetrahedra that a remedy may have replaced.
  const auto attempt = [&](VolumeTry& tried) {
    const SmoTimer timer(smo.times.volume);
    TFE_TRY(smo_build_shell(mesh, smo, shell, {s.a, s.b}, s.tetra, tried.started));
    if (!tried.started) return kOk;
    shell.collect_rejected = true;
    TFE_TRY(tfe_shell_split_edge(mesh, shell, s.v, opts, tried.done));
    // Names the first rejected tetrahedron as the one in the way, or 0 when the shell rejected
    // none.
    tried.failed.blocking_tetra = shell.rejected.empty() ? 0 : shell.rejected.front();
    return kOk;
  };
  VolumeEnd end = VolumeEnd::Done;
  TFE_TRY(smo_volume_loop(mesh, smo, loop, attempt, end));
  done = end == VolumeEnd::Done;
  // A shell that could not be started counts as a constraint; a split that started but failed
  // counts as a volume failure.
  if (!done)
    smo.status.split = end == VolumeEnd::NotStarted ? SmoSplitStatus::Constraint : SmoSplitStatus::VolumeNotRepaired;
  return kOk;
}

struct Insertion {
  tfe_mesh_t& mesh;
  tfe_smo_t& smo;
  int v;
  int tetra;
  int face;          // 0..3
  Triangle corners;  // as the tetrahedron's face
  int triangle = 0;
};

// Fills in.triangle, which replace_triangle needs later. Unlike the edge split, it holds the new
// triangles to absolute limits only and doesn't compare them with the old one.
std::optional<SmoInsertionStatus> check_insertion_surface(Insertion& in) {
  const tfe_mesh_t& mesh = in.mesh;
  const tfe_smo_t& smo = in.smo;
  const tfe_smo_opts_t& opts = smo.opts;
  in.triangle = tfe_shell_find_free_triangle(mesh, in.corners);
  const int f = in.triangle;
  if (f == 0 || mesh.triangles.is_required(f) || !smo_passes_tag_filter(mesh, smo, f) || !smo_has_stamp(mesh, smo, f) ||
      (opts.protect_complexes && tfe_surface_complex_of_triangle(mesh, f) != 0)) {
    return SmoInsertionStatus::Constraint;
  }
  for (const int p : in.corners) {
    if (too_close(mesh, opts, in.v, p) || tfe_smo_is_excluded_pair(mesh, p, in.v) != 0) {
      return SmoInsertionStatus::Constraint;
    }
  }
  const auto [a, b, c] = in.corners;
  double worst = kInfinity;
  // Each part keeps the winding of corners: (a, b, c) gives (a, b, v), (b, c, v) and (c, a, v).
  for (const Triangle& part : {Triangle{a, b, in.v}, Triangle{b, c, in.v}, Triangle{c, a, in.v}}) {
    if (too_small(opts, mesh, part)) return SmoInsertionStatus::Shape;
    worst = std::min(worst, tfe_geom_triangle_quality(mesh, part));
  }
  if (opts.min_triangle_quality > 0 && worst < opts.min_triangle_quality) return SmoInsertionStatus::Shape;
  return std::nullopt;
}

// The tetrahedron on the given one's side of the triangle, and its face there. After a repair the given one may be
// gone.
int locate_face(Insertion& in, int& tetra, int& face) {
  // The deletion test comes first, so that the vertices of a deleted tetrahedron are not read.
  if (!in.mesh.tetras.is_deleted(in.tetra) && permutation_sign(in.mesh.tetras.vertices[in.tetra], in.corners) != 0) {
    tetra = in.tetra;
  } else {
    TFE_TRY(tfe_mesh_triangle_tetra_on_side(in.mesh, reversed(in.corners), false, tetra));
  }
  // A face has the number of the vertex opposite it, so the position of the one vertex outside
  // corners is the face. With no tetrahedron the 0 means nothing, and the caller must test tetra
  // first.
  face = tetra == 0
             ? 0
             : position_of(in.mesh.tetras.vertices[tetra], vertex_off(in.mesh.tetras.vertices[tetra], in.corners));
  return kOk;
}

int insert_volume(Insertion& in, bool& done) {
  tfe_mesh_t& mesh = in.mesh;
  tfe_smo_t& smo = in.smo;
  const tfe_shell_opts_t opts = smo_shell_opts(smo, ShellUse::SurfaceChange);
  const VolumeLoop loop{.remedies = kRepairOnly, .vertices = in.corners};
  const auto attempt = [&](VolumeTry& tried) {
    // A face that no tetrahedron holds any more is one more failure for the repair.
    tried.started = true;
    int tetra = 0;
    int face = 0;
    // The face is located again on each try, because a repair between tries can replace the
    // tetrahedron that held it.
    TFE_TRY(locate_face(in, tetra, face));
    if (tetra == 0) return kOk;
    const SmoTimer timer(smo.times.volume);
    return tfe_flip_insert_vertex_on_face(mesh, tetra, face, in.v, 0, opts, tried.done);
  };
  VolumeEnd end = VolumeEnd::Done;
  TFE_TRY(smo_volume_loop(mesh, smo, loop, attempt, end));
  done = end == VolumeEnd::Done;
  if (!done) smo.status.insertion = SmoInsertionStatus::VolumeNotRepaired;
  return kOk;
}

// The triangle gives way to three at v, which inherit what it carried.
int replace_triangle(Insertion& in) {
  tfe_mesh_t& mesh = in.mesh;
  const int old = in.triangle;
  // The stored vertices are used, not in.corners, because the surface triangle may be wound
  // against the tetrahedron's face and its parts must keep its own winding. They are copied out
  // before any face is added.
  const auto [t0, t1, t2] = mesh.triangles.vertices[old];
  int last = 0;
  // For a triangle (5, 7, 9) and v = 12 the parts are (7, 9, 12), (9, 5, 12) and (5, 7, 12).
  for (const Triangle& part : {Triangle{t1, t2, in.v}, Triangle{t2, t0, in.v}, Triangle{t0, t1, in.v}}) {
    TFE_TRY(tfe_mesh_add_face(mesh, part, last));
    TFE_TRY(tfe_mesh_copy_triangle_attrs(mesh, old, last, false));
    tfe_shell_set_triangle_marks(mesh, last, in.smo.opts.stamps[1], in.smo.opts.stamps[0]);
  }
  // Only one part can take the subdomain description, and it is the last one added. The old
  // triangle must live until here, as the attributes and the description are read from it.
  TFE_TRY(tfe_mesh_move_subdomain_description(mesh, old, last));
  tfe_mesh_delete_face(mesh, old);
  return kOk;
}

}  // namespace

int tfe_smo_split_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, int new_vertex, int tetra, int signed_edge, bool& done) {
  done = false;
  const SmoTimer timer(smo.times.operators);
  // Set in advance, so that the early return for a bad edge or vertex number already reports a
  // constraint.
  smo.status.split = SmoSplitStatus::Constraint;
  const std::optional<Edge> ends = smo_signed_edge(mesh, tetra, signed_edge);
  if (!ends || new_vertex < 1 || new_vertex > mesh.vertices.count) return kOk;

  // The set lives in the shared workspace. Without clearing it, complexes from an earlier split
  // would be deleted below.
  smo.ws.split_complexes.clear();
  Split s{.mesh = mesh, .smo = smo, .v = new_vertex, .a = (*ends)[0], .b = (*ends)[1], .tetra = tetra};
  SplitVerdict verdict;
  TFE_TRY(check_split_surface(s, verdict));
  if (verdict) {
    smo.status.split = *verdict;
    return kOk;
  }
  TFE_TRY(split_volume(s, done));
  if (!done) return kOk;
  smo.status.split = SmoSplitStatus::Done;
  // Runs only after a successful split, so a refused or failed one leaves its complexes standing.
  // Those already deleted are skipped.
  for (const int complex : smo.ws.split_complexes) {
    if (!tfe_surface_complex_is_deleted(mesh, complex)) tfe_surface_complex_delete(mesh, complex);
  }
  return tfe_smo_volume_clean(mesh, smo);
}

int tfe_smo_insert_in_triangle(tfe_mesh_t& mesh, tfe_smo_t& smo, int new_vertex, int tetra, int face, bool& done) {
  done = false;
  const SmoTimer timer(smo.times.operators);
  smo.status.insertion = SmoInsertionStatus::Constraint;
  const std::optional<int> apex = smo_corner_vertex(mesh, tetra, face);
  if (!apex || new_vertex < 1 || new_vertex > mesh.vertices.count) return kOk;

  Insertion in{.mesh = mesh,
               .smo = smo,
               .v = new_vertex,
               .tetra = tetra,
               .face = face - 1,
               .corners = outward_face(mesh.tetras.vertices[tetra], face - 1)};
  if (const auto verdict = check_insertion_surface(in)) {
    smo.status.insertion = *verdict;
    return kOk;
  }
  TFE_TRY(insert_volume(in, done));
  if (!done) return kOk;
  smo.status.insertion = SmoInsertionStatus::Done;
  // The surface follows the volume: the old triangle is replaced only once the new vertex sits in
  // the tetrahedra. An error from here on returns with done already true, so callers must look at
  // the return code first.
  TFE_TRY(replace_triangle(in));
  return tfe_smo_volume_clean(mesh, smo);
}

}  // namespace tfe
