/*
 * Finds where a moved surface vertex should land on the frozen copy of the surface. The curves and
 * patches met at the vertex decide which of three trees is searched: triangles, edges or points.
 * Candidates from the tree's cells are then filtered by their entity numbers, and the nearest one
 * left wins. The query record carries the input, the work lists and the last gathered candidates
 * from call to call, so it is reset between vertices and serves one search at a time.
 */
#include "surface_optimisation/background_projection.h"

#include "kernel/geometry/proximity.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/search/point_grid.h"

namespace tfe {
namespace {

constexpr double kRadiusFactor = 2.0;
constexpr double kOnBackground = 1e-4;  // of the squared radius: closer than a hundredth of the radius
constexpr int kWorkListCapacity = 10;

// Dropping 0 keeps entities without a number out of the lists; the set comparisons below would
// otherwise fail on them.
int add_distinct(tfe_intlist_t& list, int value) { return value == 0 || list.contains(value) ? kOk : list.push(value); }

// The curves and patches met at the vertex, from its edges.
int roles_of_vertex(const tfe_mesh_t& mesh, int v, tfe_intlist_t& curves, tfe_intlist_t& patches) {
  curves.clear();
  patches.clear();
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      // Entities made after the background have no link and read as 0, so they add nothing.
      TFE_TRY(add_distinct(patches, mesh.triangles.background_link.value_or(f, 0)));
    }
    TFE_TRY(add_distinct(curves, mesh.edges.background_link.value_or(e, 0)));
  }
  return kOk;
}

// Adds to the list without clearing it, so that a caller can unite the patches of several edges;
// the caller clears it first.
int patches_of_copied_edge(const BackgroundTessellation& background, int edge, tfe_intlist_t& patches) {
  for (const int t : Incident(background.edge_triangles, edge)) {
    TFE_TRY(add_distinct(patches, background.triangle_entity[t]));
  }
  return kOk;
}

// Whether every curve met at the vertex is among the candidate's. A vertex's edges that an operation remade carry no
// curve, so the vertex may name fewer curves than it lies on; its patches, which its triangles keep, then tell.
bool names_no_other_curve(const tfe_intlist_t& vertex_curves, const tfe_intlist_t& candidate_curves) {
  // An empty vertex list passes. A vertex with {5} accepts a candidate with {5, 6}, but one with
  // {5, 8} does not.
  for (const int curve : vertex_curves) {
    if (!candidate_curves.contains(curve)) return false;
  }
  return true;
}

struct Best {
  double squared_distance = kInfinity;
  bool found = false;
};

// Of equal distances the first stays, and a distance that is not a number never wins. `target` is
// written only on an improvement, so it keeps its value when no candidate fits.
void consider(Best& best, double squared, const Vec3& closest, Vec3& target) {
  if (!(squared < best.squared_distance)) return;
  best = {squared, true};
  target = closest;
}

bool lies_within(const Box& inner, const Box& outer) { return outer.contains(inner.min) && outer.contains(inner.max); }

// The items of the tree's cells that the box touches, or those of the last query when its box holds this one.
int gather(const tfe_pointgrid_t& tree, const Box& box, tfe_so_point_t& point) {
  // Reused candidates come from a larger box and may lie outside this one; that adds choices and
  // loses none.
  if (point.reuse && point.gathered_tree == &tree && lies_within(box, point.gathered_box)) return kOk;
  // Forgotten until the query has succeeded, so that a list cut short by a failure is never
  // reused.
  point.gathered_tree = nullptr;
  point.candidates.clear();
  int status = kOk;
  tree.for_each_in_box(box, [&](int item) {
    // The walk goes on after a failure, so the first bad status is kept and later items are
    // ignored.
    if (status == kOk) status = point.candidates.insert(item);
  });
  if (status != kOk) return status;
  point.gathered_tree = &tree;
  point.gathered_box = box;
  return kOk;
}

}  // namespace

Owned<tfe_so_point_t> tfe_so_query_new(const tfe_mesh_t& mesh) {
  Owned<tfe_so_point_t> point = make_owned<tfe_so_point_t>();
  if (!point) return {};
  for (tfe_intlist_t* list : {&point->curves, &point->patches, &point->candidate_curves, &point->candidate_patches}) {
    if (list->reserve(kWorkListCapacity) != kOk) return {};
  }
  if (point->candidates.reserve(mesh.triangles.count / 20 + 1) != kOk) return {};
  return point;
}

// The gathered tree, box and candidates stay, so a caller that sets `reuse` again after the reset
// can still draw on them.
void tfe_so_point_reset(tfe_so_point_t& point) {
  point.point = {};
  point.vertex = 0;
  point.radius = 0;
  point.outcome = SoProjection::None;
  point.reuse = false;
}

// Leaves the radius and the outcome as they are. The caller may move `point` afterwards: the
// vertex then still supplies the role and the point the place to search from.
void tfe_so_point_set_vertex(const tfe_mesh_t& mesh, tfe_so_point_t& point, int vertex) {
  point.point = mesh.point(vertex);
  point.vertex = vertex;
}

int tfe_so_project_on_background(const tfe_mesh_t& mesh, tfe_so_point_t& point, Vec3& target, bool& move) {
  const BackgroundTessellation& background = mesh.background;
  if (!background.point_tree || !background.edge_tree || !background.triangle_tree) return kFailure;
  move = false;
  // Without a surface vertex the role lists stay empty and the nearest triangle of any patch is
  // taken. The caller must then give a radius, as there are no edges to derive one from.
  const int s = point.vertex != 0 && mesh.vertices.is_surface(point.vertex) ? point.vertex : 0;
  double r = point.radius;
  if (s != 0 && r == 0) {
    for (const int e : tfe_mesh_vertex_edges(mesh, s)) {
      const Edge& ends = mesh.edges.vertices[e];
      // Measured on the mesh as it stands now, not on the copy: a longest edge of 1.5 gives a
      // radius of 3.
      r = std::max(r, kRadiusFactor * distance(mesh.point(ends[0]), mesh.point(ends[1])));
    }
  }
  const Vec3 reach{r, r, r};
  const Box box{point.point - reach, point.point + reach};

  tfe_intlist_t& curves = point.curves;
  tfe_intlist_t& patches = point.patches;
  curves.clear();
  patches.clear();
  if (s != 0) TFE_TRY(roles_of_vertex(mesh, s, curves, patches));

  Best best;
  const Vec3& p = point.point;
  // No curve and at most one patch means the inside of a patch. One curve, or two patches without
  // a curve because the edges were remade, means a curve. What is left, such as curves {5, 6} or
  // three patches, is treated as a corner.
  if (curves.empty() && patches.count() <= 1) {
    const int patch = patches.empty() ? 0 : patches[0];
    TFE_TRY(gather(*background.triangle_tree, box, point));
    for (const int t : point.candidates) {
      if (patch != 0 && background.triangle_entity[t] != patch) continue;
      const Triangle& f = background.triangles[t];
      Vec3 closest;
      const double squared = tfe_geom_point_triangle_distance(p, background.points[f[0]], background.points[f[1]],
                                                              background.points[f[2]], &closest);
      consider(best, squared, closest, target);
    }
  } else if (curves.count() <= 1 && patches.count() <= 2 && (curves.count() == 1 || patches.count() == 2)) {
    TFE_TRY(gather(*background.edge_tree, box, point));
    for (const int e : point.candidates) {
      const int curve = background.edge_entity[e];
      if (curve == 0 || !(curves.empty() || curves[0] == curve)) continue;
      point.candidate_patches.clear();
      TFE_TRY(patches_of_copied_edge(background, e, point.candidate_patches));
      // The same curve number is not enough: the copied edge must also have the same patches
      // beside it.
      if (!tfe_intlist_same_set(point.candidate_patches, patches)) continue;
      const Edge& ends = background.edges[e];
      Vec3 closest;
      const double squared =
          tfe_geom_point_segment_distance(p, background.points[ends[0]], background.points[ends[1]], nullptr, &closest);
      consider(best, squared, closest, target);
    }
  } else {
    TFE_TRY(gather(*background.point_tree, box, point));
    for (const int v : point.candidates) {
      const double squared = squared_distance(p, background.points[v]);
      // The box reaches further than the radius at its corners: with r = 1 an offset of (0.9, 0.9,
      // 0) is inside it, but its square is 1.62. The triangle and edge searches have no such
      // limit.
      if (squared > r * r) continue;
      point.candidate_curves.clear();
      point.candidate_patches.clear();
      for (const int e : Incident(background.point_edges, v)) {
        TFE_TRY(add_distinct(point.candidate_curves, background.edge_entity[e]));
        TFE_TRY(patches_of_copied_edge(background, e, point.candidate_patches));
      }
      if (!names_no_other_curve(curves, point.candidate_curves) ||
          !tfe_intlist_same_set(point.candidate_patches, patches)) {
        continue;
      }
      consider(best, squared, background.points[v], target);
    }
  }

  if (!best.found) {
    point.outcome = SoProjection::NoCandidate;
  } else if (best.squared_distance < r * r * kOnBackground) {
    point.outcome = SoProjection::OnBackground;
  } else {
    point.outcome = SoProjection::Found;
    move = true;
  }
  return kOk;
}

}  // namespace tfe
