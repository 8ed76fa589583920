/*
 * Changes the mesh around a crack-front vertex through collapses, splits, swaps and small moves.
 * Collapses and splits are named by their end vertices: the code finds a tetrahedron holding the
 * edge and the edge's local number in it, then resets and configures the shared context right
 * before the operator runs, so that no setting carries over between calls. Unfolding a vertex
 * tries a swap first and falls back to a collapse into that vertex. A refused collapse, swap or
 * move comes back as a false flag with kOk, while a refused split is kFailure.
 */
#include "morphing/front_operations.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/vertex_size_access.h"
#include "kernel/search/tetra_search.h"
#include "morphing/front_motion.h"
#include "operators/vertex_move.h"

namespace tfe {
namespace {

constexpr double kOperatorTolerance = 1e-8;
constexpr double kCoincidence = 1e-8;
constexpr double kCollapseDihedralAngle = 30.0;  // degrees
constexpr double kSplitDihedralAngle = 15.0;
constexpr double kSplitShare = 0.333;  // of the edge, from the vertex

double degrees_between(const Vec3& a, const Vec3& b) {
  // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
  return std::acos(std::clamp(dot(a, b), -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

// The triangles of an edge, when it has exactly two.
bool two_triangles(const tfe_mesh_t& mesh, int e, std::array<int, 2>& triangles) {
  int count = 0;
  for (const int f : tfe_mesh_edge_faces(mesh, e)) {
    // Leaving at the third triangle also keeps the write below inside the two-element array.
    if (count == 2) return false;
    triangles[count++] = f;
  }
  return count == 2;
}

// Collapses the corner of the edge's two triangles that is nearer to v, of the one with the wider angle at v, into v;
// when refused, its other corner.
int collapse_ridge(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphEnds* ends, int v, int e, bool& done) {
  done = false;
  std::array<int, 2> triangles{};
  if (!two_triangles(mesh, e, triangles)) return kOk;
  Edge chosen{};
  double widest = 0;
  for (int i = 0; i < 2; ++i) {
    Edge corners{};
    if (!tfe_morph_corners_besides(mesh.triangles.vertices[triangles[i]], v, corners)) return kFailure;
    double cosine = 0;
    TFE_TRY(tfe_morph_face_check(mesh, v, corners[0], corners[1], cosine));
    if (i == 0 || cosine > widest) {
      widest = cosine;
      chosen = corners;
    }
  }
  const Vec3& p = mesh.point(v);
  // Squared distances suffice for the comparison; afterwards chosen[0] is the nearer corner and
  // the first to be tried.
  if (squared_distance(p, mesh.point(chosen[1])) < squared_distance(p, mesh.point(chosen[0]))) {
    std::swap(chosen[0], chosen[1]);
  }
  // v is the kept vertex in both collapses, so its id stays valid and new_id need not be passed
  // on.
  int new_id = 0;
  TFE_TRY(tfe_morph_collapse_edge(mesh, smo, ends, chosen[0], v, kCollapseDihedralAngle, done, new_id));
  if (!done) TFE_TRY(tfe_morph_collapse_edge(mesh, smo, ends, chosen[1], v, kCollapseDihedralAngle, done, new_id));
  return kOk;
}

}  // namespace

bool tfe_morph_corners_besides(const Triangle& f, int v, Edge& corners) {
  if (std::popcount(positions_of(f, v)) != 1) return false;
  const int at = position_of(f, v);
  corners = at == 0 ? Edge{f[1], f[2]} : at == 1 ? Edge{f[0], f[2]} : Edge{f[0], f[1]};
  return true;
}

int tfe_morph_face_check(const tfe_mesh_t& mesh, int a, int b, int c, double& cosine) {
  cosine = 0;
  const Vec3 ab = mesh.point(b) - mesh.point(a);
  const Vec3 ac = mesh.point(c) - mesh.point(a);
  if (squared_norm(ab) < square(kCoincidence) || squared_norm(ac) < square(kCoincidence)) return kFailure;
  cosine = dot(normalized(ab), normalized(ac));
  return kOk;
}

// A triangle at v lies on two of v's edges and would otherwise be listed twice. The fresh stamp
// overwrites earlier marks on these triangles, so a caller that stamps triangles itself must draw
// its stamp afterwards. The list is not cleared first.
int tfe_morph_collect_vertex_triangles(tfe_mesh_t& mesh, int v, tfe_intlist_t& triangles) {
  const std::uint32_t stamp = tfe_mesh_next_face_stamp(mesh);
  if (stamp == 0) return kFailure;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      if (mesh.triangles.stamp.first_visit(f, stamp)) TFE_TRY(triangles.push(f));
    }
  }
  return kOk;
}

bool tfe_morph_on_nonmanifold_edge(const tfe_mesh_t& mesh, int v) {
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (tfe_mesh_edge_faces(mesh, e).count() > 2) return true;
  }
  return false;
}

bool tfe_morph_is_front_edge(const tfe_mesh_t& mesh, const MorphingSpecification& specification, int e) {
  const int tag = mesh.edges.tag[e];
  // An edge with tag 0 is never a front edge, even when the list holds 0.
  return tag > 0 && specification.crack_front_edge_tags.contains(tag);
}

void tfe_morph_prepare_operator(tfe_smo_t& smo, double max_dihedral_angle, bool keep_tags) {
  // The reset has to come first, or it would undo the settings that follow.
  tfe_smo_reset(smo);
  tfe_smo_set_tolerance(smo, kOperatorTolerance);
  tfe_smo_set_max_dihedral_angle(smo, max_dihedral_angle);
  tfe_smo_set_keep_tag_boundaries(smo, keep_tags);
}

int tfe_morph_collapse_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphEnds* ends, int removed, int kept,
                            double max_dihedral_angle, bool& done, int& new_id) {
  done = false;
  if (ends != nullptr && !ends->is_end(kept) &&
      tfe_morph_on_nonmanifold_edge(mesh, removed) != tfe_morph_on_nonmanifold_edge(mesh, kept)) {
    return kOk;
  }
  int tetra = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, {removed, kept}, true, tetra));
  if (tetra == 0) return kOk;
  const int edge = tfe_mesh_tetra_local_edge(mesh.tetras.vertices[tetra], {removed, kept});
  tfe_morph_prepare_operator(smo, max_dihedral_angle, true);
  TFE_TRY(tfe_smo_collapse_edge(mesh, smo, tetra, edge, done));
  // new_id is written on success only, so the caller's earlier value survives a refusal.
  if (done) new_id = kept;
  return kOk;
}

int tfe_morph_split_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, const Edge& edge, const Vec3& point, double ratio,
                         int& new_vertex) {
  new_vertex = tfe_mesh_new_vertex(mesh, VertexKind::Surface);
  if (new_vertex == 0) return kNoMemory;
  mesh.vertices.point[new_vertex] = point;
  // From here on a vertex that no split takes stays without elements; the end of the pass drops it.
  int tetra = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, edge, true, tetra));
  if (tetra == 0) return kOk;
  const int local = tfe_mesh_tetra_local_edge(mesh.tetras.vertices[tetra], edge);
  if (local == 0) return kFailure;

  tfe_morph_prepare_operator(smo, kSplitDihedralAngle, false);
  bool done = false;
  TFE_TRY(tfe_smo_split_edge(mesh, smo, new_vertex, tetra, local, done));
  if (!done) return kFailure;
  // The size is linear between the ends and matches the point when the caller passes the point's
  // own share as ratio: sizes 1 and 4 with ratio 0.333 give 0.667 + 1.332 = 1.999.
  const double size =
      (1 - ratio) * tfe_mesh_vertex_size_ptr(mesh, edge[0])[0] + ratio * tfe_mesh_vertex_size_ptr(mesh, edge[1])[0];
  tfe_mesh_set_vertex_size(mesh, new_vertex, std::span<const double>(&size, 1));
  return kOk;
}

int tfe_morph_try_displacement(tfe_mesh_t& mesh, int u, const Vec3& displacement, bool& moved) {
  constexpr int kShares = 10;
  moved = false;
  tfe_ball_t ball;
  // The loop ends with the first accepted move, so every target is measured from the same starting
  // point: a displacement of length 2 is tried at 2, 1.8, 1.6 and so on down to 0.2. A vertex
  // whose ball is not collected is left in place with kOk.
  for (int share = kShares; share >= 1 && !moved; --share) {
    bool collected = false;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, u, collected));
    if (!collected) return kOk;
    const Vec3 target = mesh.point(u) + (share / double{kShares}) * displacement;
    TFE_TRY(tfe_op_move_vertex_to(mesh, ball, target, {.min_volume = kOperatorTolerance}, moved));
  }
  return kOk;
}

int tfe_morph_swap_for_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphEnds* ends, int v, double angle,
                              bool& done) {
  done = false;
  int status = kOk;
  // The count is taken once, before any change, and bounds the work: a swap or collapse alters the
  // edges at v and may leave new folds, so each repetition searches v's edges afresh.
  const int repetitions = tfe_mesh_vertex_edges(mesh, v).count();
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    int longest = 0;
    // Starting at -1 lets even an edge of squared length 0 be picked.
    double longest_length = -1;
    for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
      std::array<int, 2> triangles{};
      if (!two_triangles(mesh, e, triangles)) continue;
      const Vec3 first = tfe_geom_triangle_normal(mesh, mesh.triangles.vertices[triangles[0]]);
      const Vec3 second = tfe_geom_triangle_normal(mesh, mesh.triangles.vertices[triangles[1]]);
      if (degrees_between(first, second) <= angle) continue;
      const Edge& ends_of_e = mesh.edges.vertices[e];
      const double length = squared_distance(mesh.point(ends_of_e[0]), mesh.point(ends_of_e[1]));
      if (length > longest_length) {
        longest = e;
        longest_length = length;
      }
    }
    if (longest == 0) break;

    const Edge edge = mesh.edges.vertices[longest];
    int positive = 0;
    int negative = 0;
    const int first_triangle = tfe_mesh_edge_faces(mesh, longest).item(0);
    status = tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[first_triangle], true, positive, negative);
    // A failed search only skips this repetition; its status is returned if no later repetition
    // overwrites it.
    if (status != kOk || positive == 0) continue;
    const int local = tfe_mesh_tetra_local_edge(mesh.tetras.vertices[positive], edge);
    if (local == 0) continue;
    tfe_morph_prepare_operator(smo, 0, false);
    bool swapped = false;
    status = tfe_smo_swap_edge(mesh, smo, positive, local, swapped);
    // A refused swap leaves the edge in place, so the collapse can use the same id. Unlike a
    // failed search, an error here ends the whole call.
    if (status == kOk && !swapped) status = collapse_ridge(mesh, smo, ends, v, longest, swapped);
    if (status != kOk) return status;
    done = done || swapped;
  }
  return status;
}

int tfe_morph_split_edges_around(tfe_mesh_t& mesh, tfe_smo_t& smo, int v, bool& split) {
  split = false;
  tfe_mesh_log(mesh, kVerboseMorphing, "splitting edges around vertex %d\n", v);
  const MorphingSpecification* specification = mesh.params.morphing_specification;
  if (specification == nullptr) return kFailure;
  tfe_intlist_t others;  // the edges change as they are split
  // Front edges are left out, so the front gains no vertices here.
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (!tfe_morph_is_front_edge(mesh, *specification, e)) TFE_TRY(others.push(tfe_morph_other_end(mesh, e, v)));
  }
  for (const int w : others) {
    // The same share places the point and blends the sizes. With v at 0 and w at 3 the point lies
    // at 0.999.
    const Vec3 point = (1 - kSplitShare) * mesh.point(v) + kSplitShare * mesh.point(w);
    int new_vertex = 0;
    // A refused split is no error here.
    const int status = tfe_morph_split_edge(mesh, smo, {v, w}, point, kSplitShare, new_vertex);
    if (status == kNoMemory || status == kInterrupted) return status;
    split = split || new_vertex != 0;
  }
  return kOk;
}

}  // namespace tfe
