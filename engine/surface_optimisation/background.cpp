/*
 * Freezes the surface mesh into a numbered copy against which later moves can be measured. The
 * steps build on one another: the live triangles, edges and vertices first get patch, curve and
 * corner numbers in their `background_link`, then the copy takes points, edges and triangles along
 * with those numbers, and the search trees go over the finished copy last. Copied ids and entity
 * numbers start at 1, so a 0 means no entity throughout. All of it hangs on the mesh, and a failed
 * step leaves its part there until the release.
 */
#include "surface_optimisation/background.h"

#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/point_grid.h"
#include "surface_optimisation/surface_geometry.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

enum class EntityKind { Face, Curve, Corner };

// One counter serves the three kinds, so a number names a single face, curve or corner: after two
// patches the first curve is 3. The number is written to `entity` before the push, so it stands
// even when the push fails.
int new_entity(BackgroundTessellation& background, EntityKind kind, int& entity) {
  entity = ++background.entity_count;
  IdList<int>& records = kind == EntityKind::Face    ? background.faces
                         : kind == EntityKind::Curve ? background.curves
                                                     : background.corners;
  return records.push(entity);
}

int tag_of(const tfe_mesh_t& mesh, int f) { return mesh.triangles.tag[f]; }

// Grows a patch from the seed across edges with two triangles of its tag that make no sharp fold.
int grow_patch(tfe_mesh_t& mesh, int seed, tfe_intlist_t& stack) {
  TriangleStore& triangles = mesh.triangles;
  int entity = 0;
  TFE_TRY(new_entity(mesh.background, EntityKind::Face, entity));
  const int tag = tag_of(mesh, seed);
  stack.clear();
  TFE_TRY(stack.push(seed));
  while (!stack.empty()) {
    const int f = stack.front();
    stack.swap_remove(0);
    // Two neighbours can both push a triangle before it is linked; the second time it is dropped
    // here. The link thus doubles as the visited mark, which is why the links must be 0 when the
    // build starts.
    if (triangles.background_link[f] != 0) continue;
    triangles.background_link[f] = entity;
    for (const Edge& side : opposite_sides_of(triangles.vertices[f])) {
      const int e = tfe_mesh_find_surface_edge(mesh, side);
      if (e == 0) continue;
      const Incident faces = tfe_mesh_edge_faces(mesh, e);
      // A border edge, with one triangle, or an edge where three or more meet ends the patch
      // there.
      if (faces.count() != 2) continue;
      const int other = faces.item(0) == f ? faces.item(1) : faces.item(0);
      if (triangles.is_deleted(other) || triangles.background_link[other] != 0 || tag_of(mesh, other) != tag) continue;
      if (tfe_smo_check_adjacent_pair(mesh, triangles.vertices[f], triangles.vertices[other])) continue;
      TFE_TRY(stack.push(other));
    }
  }
  return kOk;
}

// The distinct patches of the edge's triangles; false unless it has a triangle and each lies in its own patch.
int patches_of(const tfe_mesh_t& mesh, int e, tfe_intlist_t& patches, bool& separates) {
  patches.clear();
  int triangles = 0;
  for (const int f : tfe_mesh_edge_faces(mesh, e)) {
    ++triangles;
    // Reads the links that grow_patch set, so the patches must be complete. Triangles in patches 4
    // and 7 give two patches for two triangles, and the edge separates; both in 4 give one for
    // two, and it does not. A border edge has one for one and separates too.
    const int patch = mesh.triangles.background_link[f];
    if (!patches.contains(patch)) TFE_TRY(patches.push(patch));
  }
  separates = triangles > 0 && patches.count() == triangles;
  return kOk;
}

// `patches` is scratch space that patches_of clears for each edge tried, so it must not be the
// list passed as `seed_patches`.
int grow_curve(tfe_mesh_t& mesh, int seed, const tfe_intlist_t& seed_patches, tfe_intlist_t& stack,
               tfe_intlist_t& patches) {
  EdgeStore& edges = mesh.edges;
  int entity = 0;
  TFE_TRY(new_entity(mesh.background, EntityKind::Curve, entity));
  stack.clear();
  TFE_TRY(stack.push(seed));
  while (!stack.empty()) {
    const int e = stack.front();
    stack.swap_remove(0);
    if (edges.background_link[e] == entity) continue;
    edges.background_link[e] = entity;
    for (const int end : Edge(edges.vertices[e])) {
      // Growth passes through shared end vertices. An edge joins only if no curve has it yet and
      // its patches are the seed's, in whatever order they were found, so a curve stops where one
      // of its sides changes patch.
      for (const int other : tfe_mesh_vertex_edges(mesh, end)) {
        if (other == e || edges.background_link[other] != 0) continue;
        bool separates = false;
        TFE_TRY(patches_of(mesh, other, patches, separates));
        if (separates && tfe_intlist_same_set(patches, seed_patches)) TFE_TRY(stack.push(other));
      }
    }
  }
  return kOk;
}

// The order is fixed: curves are told by the patches beside an edge, corners by the curves at a
// vertex.
int build_topology(tfe_mesh_t& mesh) {
  tfe_intlist_t stack;
  tfe_intlist_t patches;
  tfe_intlist_t seed_patches;
  for (const int f : LiveIds(mesh.triangles)) {
    if (mesh.triangles.background_link[f] == 0) TFE_TRY(grow_patch(mesh, f, stack));
  }
  for (const int e : LiveIds(mesh.edges)) {
    if (mesh.edges.background_link[e] != 0) continue;
    bool separates = false;
    TFE_TRY(patches_of(mesh, e, seed_patches, separates));
    if (separates) TFE_TRY(grow_curve(mesh, e, seed_patches, stack, patches));
  }
  tfe_intlist_t curves;
  for (const int v : LiveIds(mesh.vertices)) {
    curves.clear();
    int curve_edges = 0;
    for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
      const int curve = mesh.edges.background_link[e];
      if (curve == 0) continue;
      ++curve_edges;
      if (!curves.contains(curve)) TFE_TRY(curves.push(curve));
    }
    // A corner needs each of its curve edges to be of a different curve. Edges of curves 5 and 6
    // count two for two and make one; the middle of curve 5 counts one for two and does not. The
    // end of a lone curve, one for one, is a corner as well.
    if (curves.empty() || curves.count() != curve_edges) continue;
    TFE_TRY(new_entity(mesh.background, EntityKind::Corner, mesh.vertices.background_link[v]));
  }
  return kOk;
}

// The copy of the surface in its present state, with its two incidence tables.
int build_geometry(tfe_mesh_t& mesh) {
  BackgroundTessellation& background = mesh.background;
  tfe_intmap_t point_of;
  tfe_intmap_t edge_of;
  TFE_TRY(point_of.reserve(mesh.vertices.count / 2 + 1));
  TFE_TRY(edge_of.reserve(mesh.edges.count / 2 + 1));
  // The copy has at most as many vertices and edges as the mesh.
  TFE_TRY(background.point_edges.head.assign(mesh.vertices.count + 1, 0));
  TFE_TRY(background.edge_triangles.head.assign(mesh.edges.count + 1, 0));
  // Gives a mesh vertex its copied id and copies it at the first request only, so triangles that
  // share a vertex share the point. If the first triangle is 12, 40, 7 its copy is 1, 2, 3; a next
  // one 40, 7, 9 becomes 2, 3, 4.
  const auto copy_point = [&](int v, int& point) {
    if (const int* known = point_of.find(v)) {
      point = *known;
      return kOk;
    }
    TFE_TRY(background.points.push(mesh.point(v)));
    TFE_TRY(background.point_entity.push(mesh.vertices.background_link[v]));
    point = background.points.count();
    return point_of.set(v, point);
  };

  for (const int f : LiveIds(mesh.triangles)) {
    const int patch = mesh.triangles.background_link[f];
    if (patch == 0) continue;
    const Triangle& corners = mesh.triangles.vertices[f];
    Triangle copy{};
    for (int i = 0; i < 3; ++i) TFE_TRY(copy_point(corners[i], copy[i]));
    TFE_TRY(background.triangles.push(copy));
    TFE_TRY(background.triangle_entity.push(patch));
    const int triangle = background.triangles.count();

    // Both arrays come from the same corner order, so side i of the copy is the copy of side i of
    // the mesh triangle.
    const std::array<Edge, 3> mesh_sides = opposite_sides_of(corners);
    const std::array<Edge, 3> copy_sides = opposite_sides_of(copy);
    for (int i = 0; i < 3; ++i) {
      // A side that is no mesh edge between surface vertices gets no copied edge: nothing can follow it.
      const int e = tfe_mesh_find_surface_edge(mesh, mesh_sides[i]);
      if (e == 0) continue;
      int edge = 0;
      if (const int* known = edge_of.find(e)) {
        edge = *known;
      } else {
        TFE_TRY(background.edges.push(copy_sides[i]));
        // Edges inside a patch are copied too, with entity 0. They link a point to the patches
        // around it, while the search along curves passes over them.
        TFE_TRY(background.edge_entity.push(mesh.edges.background_link[e]));
        edge = background.edges.count();
        TFE_TRY(edge_of.set(e, edge));
        for (const int point : copy_sides[i]) TFE_TRY(tfe_incidence_add(background.point_edges, point, edge));
      }
      // Done for known edges as well as new ones, so that an edge ends up listing each triangle
      // beside it; its patches are later read from that list.
      TFE_TRY(tfe_incidence_add(background.edge_triangles, edge, triangle));
    }
  }
  return kOk;
}

Box frame_box(const tfe_mesh_t& mesh) { return mesh.input_box; }

int make_tree(const tfe_mesh_t& mesh, GridItems items, int count, Owned<tfe_pointgrid_t>& tree) {
  // A split must spread the items. Judged by the boxes alone, the long needles and fans of a CAD export look spread,
  // and their cells would split to the last level; the cube on the longest side counts them as what they cross.
  const GridSettings settings{.expected_items = count + 1, .split_test = SplitTest::Cubes};
  // The tree is handed over before it is filled, so after a failed insertion a partly filled tree
  // stays in the background until it is freed.
  tree = tfe_pointgrid_new(mesh, frame_box(mesh), settings, items);
  if (!tree) return kNoMemory;
  for (int id = 1; id <= count; ++id) TFE_TRY(tree->insert(id));
  return kOk;
}

}  // namespace

int tfe_so_background_build(tfe_mesh_t& mesh) {
  // Old links would pass for visited triangles, and the lists of the copy only grow, so a rebuild
  // must start from nothing.
  tfe_so_background_free(mesh);
  // Sized by capacity, not count, so slots not yet in use read 0, for no entity.
  TFE_TRY(mesh.vertices.background_link.assign(mesh.vertices.capacity, 0));
  TFE_TRY(mesh.edges.background_link.assign(mesh.edges.capacity, 0));
  TFE_TRY(mesh.triangles.background_link.assign(mesh.triangles.capacity, 0));
  TFE_TRY(build_topology(mesh));
  return build_geometry(mesh);
}

// Takes the counts of the finished copy, so it must follow tfe_so_background_build. The projection
// refuses to run unless all three trees exist, though the links alone make tfe_so_has_background
// true.
int tfe_so_background_octrees(tfe_mesh_t& mesh) {
  BackgroundTessellation& background = mesh.background;
  TFE_TRY(make_tree(mesh, GridItems::BackgroundVertices, background.points.count(), background.point_tree));
  TFE_TRY(make_tree(mesh, GridItems::BackgroundEdges, background.edges.count(), background.edge_tree));
  return make_tree(mesh, GridItems::BackgroundTriangles, background.triangles.count(), background.triangle_tree);
}

void tfe_so_background_free(tfe_mesh_t& mesh) {
  mesh.background = {};
  mesh.vertices.background_link.release();
  mesh.edges.background_link.release();
  mesh.triangles.background_link.release();
}

int tfe_so_background_create(tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseStages, "Creating background tessellation ... \n");
  const double start = tfe_so_elapsed_seconds();
  TFE_TRY(tfe_so_background_build(mesh));
  TFE_TRY(tfe_so_background_octrees(mesh));
  const BackgroundTessellation& background = mesh.background;
  tfe_mesh_log(mesh, kVerboseStages, "Geometry created (v=%d, e=%d, t=%d)\n", background.points.count(),
               background.edges.count(), background.triangles.count());
  tfe_mesh_log(mesh, kVerboseStages, "Topology created (v=%d, e=%d, f=%d)\n", background.corners.count(),
               background.curves.count(), background.faces.count());
  tfe_mesh_log(mesh, kVerboseStages, "Tessellation created in %.2lf seconds !\n", tfe_so_elapsed_seconds() - start);
  return kOk;
}

void tfe_so_background_release(tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseStages, "Releasing background tessellation ... \n");
  tfe_so_background_free(mesh);
}

double tfe_so_background_diagonal(const tfe_mesh_t& mesh) {
  const BackgroundTessellation& background = mesh.background;
  // Without points the box would have no extent to measure.
  if (background.points.count() == 0) return 0;
  Box box;
  // Only vertices of copied triangles are points, so other mesh vertices do not stretch the box.
  // Points that span 3 by 4 by 0 give a diagonal of 5.
  for (int p = 1; p <= background.points.count(); ++p) box.include(background.points[p]);
  return distance(box.min, box.max);
}

}  // namespace tfe
