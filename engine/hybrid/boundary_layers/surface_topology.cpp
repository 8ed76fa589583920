/*
 * Gathers the triangles and star edges of one surface vertex at a time, splits them into the sides
 * a layer could grow on, and makes an extrusion for each side that qualifies. build_record fixes
 * the order: star edges are numbered before patches refer to them, patches exist before extrusions
 * are made from them, and extrusions exist before the ridge flag is set on them. Triangles that
 * make one closed fan give two patches directly; otherwise the patches come from a flood through
 * the tetrahedra round the vertex. Records link their parts by numbers from 1, with 0 for none,
 * while the plain lists are indexed from 0, and the lookups near the end translate between the
 * two.
 */
#include "hybrid/boundary_layers/surface_topology.h"

#include <cmath>
#include <numbers>

#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/element_shape.h"
#include "kernel/geometry/predicates.h"
#include "kernel/mesh/ball.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "surface_optimisation/surface_geometry.h"

namespace tfe {
namespace {

constexpr double kRightAngle = 90;

// What the builds of all the records reuse.
struct Scratch {
  tfe_ball_t ball;
  // Tetrahedra that some patch of the current vertex already took, so that none of them seeds a
  // second patch.
  tfe_intset_t all_visited;
  // Tetrahedra of the patch being flooded; it stops the recursion from coming back.
  tfe_intset_t patch_visited;
  // Overwritten by each fan walk, so a result must be used up before the next step walks again.
  tfe_tripleset_t fan;
};

bool holds_edge(const Triangle& f, const Edge& e) { return holds(f, e[0]) && holds(f, e[1]); }

// The side of the vertex that is opposite to it in the triangle, in the triangle's order.
Edge side_opposite(const Triangle& f, int vertex) {
  // The triangle must hold the vertex. In (5, 7, 9) with vertex 7, `at` is 1 and the side is (9,
  // 5), which keeps the winding.
  const int at = position_of(f, vertex);
  return {f[(at + 1) % 3], f[(at + 2) % 3]};
}

int collect_triangles(const tfe_mesh_t& mesh, tfe_bl_vtopo_t& vtopo) {
  for (const int e : tfe_mesh_vertex_edges(mesh, vtopo.vertex)) {
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      // A triangle that repeats a vertex bounds no region round the vertex.
      const Triangle& corners = mesh.triangles.vertices[f];
      // A triangle is met through both of its edges at the vertex; the set keeps it once.
      if (!mesh.triangles.is_deleted(f) && !repeats_a_vertex(corners)) TFE_TRY(vtopo.triangles.insert(corners));
    }
  }
  return kOk;
}

int collect_star_edges(tfe_bl_vtopo_t& vtopo) {
  const int v = vtopo.vertex;
  for (int i = 1; i <= vtopo.triangles.count(); ++i) {
    for (const int w : side_opposite(vtopo.triangles.key(i), v)) {
      int e = 0;
      TFE_TRY(vtopo.star_edges.insert({v, w}, e));
      // A new star edge takes the next number, which is one past the end of edge_triangles, so a
      // single push keeps both numbered alike. A known edge has its list already.
      if (e > vtopo.edge_triangles.count()) TFE_TRY(vtopo.edge_triangles.push({}));
      TFE_TRY(vtopo.edge_triangles[e].push(i));
    }
  }
  return kOk;
}

int classify_edges(const tfe_mesh_t& mesh, tfe_bl_vtopo_t& vtopo) {
  for (int e = 1; e <= vtopo.star_edges.count(); ++e) {
    const tfe_intlist_t& around = vtopo.edge_triangles[e];
    // The ridge test reads two triangles, so the edges of more than two and of one are taken out
    // first. An edge of two triangles that is no ridge enters none of the three lists.
    if (around.count() > 2) {
      TFE_TRY(vtopo.nonmanifold_edges.push(e));
    } else if (around.count() == 1) {
      TFE_TRY(vtopo.border_edges.push(e));
    } else if (tfe_bl_edge_is_ridge(mesh, vtopo.triangles.key(around[0]), vtopo.triangles.key(around[1]))) {
      TFE_TRY(vtopo.ridge_edges.push(e));
    }
  }
  return kOk;
}

int new_patch(tfe_bl_vtopo_t& vtopo, int& patch) {
  // The three lists grow together, since one patch number indexes them all. The 0 stands until an
  // extrusion is made for the patch.
  TFE_TRY(vtopo.patches.push({}));
  TFE_TRY(vtopo.patch_edges.push({}));
  TFE_TRY(vtopo.patch_ve.push(0));
  patch = vtopo.patches.count();
  return kOk;
}

int tfe_bl_topo_add_triangle(tfe_bl_vtopo_t& vtopo, int patch, const Triangle& f) {
  TFE_TRY(vtopo.patches[patch].insert(f));
  TFE_TRY(vtopo.patch_of_triangle.set(f, patch));
  for (const Edge& side : opposite_sides_of(f)) {
    const int e = vtopo.star_edges.find(side);
    // The side away from the vertex is no star edge, so the lookup gives 0 and it is skipped.
    // Neighbouring triangles share a star edge, hence the test for one already listed.
    if (e != 0 && !vtopo.patch_edges[patch].contains(e)) TFE_TRY(vtopo.patch_edges[patch].push(e));
  }
  return kOk;
}

// The two sides of a closed fan: the first as it is wound, the second reversed.
int tfe_bl_topo_new_patch(tfe_bl_vtopo_t& vtopo, const tfe_tripleset_t& fan) {
  int front = 0;
  int back = 0;
  // In a fresh record these are patches 1 and 2. Both have the same star edges, and each can get
  // its own extrusion.
  TFE_TRY(new_patch(vtopo, front));
  TFE_TRY(new_patch(vtopo, back));
  for (const Triangle& f : fan) {
    TFE_TRY(tfe_bl_topo_add_triangle(vtopo, front, f));
    TFE_TRY(tfe_bl_topo_add_triangle(vtopo, back, {f[0], f[2], f[1]}));
  }
  return kOk;
}

// Spreads patch k from tetrahedron t through the faces that are no surface triangle, within the ball. The surface
// triangles that stop it and hold the vertex join the patch, wound to face into it.
int tfe_bl_topo_flood_step(tfe_mesh_t& mesh, tfe_bl_vtopo_t& vtopo, Scratch& scratch, int t, int patch) {
  if (scratch.patch_visited.contains(t)) return kOk;
  // Marked before the recursion, or a neighbour would step straight back through the shared face.
  TFE_TRY(scratch.patch_visited.append(t));
  const TetraStore& tetras = mesh.tetras;
  for (int face = 0; face < 4; ++face) {
    const Triangle corners = inward_face(tetras.vertices[t], face);
    // Tested before the neighbour is looked at: a surface triangle stops the flood even where
    // there is a tetrahedron behind it.
    if (tfe_mesh_find_surface_triangle(mesh, corners) != 0) {
      if (holds(corners, vtopo.vertex)) TFE_TRY(tfe_bl_topo_add_triangle(vtopo, patch, corners));
      continue;
    }
    // 0 means no tetrahedron across the face. One that lacks the vertex is outside the ball, so
    // the recursion goes no deeper than the number of tetrahedra round the vertex.
    const int next = tetras.neighbours[t][face];
    if (next != 0 && holds(tetras.vertices[next], vtopo.vertex)) {
      TFE_TRY(tfe_bl_topo_flood_step(mesh, vtopo, scratch, next, patch));
    }
  }
  return kOk;
}

// One patch for each region of the volume round the vertex that surface triangles bound.
int tfe_bl_topo_flood_patch(tfe_mesh_t& mesh, tfe_bl_vtopo_t& vtopo, Scratch& scratch) {
  scratch.all_visited.clear();
  scratch.patch_visited.clear();
  bool collected = false;
  scratch.ball.reset();
  scratch.ball.state |= BALL_OPEN_ALLOWED;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, scratch.ball, vtopo.vertex, collected));
  // The record then has no patch, and so the vertex gets no extrusion.
  if (!collected) return kOk;
  for (const int t : scratch.ball.tetras) {
    if (scratch.all_visited.contains(t)) continue;
    scratch.patch_visited.clear();
    int patch = 0;
    TFE_TRY(new_patch(vtopo, patch));
    TFE_TRY(tfe_bl_topo_flood_step(mesh, vtopo, scratch, t, patch));
    for (const int visited : scratch.patch_visited) TFE_TRY(scratch.all_visited.append(visited));
  }
  return kOk;
}

// How much higher a layer must stand where two faces meet at this angle between their planes, for the layer to keep
// its height over both: 1 on a flat surface, sqrt(2) at a right angle.
double ridge_height_factor(const tfe_mesh_t& mesh, const Triangle& first, const Triangle& second) {
  // Linear in the angle and not capped: 45 degrees gives 0.5 * 1.414 + 0.5, about 1.207, and 180
  // degrees gives about 1.828.
  const double share =
      tfe_geom_normal_angle_deg(tfe_bl_triangle_points(mesh, first), tfe_bl_triangle_points(mesh, second)) /
      kRightAngle;
  return share * std::numbers::sqrt2 + (1 - share);
}

double height_factor(const tfe_mesh_t& mesh, const tfe_bl_vtopo_t& vtopo, int patch) {
  double sum = 0;
  int pairs = 0;
  // Ridge edges take precedence, and their mean does not depend on the patch: ridges at 90 and 45
  // degrees give (1.414 + 1.207) / 2, about 1.311, for each side. Only a vertex without ridges
  // looks at its non-manifold edges, where the patch does matter.
  if (!vtopo.ridge_edges.empty()) {
    for (int i = 1; i <= vtopo.ridge_edges.count(); ++i) {
      const PatchEdge ridge = tfe_bl_topo_ridge_edge(vtopo, i);
      sum += ridge_height_factor(mesh, ridge.first, ridge.second);
      ++pairs;
    }
  } else {
    for (const int e : vtopo.nonmanifold_edges) {
      const Edge edge = vtopo.star_edges.key(e);
      std::array<Triangle, 2> pair{};
      int found = 0;
      for (const Triangle& f : vtopo.patches[patch]) {
        if (!holds_edge(f, edge)) continue;
        if (found < 2) pair[found] = f;
        // Counts on past two, so that an edge with more than two triangles in the patch is left
        // out like one with fewer.
        ++found;
      }
      if (found != 2) continue;
      sum += ridge_height_factor(mesh, pair[0], pair[1]);
      ++pairs;
    }
  }
  return pairs == 0 ? 1.0 : sum / pairs;
}

int tfe_bl_topo_vertex_normals(tfe_mesh_t& mesh, tfe_bl_vtopo_t& vtopo, Scratch& scratch) {
  // Round a vertex on the border of a single sheet inside the volume, the flood passes round the
  // border and makes one patch, so no layer grows from there.
  if (vtopo.patches.count() < 2) return kOk;
  for (int patch = 1; patch <= vtopo.patches.count(); ++patch) {
    TFE_TRY(tfe_bl_vertex_triangle_fans(vtopo.patches[patch], vtopo.vertex, scratch.fan));
    if (scratch.fan.empty()) continue;

    const tfe_tripleset_t& triangles = vtopo.patches[patch];
    const Vec3 normal = tfe_bl_vertex_normal(mesh, {triangles.begin(), triangles.end()});
    Owned<tfe_bl_ve_t> ve = make_owned<tfe_bl_ve_t>();
    if (!ve) return kNoMemory;
    ve->vertex = vtopo.vertex;
    // `bottom` stays 0 here and has to be set before tfe_bl_ve_position reads it.
    ve->top = vtopo.vertex;
    ve->direction = normal;
    ve->normal = normal;
    ve->height_factor = height_factor(mesh, vtopo, patch);
    TFE_TRY(vtopo.ves.push(std::move(ve)));
    // Taken after the push, so it is the position from 1 that tfe_bl_ve_of_triangle expects.
    vtopo.patch_ve[patch] = vtopo.ves.count();
  }
  return kOk;
}

// Marks the extrusions of a vertex that lies on a ridge of one of its closed fans.
int tfe_bl_topo_classify_vertices(const tfe_mesh_t& mesh, tfe_bl_vtopo_t& vtopo, Scratch& scratch) {
  for (int patch = 1; patch <= vtopo.patches.count(); ++patch) {
    TFE_TRY(tfe_bl_vertex_triangle_fans(vtopo.patches[patch], vtopo.vertex, scratch.fan));
    if (scratch.fan.empty()) continue;
    for (int j = 1; j <= vtopo.patch_edges[patch].count(); ++j) {
      // In a closed fan each star edge has two triangles, so both are filled in for the ridge
      // test.
      const PatchEdge at = tfe_bl_topo_fan_info(vtopo, patch, j);
      if (!tfe_bl_edge_is_ridge(mesh, at.first, at.second)) continue;
      // One ridge in one closed fan marks the extrusions of all sides, so the search can end
      // there.
      for (const Owned<tfe_bl_ve_t>& ve : vtopo.ves) ve->set(VeFlag::OnRidgeInFan);
      return kOk;
    }
  }
  return kOk;
}

int build_record(tfe_mesh_t& mesh, tfe_bl_vtopo_t& vtopo, int vertex, Scratch& scratch) {
  // The steps below append to the record, so it must come in empty.
  vtopo.vertex = vertex;
  TFE_TRY(collect_triangles(mesh, vtopo));
  TFE_TRY(collect_star_edges(vtopo));
  TFE_TRY(classify_edges(mesh, vtopo));

  TFE_TRY(tfe_bl_vertex_triangle_fans(vtopo.triangles, vertex, scratch.fan));
  if (!scratch.fan.empty()) {
    TFE_TRY(tfe_bl_topo_new_patch(vtopo, scratch.fan));
  } else {
    TFE_TRY(tfe_bl_topo_flood_patch(mesh, vtopo, scratch));
  }
  TFE_TRY(tfe_bl_topo_vertex_normals(mesh, vtopo, scratch));
  return tfe_bl_topo_classify_vertices(mesh, vtopo, scratch);
}

bool is_eligible(const tfe_mesh_t& mesh, int v) {
  const VertexStore& vertices = mesh.vertices;
  return !vertices.is_deleted(v) && vertices.tetra[v] != 0 && vertices.is_surface(v);
}

}  // namespace

std::optional<Vec3> tfe_bl_ve_position(const tfe_mesh_t& mesh, const tfe_bl_ve_t& ve, double h) {
  const double length = norm(ve.direction);
  // Written this way round so that a length that is not a number is refused too.
  if (!(length > 0)) return std::nullopt;
  // Dividing by the length makes the distance independent of it: h = 0.1 with a factor of 1.414
  // reaches 0.1414, whether the direction has length 1 or 2.
  const Vec3 point = mesh.point(ve.bottom) + (h * ve.height_factor / length) * ve.direction;
  if (!is_finite(point)) return std::nullopt;
  return point;
}

int tfe_bl_topology_step(tfe_mesh_t& mesh, tfe_bl_t& bl) {
  Scratch scratch;
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    if (!is_eligible(mesh, v)) continue;
    Owned<tfe_bl_vtopo_t> vtopo = make_owned<tfe_bl_vtopo_t>();
    if (!vtopo) return kNoMemory;
    TFE_TRY(build_record(mesh, *vtopo, v, scratch));
    // Set before the push, so the count is the position from 0 that the record is about to take.
    TFE_TRY(bl.vertex_map.set(v, bl.topology.count()));
    TFE_TRY(bl.topology.push(std::move(vtopo)));
  }
  return kOk;
}

int tfe_bl_topology_build(tfe_mesh_t& mesh, tfe_bl_vtopo_t& vtopo, int vertex) {
  Scratch scratch;
  return build_record(mesh, vtopo, vertex, scratch);
}

// A ridge is what the surface operators call a sharp fold.
bool tfe_bl_edge_is_ridge(const tfe_mesh_t& mesh, const Triangle& first, const Triangle& second) {
  return tfe_smo_check_adjacent_pair(mesh, first, second);
}

int tfe_bl_vertex_triangle_fans(const tfe_tripleset_t& triangles, int vertex, tfe_tripleset_t& fan) {
  fan.clear();
  if (triangles.empty() || !holds(triangles.key(1), vertex)) return kOk;

  Triangle current = triangles.key(1);
  const std::array<Edge, 3> local{{{current[0], current[1]}, {current[1], current[2]}, {current[0], current[2]}}};
  int apex = 0;  // the first vertex of the side that avoids the vertex
  for (const Edge& side : local) {
    if (!holds(side, vertex)) {
      apex = side[0];
      break;
    }
  }
  // For a first triangle (v, a, b) round v, apex is a and start is (v, b). The walk thus leaves
  // across (v, a), and a closed fan brings it back across (v, b).
  Edge start{};
  for (const Edge& side : local) {
    if (!holds(side, apex)) {
      start = side;
      break;
    }
  }

  Edge crossed = start;
  // Ends on coming back to a triangle already walked, or when no triangle lies across another
  // edge, since `current` then stays as it is.
  while (!fan.contains(current)) {
    TFE_TRY(fan.append(current));
    for (const Triangle& next : triangles) {
      Edge shared{};
      // Skips the triangle itself, those without a shared edge, and those across the edge just
      // crossed, which would turn the walk back.
      if (match::AnyOrder::same(next, current) || tfe_mesh_triangle_shared_edges(current, next, shared) == 0 ||
          match::AnyOrder::same(shared, crossed)) {
        continue;
      }
      const std::optional<Triangle> oriented = tfe_smo_orient_like(current, next);
      // The triangles cannot be wound alike; the empty fan sends build_record to the flood
      // instead.
      if (!oriented) {
        fan.clear();
        return kOk;
      }
      current = *oriented;
      crossed = shared;
      break;
    }
  }
  // The count catches triangles that the walk never reached. The last edge crossed catches an open
  // strip: three triangles walked from end to end are all counted, but the walk stops on an inner
  // edge and not on `start`.
  if (fan.count() != triangles.count() || !match::AnyOrder::same(crossed, start)) fan.clear();
  return kOk;
}

PatchEdge tfe_bl_topo_fan_info(const tfe_bl_vtopo_t& vtopo, int patch, int j) {
  PatchEdge at;
  at.edge = vtopo.star_edges.key(vtopo.patch_edges[patch][j - 1]);
  int found = 0;
  for (const Triangle& f : vtopo.patches[patch]) {
    if (!holds_edge(f, at.edge)) continue;
    (found == 0 ? at.first : at.second) = f;
    if (++found == 2) break;
  }
  return at;
}

Triangle tfe_bl_topo_edge_info(const tfe_bl_vtopo_t& vtopo, int i, int j) {
  // Goes from the place in the non-manifold list to a star edge number, then to a triangle number,
  // then to the corners. The caller keeps i and j in range.
  return vtopo.triangles.key(vtopo.edge_triangles[vtopo.nonmanifold_edges[i - 1]][j - 1]);
}

PatchEdge tfe_bl_topo_ridge_edge(const tfe_bl_vtopo_t& vtopo, int i) {
  const int e = vtopo.ridge_edges[i - 1];
  // Exactly two triangles, because classify_edges lists no other edge as a ridge.
  const tfe_intlist_t& around = vtopo.edge_triangles[e];
  return {.edge = vtopo.star_edges.key(e),
          .first = vtopo.triangles.key(around[0]),
          .second = vtopo.triangles.key(around[1])};
}

tfe_bl_ve_t* tfe_bl_ve_of_triangle(const tfe_bl_vtopo_t& vtopo, const Triangle& oriented) {
  // Either step can end in none: a triangle in no patch, or a patch without an extrusion. The
  // record keeps ownership of what is returned.
  const int patch = vtopo.patch_of_triangle.value_or(oriented, 0);
  const int position = patch == 0 ? 0 : vtopo.patch_ve[patch];
  return position == 0 ? nullptr : vtopo.ves[position - 1].get();
}

int tfe_bl_topology_counts(const tfe_mesh_t&, const tfe_bl_t& bl, TopologyCounts& counts) {
  counts = {};
  tfe_tripleset_t triangles;
  tfe_pairset_t edges;
  tfe_pairset_t nonmanifold;
  tfe_pairset_t ridges;
  // Neighbouring records repeat triangles and edges, so those go through sets; extrusions and
  // corners belong to one record each and are simply added up.
  for (const Owned<tfe_bl_vtopo_t>& vtopo : bl.topology) {
    for (const Triangle& f : vtopo->triangles) TFE_TRY(triangles.insert(f));
    for (const Edge& e : vtopo->star_edges) TFE_TRY(edges.insert(e));
    for (const int e : vtopo->nonmanifold_edges) TFE_TRY(nonmanifold.insert(vtopo->star_edges.key(e)));
    for (const int e : vtopo->ridge_edges) TFE_TRY(ridges.insert(vtopo->star_edges.key(e)));
    counts.ves += vtopo->ves.count();
    if (tfe_bl_topo_is_corner(*vtopo)) ++counts.corners;
  }
  counts.points = bl.topology.count();
  counts.non_orientable = counts.points;
  counts.triangles = triangles.count();
  counts.edges = edges.count();
  counts.nonmanifold_edges = nonmanifold.count();
  counts.ridge_edges = ridges.count();
  return kOk;
}

}  // namespace tfe
