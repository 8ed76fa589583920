#include "morphing/seam_lists.h"

#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"

namespace tfe {
namespace {

constexpr double kChainToleranceShare = 0.01;  // of the shortest front edge, compared with squared distances as it is

// Whether one end of the edge lies near a and the other near b, the first end tried at a first.
bool edge_near_points(const tfe_mesh_t& mesh, int e, const Vec3& a, const Vec3& b, double tolerance, Edge& ends) {
  const Edge& vertices = mesh.edges.vertices[e];
  const auto near = [&](int v, const Vec3& p) { return squared_distance(mesh.point(v), p) < tolerance; };
  if (near(vertices[0], a)) {
    ends = vertices;
    return near(vertices[1], b);
  }
  ends = {vertices[1], vertices[0]};
  return near(vertices[1], a) && near(vertices[0], b);
}

// The position in the work list of the first edge from `from` on, then before it, that joins a and b.
int find_link(const tfe_mesh_t& mesh, const tfe_intlist_t& work, int from, const Vec3& a, const Vec3& b,
              double tolerance, Edge& ends) {
  for (int i = from; i < work.count(); ++i) {
    if (edge_near_points(mesh, work[i], a, b, tolerance, ends)) return i;
  }
  for (int i = 0; i < from; ++i) {
    if (edge_near_points(mesh, work[i], a, b, tolerance, ends)) return i;
  }
  return kNoPosition;
}

}  // namespace

int tfe_seam_collect_seam_triangles(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  seam.seam_triangles.clear();
  const MorphingSpecification* specification = mesh.params.morphing_specification;
  if (specification == nullptr || specification->seam_surface1_tags.empty()) return kFailure;
  for (const int f : LiveIds(mesh.triangles)) {
    const int tag = mesh.triangles.tag[f];
    if (tag > 0 && specification->seam_surface1_tags.contains(tag)) TFE_TRY(seam.seam_triangles.push(f));
  }
  return kOk;
}

int tfe_seam_collect_front_edges(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  seam.front_edges.clear();
  const MorphingSpecification* specification = mesh.params.morphing_specification;
  if (specification == nullptr || specification->crack_front_edge_tags.empty()) return kFailure;
  for (const int e : LiveIds(mesh.edges)) {
    const int tag = mesh.edges.tag[e];
    if (tag > 0 && specification->crack_front_edge_tags.contains(tag)) TFE_TRY(seam.front_edges.push(e));
  }
  return kOk;
}

int tfe_seam_collect_border_edges(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  seam.border_edges.clear();
  if (seam.seam_triangles.empty()) return kFailure;
  tfe_intset_t front;
  for (const int e : seam.front_edges) TFE_TRY(front.insert(e));

  List<int> uses;  // seam triangles on each edge
  TFE_TRY(uses.assign(mesh.edges.count + 1, 0));
  for (const int f : seam.seam_triangles) {
    for (const Edge& side : sides_of(mesh.triangles.vertices[f])) {
      const int e = tfe_mesh_find_surface_edge(mesh, side);
      if (e != 0 && !front.contains(e)) ++uses[e];
    }
  }
  for (int e = 1; e <= mesh.edges.count; ++e) {
    if (uses[e] == 1 || uses[e] == 3) TFE_TRY(seam.border_edges.push(e));
  }
  return kOk;
}

int tfe_seam_chain_front(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  const int n = seam.front_edges.count();
  // Each front edge joins one captured point to the next.
  if (seam.target_points.count() < n + 1) return kFailure;
  tfe_intlist_t work;
  TFE_TRY(work.assign(seam.front_edges));
  seam.front_edges.clear();
  seam.front_vertices.clear();
  TFE_TRY(seam.front_vertices.reserve(n + 1));

  const double tolerance = kChainToleranceShare * seam.min_front_length;
  int from = 0;
  for (int k = 0; k < n; ++k) {
    Edge ends{};
    const int found = find_link(mesh, work, from, seam.target_points[k], seam.target_points[k + 1], tolerance, ends);
    if (found == kNoPosition) return kFailure;
    TFE_TRY(seam.front_edges.push(work[found]));
    if (k == 0) seam.front_vertices.push_reserved(ends[0]);
    seam.front_vertices.push_reserved(ends[1]);
    from = found + 1;
  }
  return kOk;
}

int tfe_seam_renumber_targets(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  MorphingSpecification* specification = mesh.params.morphing_specification;
  if (specification == nullptr) return kFailure;
  const tfe_intlist_t& front = seam.front_vertices;
  List<MorphingTarget>& targets = specification->targets;
  const int m = front.count();
  const int count = targets.count();
  const bool closed = m > 0 && front.front() == front.back();

  if (specification->linear_targets) {
    // A closed front may name its first vertex again at the end, or not.
    if (count != m && !(count == m - 1 && closed)) return kFailure;
    for (int i = 0; i < count; ++i) targets[i].vertex = front[i];
    return kOk;
  }
  // Targets on mid-edge nodes lie between those on the front vertices.
  const int on_vertices = (count + 1) / 2;
  if ((count != 2 * m - 1 && !closed) || on_vertices > m) return kFailure;
  for (int i = 0; i < on_vertices; ++i) targets[2 * i].vertex = front[i];
  return kOk;
}

int tfe_seam_refresh(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  TFE_TRY(tfe_seam_collect_seam_triangles(mesh, seam));
  TFE_TRY(tfe_seam_collect_front_edges(mesh, seam));
  TFE_TRY(tfe_seam_collect_border_edges(mesh, seam));
  TFE_TRY(tfe_seam_chain_front(mesh, seam));
  return tfe_seam_renumber_targets(mesh, seam);
}

}  // namespace tfe
