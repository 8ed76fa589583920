/*
 * Sorts the surface edges at a vertex into feature edges and others, and gathers the triangles
 * there with their worst quality and the sum of their centroids. tfe_smo_walk_vertex_edges fills
 * the FeatureWalk and has to run before tfe_smo_feature_line, which reads the edges it collected.
 * A refusal comes back in `admitted` with the status still kOk, and leaves the walk only partly
 * filled.
 */
#include "surface_optimisation/feature_walk.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/elements.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/quality/surface_shape.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

constexpr double kStraightAngle = 180.0;

bool is_flagged(const tfe_mesh_t& mesh, int e) { return mesh.edges.has(e, EdgeFlag::Generated); }

// Tells whether the edge is a feature edge. False in `admitted` when a triangle on it carries another stamp.
bool is_feature_edge(const tfe_mesh_t& mesh, const tfe_smo_t& smo, int e, FeatureWalk& walk, bool& admitted) {
  const tfe_smo_opts_t& opts = smo.opts;
  // Decided before the triangles are looked at, so an unflagged edge never reaches the stamp or
  // angle tests.
  if (opts.flagged_edges_only && !is_flagged(mesh, e)) return true;
  const Incident triangles = tfe_mesh_edge_faces(mesh, e);
  // The tests below compare a pair of triangles; an edge with one, or with three or more, is
  // judged by this option alone.
  if (triangles.count() != 2) return opts.surface_edges_only;

  const int t1 = triangles.item(0);
  const int t2 = triangles.item(1);
  if (!smo_has_stamp(mesh, smo, t1) || !smo_has_stamp(mesh, smo, t2)) {
    admitted = false;
    return false;
  }
  const Triangle& f1 = mesh.triangles.vertices[t1];
  const Triangle& f2 = mesh.triangles.vertices[t2];
  // The angle only clears all_flat and does not make the edge a feature edge. Once cleared, it
  // stays so and the angle is no longer computed.
  if (opts.max_dihedral_angle > 0 && walk.all_flat) {
    walk.all_flat = !(tfe_geom_dihedral_angle(mesh, f1, f2) > opts.max_dihedral_angle);
  }
  if (opts.keep_tag_boundaries && mesh.triangles.tag[t1] != mesh.triangles.tag[t2]) return true;
  return opts.check_sharp_angles && tfe_smo_check_adjacent_pair(mesh, f1, f2);
}

// Tests and records the triangles of the edge that the walk has not met yet.
int take_triangles(const tfe_mesh_t& mesh, const tfe_smo_t& smo, int e, FeatureWalk& walk, bool& admitted) {
  const tfe_smo_opts_t& opts = smo.opts;
  for (const int f : tfe_mesh_edge_faces(mesh, e)) {
    // Neighbouring edges at the vertex share a triangle; without this test its centroid would be
    // added twice.
    if (walk.triangles.contains(f)) continue;
    if (smo_is_fixed_triangle(mesh, f) || !smo_passes_tag_filter(mesh, smo, f)) {
      admitted = false;
      return kOk;
    }
    const int complex = tfe_surface_complex_of_triangle(mesh, f);
    if (complex != 0) {
      const bool across_outline = tfe_surface_complex_edge_orientation(mesh, complex, mesh.edges.vertices[e]) != 0;
      // With check_complex_edges alone, a complex is admitted only through an edge of its outline,
      // where the orientation is not 0.
      if (opts.protect_complexes || (opts.check_complex_edges && !across_outline)) {
        admitted = false;
        return kOk;
      }
      if (walk.complexes != nullptr) TFE_TRY(walk.complexes->insert(complex));
    }
    TFE_TRY(walk.triangles.insert(f));
    walk.old_worst = std::min(walk.old_worst, smo_surface_quality(mesh, f));
    walk.centroid_sum += centroid_of(mesh, mesh.triangles.vertices[f]);
  }
  return kOk;
}

}  // namespace

int smo_surface_mark(const tfe_mesh_t& mesh, int f) {
  return mesh.triangles.mark.value_or(tfe_mesh_surface_element_first(mesh, f), 0);
}

// Triangles of one complex all get the quality of the whole complex, so a poor complex lowers
// old_worst whichever of them is met.
double smo_surface_quality(const tfe_mesh_t& mesh, int f) {
  const int complex = tfe_surface_complex_of_triangle(mesh, f);
  return complex != 0 ? tfe_surface_complex_quality(mesh, complex)
                      : tfe_geom_triangle_quality(mesh, mesh.triangles.vertices[f]);
}

int tfe_smo_walk_vertex_edges(tfe_mesh_t& mesh, const tfe_smo_t& smo, int v, FeatureWalk& walk, bool& admitted) {
  admitted = true;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (mesh.edges.is_deleted(e)) continue;
    const bool feature = is_feature_edge(mesh, smo, e, walk, admitted);
    if (!admitted) return kOk;
    if (feature) TFE_TRY(walk.feature_edges.insert(e));
    TFE_TRY(take_triangles(mesh, smo, e, walk, admitted));
    if (!admitted) return kOk;
  }
  return kOk;
}

FeatureLine tfe_smo_feature_line(const tfe_mesh_t& mesh, const tfe_smo_t& smo, int v, const FeatureWalk& walk,
                                 std::array<int, 2>& ends, std::array<int, 2>& edges) {
  const tfe_smo_opts_t& opts = smo.opts;
  const int count = walk.feature_edges.count();
  if (count == 0) return FeatureLine::Free;
  // A slide needs one edge to come from and one to go to, so a line that ends or branches at v is
  // refused.
  if (count != 2) return FeatureLine::Refused;

  edges = {walk.feature_edges.key(1), walk.feature_edges.key(2)};
  for (int i = 0; i < 2; ++i) {
    const Edge& ends_of_edge = mesh.edges.vertices[edges[i]];
    ends[i] = ends_of_edge[0] == v ? ends_of_edge[1] : ends_of_edge[0];
  }
  if (opts.keep_tag_boundaries && mesh.edges.tag[edges[0]] != mesh.edges.tag[edges[1]]) return FeatureLine::Refused;
  if (opts.flagged_edges_only && is_flagged(mesh, edges[0]) != is_flagged(mesh, edges[1])) return FeatureLine::Refused;
  // The angle at v is 180 on a straight line. With a maximum of 30 the limit is 150: an angle of
  // 140 is too sharp, one of 160 may slide.
  if (opts.max_dihedral_angle > 0 && tfe_geom_angle(mesh.point(ends[0]), mesh.point(v), mesh.point(ends[1])) <
                                         kStraightAngle - opts.max_dihedral_angle) {
    return FeatureLine::TooSharp;
  }
  return FeatureLine::Slide;
}

}  // namespace tfe
