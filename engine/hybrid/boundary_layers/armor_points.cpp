/*
 * Plants helper vertices in the volume in front of the base triangles, and tidies them later.
 * Placing walks the actions: each base triangle gives one candidate vertex, new or already close
 * by, which goes in through a cavity grown from the tetrahedron on that triangle. Tidying walks
 * the vertex store instead, armor points first, then Steiner and provisional ones. Both passes
 * share the insertion workspace, which is reset for each vertex before its number and colour are
 * set. Geometry that does not allow a step leaves that vertex or triangle out and the pass goes
 * on, while errors end it through TFE_TRY.
 */
#include "hybrid/boundary_layers/armor_points.h"

#include "hybrid/boundary_layers/layer_points.h"

#include "kernel/geometry/predicates.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/search/tetra_search.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_smoothing.h"
#include "sizing/point_filter.h"
#include "sizing/point_size.h"

namespace tfe {
namespace {

// An armor point stands this many longest edges of its triangle in front of it, over both prisms of a hexahedron.
constexpr double kArmorDistanceFactor = 10.0;

// Whether a face of the tetrahedron is a surface triangle whose centroid lies within `reach` of the armor point.
bool reaches_surface(const tfe_mesh_t& mesh, int t, const Vec3& armor, double reach) {
  for (int face = 0; face < 4; ++face) {
    const Triangle f = inward_face(mesh.tetras.vertices[t], face);
    if (!tfe_bl_is_surface_triangle(mesh, f)) continue;
    const Vec3 centroid = (mesh.point(f[0]) + mesh.point(f[1]) + mesh.point(f[2])) / 3.0;
    if (distance(centroid, armor) <= reach) return true;
  }
  return false;
}

// The armor point of one base triangle; `committed` when it went in.
int armor_triangle(tfe_mesh_t& mesh, tfe_bl_work_t& work, const tfe_bl_action_t& prism, bool& committed) {
  // Cleared first, so that every early kOk below reports a triangle without a new armor point.
  committed = false;
  if (std::ranges::any_of(prism.slots(), [](const tfe_bl_ve_t* ve) { return ve == nullptr; })) return kOk;
  const Triangle base{prism.ves[0]->vertex, prism.ves[1]->vertex, prism.ves[2]->vertex};
  const auto& [a, b, c] = tfe_bl_triangle_points(mesh, base);
  const double longest = tfe_geom_longest_side(a, b, c);
  // With all three corners in one place the reach would be zero, and the point would not leave the
  // triangle.
  if (longest == 0) return kOk;
  int facing = 0;
  TFE_TRY(tfe_mesh_triangle_tetra_on_side(mesh, base, false, facing));
  if (facing == 0) return kOk;
  // Serves both as the offset along the normal and as the limit of the surface test: a longest
  // side of 2 gives 10.
  const double reach = kArmorDistanceFactor / 2 * longest;
  const Vec3 p = (a + b + c) / 3.0 + reach * tfe_geom_triangle_normal(a, b, c);

  tfe_point_size_t size{};
  int hint = mesh.vertices.tetra[base[0]];
  TFE_TRY(tfe_size_at_point(mesh, p, size, {}, hint, mesh.params.log_gradation));
  int armor = tfe_volins_point_too_close(mesh, p, size);
  // A vertex found close by takes the role and keeps its own position and metric, so the distance
  // tests below measure from the vertex and not from p.
  if (armor == 0) {
    armor = tfe_mesh_new_vertex(mesh, VertexKind::InnerArmor);
    if (armor == 0) return kNoMemory;
    mesh.vertices.point[armor] = p;
    tfe_size_set_vertex_metric(mesh, armor, size);
    TFE_TRY(tfe_volins_octree_add_vertex(mesh, armor));
  }
  tfe_insert_ws_t& ws = work.insertion;
  ws.reset();
  ws.vertex = armor;
  ws.colour = work.free_colour;
  work.forced.clear();
  TFE_TRY(work.forced.push(facing));
  // Every cavity found holds the forced tetrahedron, which lies on the base triangle: when that tetrahedron reaches the
  // surface, so would the cavity, which is then not worth searching.
  const Vec3 at = mesh.point(armor);
  if (reaches_surface(mesh, facing, at, reach)) return kOk;
  bool valid = false;
  TFE_TRY(tfe_insert_cavity_kernel(mesh, ws, mesh.vertices.tetra[base[0]], work.forced, work.armor_insertion, valid));
  // The test is repeated over the whole cavity, since the earlier one saw only the forced
  // tetrahedron. It must come before the commit, which changes the mesh.
  if (!valid || std::ranges::any_of(ws.tets, [&](int t) { return reaches_surface(mesh, t, at, reach); })) return kOk;
  return tfe_insert_commit(mesh, ws, committed);
}

}  // namespace

int tfe_bl_insert_armor(tfe_mesh_t& mesh, const tfe_bl_t& bl, tfe_bl_work_t& work, int& count) {
  count = 0;
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    // An empty entry is an error, whereas an action that cannot be grown is merely passed over.
    if (!action) return kFailure;
    if (!tfe_bl_action_is_valid(mesh, *action)) continue;
    bool committed = false;
    if (action->kind == ActionKind::Prism) {
      TFE_TRY(armor_triangle(mesh, work, *action, committed));
      if (committed) ++count;
    } else if (action->kind == ActionKind::Hexa) {
      // Each half of a quadrangle gets its own point, so one hexahedron can add 0, 1 or 2 to the
      // count.
      for (const Owned<tfe_bl_action_t>& prism : action->sub_actions) {
        TFE_TRY(armor_triangle(mesh, work, *prism, committed));
        if (committed) ++count;
      }
    }
  }
  return kOk;
}

int tfe_bl_optimise_armor(tfe_mesh_t& mesh, tfe_bl_work_t& work, ArmorCleanup& counts) {
  counts = {};
  VertexStore& vertices = mesh.vertices;
  for (int v = 1; v <= vertices.count; ++v) {
    if (vertices.is_deleted(v) || vertices.kind(v) != VertexKind::InnerArmor || vertices.tetra[v] == 0) continue;
    ++counts.armor;
    tfe_insert_ws_t& ws = work.insertion;
    ws.reset();
    ws.vertex = v;
    ws.colour = work.free_colour;
    ws.start_tet = vertices.tetra[v];
    bool valid = false;
    TFE_TRY(tfe_insert_find_cavity(mesh, ws, work.armor_insertion, valid));
    bool committed = false;
    if (valid) TFE_TRY(tfe_insert_commit(mesh, ws, committed));
    if (committed) ++counts.restar;
  }
  for (int v = 1; v <= vertices.count; ++v) {
    if (vertices.is_deleted(v) || vertices.tetra[v] == 0) continue;
    const VertexKind kind = vertices.kind(v);
    if (kind != VertexKind::Steiner && kind != VertexKind::Provisional) continue;
    // Counted before the ball is known to be usable, so these totals include vertices that are
    // then left as they are.
    ++(kind == VertexKind::Steiner ? counts.steiner : counts.temp);
    bool collected = false;
    work.ball.reset();
    work.ball.colour = work.free_colour;
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.ball, v, collected));
    if (!collected || !work.ball.has(BALL_COMPLETE)) continue;
    int merged_into = 0;
    TFE_TRY(tfe_op_collapse_vertex(mesh, work.ball, kLayerBall, merged_into));
    if (merged_into != 0) {
      tfe_mesh_delete_vertex(mesh, v);
      ++counts.collapse;
      continue;
    }
    // Gathered again so that smoothing does not rest on what the collapse attempt left in the
    // shared ball.
    TFE_TRY(tfe_mesh_collect_ball_of(mesh, work.ball, v, collected));
    bool moved = false;
    if (collected) TFE_TRY(tfe_op_smooth_vertex(mesh, work.ball, kLayerBall, moved));
  }
  return kOk;
}

}  // namespace tfe
