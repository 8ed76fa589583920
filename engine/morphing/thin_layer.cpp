#include <cmath>

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/stamps.h"
#include "kernel/search/tetra_search.h"
#include "morphing/front_motion.h"
#include "morphing/front_operations.h"

namespace tfe {
namespace {

constexpr double kLayerShare = 0.15;  // of the layer edge, from the crack vertex
constexpr double kSphereShare = 0.5;  // of the local size: the radius round a target inside which the layer thickens
constexpr double kSwapDihedralAngle = 15;  // degrees

Vec3 unit_direction(const tfe_mesh_t& mesh, int from, int to) { return normalized(mesh.point(to) - mesh.point(from)); }

bool tag_in(const tfe_intlist_t& tags, int tag) { return tag > 0 && tags.contains(tag); }

// The front edges on both sides of front vertex i, 0 past an end. A closed front has no end: its first vertex lies
// between the closing edge and the first one, like any other, and its last vertex is its first, not handled again.
struct FrontPlace {
  int previous = 0;
  int next = 0;
  bool is_end = false;
  bool handled = true;
};

FrontPlace place_of(const tfe_intlist_t& edges, const tfe_intlist_t& vertices, int i) {
  const int n = edges.count();
  const bool closed = vertices[n] == vertices[0];
  if (i == 0) return {.previous = closed ? edges[n - 1] : 0, .next = edges[0], .is_end = !closed};
  if (i < n) return {.previous = edges[i - 1], .next = edges[i]};
  return {.previous = edges[n - 1], .next = 0, .is_end = true, .handled = !closed};
}

// Splits the edge at the share t of the way from p to its other end, moved by the offset.
int split_edge_at(tfe_mesh_t& mesh, tfe_smo_t& smo, int e, int p, double t, const Vec3& offset, int& new_vertex) {
  new_vertex = 0;
  const int q = tfe_morph_other_end(mesh, e, p);
  if (q == 0) return kFailure;
  const Vec3 point = (1 - t) * mesh.point(p) + t * mesh.point(q) + offset;
  return tfe_morph_split_edge(mesh, smo, {p, q}, point, t, new_vertex);
}

// The layer behind v along its layer edge, unless its target lies so close that the layer would pass it.
int layer_behind_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphingSpecification& specification, int v,
                        const Vec3& front_direction, int layer_edge, List<MorphLayerRecord>& records) {
  const int w = tfe_morph_other_end(mesh, layer_edge, v);
  const MorphingTarget* target = nullptr;
  for (const MorphingTarget& candidate : specification.targets) {
    if (candidate.vertex == v) {
      target = &candidate;
      break;
    }
  }
  if (target == nullptr) return kFailure;
  const Vec3 goal = mesh.frame.from_input(target->position);

  // The way to the target across the front, and the way into the layer edge.
  const Vec3 a = unit_direction(mesh, w, v);
  Vec3 t = normalized(goal - mesh.point(v));
  t = normalized(t - dot(front_direction, t) * front_direction);
  const Vec3& p = mesh.point(v);
  double ratio = kLayerShare;
  const double r = kSphereShare * specification.local_size;
  const double to_goal2 = squared_distance(p, goal);
  bool thicker = false;
  if (to_goal2 <= r * r) {
    const Vec3& q = mesh.point(w);
    if (squared_distance(p, q) > squared_distance(goal, q)) return kOk;
    const double c = dot(a, t);
    const double x = r * r - std::clamp(1 - c * c, 0.0, 1.0) * to_goal2;
    const double s = x < 0 ? -1 : std::sqrt(x) - std::sqrt(to_goal2) * c;
    const double length = distance(p, q);
    if (s < 0 || r > length - s) {
      tfe_mesh_log(mesh, kVerboseMorphing, "Will not create a layer behind vertex %d\n\n", v);
      return kOk;
    }
    ratio = s / length;
    thicker = true;
    tfe_mesh_log(mesh, kVerboseMorphing, "Creating thicker layer behind vertex %d\n\n", v);
  }

  int layer_vertex = 0;
  TFE_TRY(split_edge_at(mesh, smo, layer_edge, v, ratio, Vec3{}, layer_vertex));
  if (thicker || layer_vertex == 0) return kOk;
  return records.push({.crack_vertex = v,
                       .layer_vertex = layer_vertex,
                       .done = false,
                       .crack_point = mesh.point(v),
                       .layer_point = mesh.point(layer_vertex)});
}

// At an end of the front: the first edge, in list order, with one triangle of the first seam side.
int layer_at_end(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphingSpecification& specification, int v, int front_edge,
                 List<MorphLayerRecord>& records) {
  const tfe_intlist_t& side1 = specification.seam_surface1_tags;
  const int other = tfe_morph_other_end(mesh, front_edge, v);
  if (side1.empty() || other == 0) return kFailure;
  const Vec3 u = unit_direction(mesh, other, v);
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (e == front_edge) continue;
    int on_side1 = 0;
    for (const int f : tfe_mesh_edge_faces(mesh, e)) on_side1 += tag_in(side1, mesh.triangles.tag[f]) ? 1 : 0;
    if (on_side1 == 1) return layer_behind_vertex(mesh, smo, specification, v, u, e, records);
  }
  return kFailure;
}

// Inside the front: the edge into the first seam side that runs most across the front.
int layer_inside(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphingSpecification& specification, int v, int previous,
                 int next, List<MorphLayerRecord>& records) {
  const tfe_intlist_t& side1 = specification.seam_surface1_tags;
  const int before = tfe_morph_other_end(mesh, previous, v);
  const int after = tfe_morph_other_end(mesh, next, v);
  if (side1.empty() || before == 0 || after == 0) return kFailure;
  const Vec3 m = unit_direction(mesh, before, v) + unit_direction(mesh, v, after);

  const std::uint32_t stamp = tfe_mesh_next_face_stamp(mesh);
  if (stamp == 0) return kFailure;
  int chosen = 0;
  double least = kInfinity;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    if (e == previous || e == next) continue;
    bool candidate = false;
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      if (mesh.triangles.stamp.first_visit(f, stamp) && tag_in(side1, mesh.triangles.tag[f])) candidate = true;
    }
    if (!candidate) continue;
    const double across = std::abs(dot(m, unit_direction(mesh, v, tfe_morph_other_end(mesh, e, v))));
    if (across < least) {
      least = across;
      chosen = e;
    }
  }
  if (chosen == 0) return kFailure;
  return layer_behind_vertex(mesh, smo, specification, v, m, chosen, records);
}

// Swaps the edges from v to vertices older than the layer that a seam triangle holds, until none is left or none
// swaps. `pending` tells that some stayed.
int fix_layer_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphingSpecification& specification, int v,
                     const FrontPlace& place, int vertex_count, bool& pending) {
  const tfe_intlist_t& side1 = specification.seam_surface1_tags;
  const tfe_intlist_t& side2 = specification.seam_surface2_tags;
  if (side1.empty() || side2.empty()) return kFailure;
  for (;;) {
    pending = false;
    bool swapped = false;
    for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
      const int w = tfe_morph_other_end(mesh, e, v);
      if (e == place.previous || e == place.next || w > vertex_count) continue;
      int seam_triangle = 0;
      for (const int f : tfe_mesh_edge_faces(mesh, e)) {
        const int tag = mesh.triangles.tag[f];
        if (tag_in(side1, tag) || tag_in(side2, tag)) {
          seam_triangle = f;
          break;
        }
      }
      if (seam_triangle == 0) continue;
      pending = true;
      int positive = 0;
      int negative = 0;
      TFE_TRY(tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[seam_triangle], true, positive, negative));
      const int local = positive == 0 ? 0 : tfe_mesh_tetra_local_edge(mesh.tetras.vertices[positive], {v, w});
      if (local == 0) continue;
      tfe_morph_prepare_operator(smo, kSwapDihedralAngle, true);
      TFE_TRY(tfe_smo_swap_edge(mesh, smo, positive, local, swapped));
      if (swapped) break;  // the list changed: walk it again
    }
    if (!swapped) return kOk;
  }
}

}  // namespace

int tfe_morph_create_thin_layer(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphingSpecification& specification,
                                const tfe_intlist_t& front_edges, const tfe_intlist_t& front_vertices,
                                List<MorphLayerRecord>& records) {
  const int n = front_edges.count();
  if (n == 0 || front_vertices.count() != n + 1) return kFailure;
  int result = kOk;
  for (int i = 0; i <= n; ++i) {
    const FrontPlace place = place_of(front_edges, front_vertices, i);
    if (!place.handled) continue;
    const int v = front_vertices[i];
    const int status = !place.is_end ? layer_inside(mesh, smo, specification, v, place.previous, place.next, records)
                       : place.next != 0 ? layer_at_end(mesh, smo, specification, v, place.next, records)
                                         : layer_at_end(mesh, smo, specification, v, place.previous, records);
    if (status == kNoMemory || status == kInterrupted) return status;
    if (status != kOk) result = status;
  }
  return result;
}

int tfe_morph_fix_layer(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphingSpecification& specification,
                        const tfe_intlist_t& front_edges, const tfe_intlist_t& front_vertices, int vertex_count,
                        List<MorphLayerRecord>& records) {
  constexpr int kPasses = 2;
  const int n = front_edges.count();
  if (n == 0 || front_vertices.count() != n + 1) return kFailure;
  for (int pass = 0; pass < kPasses; ++pass) {
    bool any_pending = false;
    for (int i = 0; i <= n; ++i) {
      const FrontPlace place = place_of(front_edges, front_vertices, i);
      if (!place.handled) continue;
      for (MorphLayerRecord& record : records) {
        if (record.crack_vertex != front_vertices[i] || record.done) continue;
        bool pending = false;
        TFE_TRY(fix_layer_vertex(mesh, smo, specification, front_vertices[i], place, vertex_count, pending));
        any_pending = any_pending || pending;
        record.done = !pending;
        break;
      }
    }
    if (!any_pending) break;
  }
  return kOk;
}

}  // namespace tfe
