/*
 * Keeps the lists of missing edges and triangles, and the vertex numbers of the stored first
 * positions, in line with a mesh that changes during recovery. What an insertion removes is pushed
 * onto the lists; a triangle that is recovered or dropped is taken off and deleted from the mesh.
 * Splitting an edge adds its halves and puts the triangles around it back on the list. The
 * functions that count the triangles on a side rely on the edge-to-triangle lists.
 */
#include "recovery/bookkeeping.h"

#include "kernel/domains/tags.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "operators/missing_entities.h"
#include "recovery/intersections.h"

namespace tfe {
namespace {

// The edge on this side when it bounds a single triangle, else 0.
int lone_side(const tfe_mesh_t& mesh, const Edge& side) {
  const int e = tfe_mesh_find_surface_edge(mesh, side);
  return e != 0 && tfe_mesh_edge_faces(mesh, e).count() == 1 ? e : 0;
}

int push_newest_first(MissingList& list, const tfe_intset_t& ids) {
  // Entries are numbered from 1 and pushed from the last down: 4, 9, 7 go in as 7, 9, 4.
  for (int entry = ids.count(); entry >= 1; --entry) TFE_TRY(list.push(ids.key(entry)));
  return kOk;
}

}  // namespace

int tfe_recover_collect_missing(tfe_mesh_t& mesh, tfe_missing_set_t& missing) {
  missing.edges.clear();
  missing.triangles.clear();
  tfe_intlist_t edges;
  tfe_intlist_t triangles;
  TFE_TRY(tfe_recover_list_missing(mesh, edges, triangles));
  for (const int f : triangles) TFE_TRY(missing.triangles.push(f));
  for (const int e : edges) TFE_TRY(missing.edges.push(e));
  return kOk;
}

int tfe_recover_compact_vertices(tfe_mesh_t& mesh, tfe_recovery_t& state) {
  Compaction compaction;
  TFE_TRY(tfe_mesh_compress_vertices_map(mesh, compaction));
  if (compaction.removed == 0) return kOk;

  // Moved out before refilling, because old and new numbers overlap. If 5 becomes 4 and 7 becomes
  // 5, writing in place could overwrite the entry of the old 5 before it is read. A vertex that
  // maps to 0 loses its entry.
  const auto old = std::move(state.first_positions);
  state.first_positions.release();
  for (int entry = 1; entry <= old.count(); ++entry) {
    const int v = compaction.map.covers(old.key(entry)) ? compaction.map[old.key(entry)] : 0;
    if (v != 0) TFE_TRY(state.first_positions.set(v, old.value(entry)));
  }
  return kOk;
}

int tfe_recover_compact(tfe_mesh_t& mesh, tfe_recovery_t& state) {
  TFE_TRY(tfe_mesh_compress_tetra_auto(mesh));
  return tfe_recover_compact_vertices(mesh, state);
}

int tfe_recover_compact_periodically(tfe_mesh_t& mesh, tfe_recovery_t& state, int item, int period) {
  // With a period of 100 this compacts at items 200, 300 and so on, but not at 100. The period is
  // a divisor and must not be 0.
  return item > period && item % period == 0 ? tfe_recover_compact(mesh, state) : kOk;
}

// Areas of 2, 3 and 5 with the second one missing give 0.3. Deleted triangles count in neither
// sum.
double tfe_recover_missing_area_ratio(const tfe_mesh_t& mesh, const tfe_recovery_t& state) {
  double total = 0;
  double missing = 0;
  for (int f = 1; f <= mesh.triangles.count; ++f) {
    if (mesh.triangles.is_deleted(f)) continue;
    const double area = tfe_geom_triangle_area(mesh, mesh.triangles.vertices[f]);
    total += area;
    if (state.missing.triangles.contains(f)) missing += area;
  }
  return total > 0 ? missing / total : 1.0;
}

int tfe_recover_copy_edge_attributes(tfe_mesh_t& mesh, int from, int to) {
  EdgeStore& edges = mesh.edges;
  // Overwrites the flags that the target had, which suits an edge just made; an existing one only
  // has its tags merged.
  edges.flags[to] = edges.flags[from];
  edges.background_link.set_if_exists(to, edges.background_link.value_or(from, 0));
  return edges.tag.set(to, edges.tag[from]);
}

int tfe_recover_add_edge_piece(tfe_mesh_t& mesh, int whole, const Edge& ends) {
  int piece = tfe_mesh_find_surface_edge(mesh, ends);
  if (piece != 0) return tfe_mesh_merge_edge_pair_tags(mesh, piece, whole);
  TFE_TRY(tfe_mesh_add_edge(mesh, ends, piece));
  return tfe_recover_copy_edge_attributes(mesh, whole, piece);
}

int tfe_recover_split_missing_edge(tfe_mesh_t& mesh, int edge, int v, tfe_recovery_t& state) {
  // A copy of the ends, because adding the pieces can make the edge store grow.
  const auto [a, b] = Edge(mesh.edges.vertices[edge]);
  TFE_TRY(tfe_recover_add_edge_piece(mesh, edge, {a, v}));
  TFE_TRY(tfe_recover_add_edge_piece(mesh, edge, {v, b}));
  TFE_TRY(tfe_mesh_set_edge_link(mesh, edge, v));
  for (const int f : tfe_mesh_edge_faces(mesh, edge)) TFE_TRY(state.missing.triangles.push(f));
  return kOk;
}

// Only flags the triangles; they stay on the missing list. Nothing is flagged when the parameters
// ask for intersecting entities to be recovered as well.
void tfe_recover_mark_intersecting_triangles(tfe_mesh_t& mesh, const tfe_recovery_t& state) {
  if (mesh.params.surface_insertion_recover_intersecting_entities || mesh.intersecting_edges == 0) return;
  state.missing.triangles.for_each([&](int f) {
    for (const Edge& side : sides_of(mesh.triangles.vertices[f])) {
      const int e = tfe_mesh_find_surface_edge(mesh, side);
      if (e != 0 && mesh.edges.has(e, EdgeFlag::Intersecting)) tfe_isect_flag_triangle(mesh, f);
    }
  });
}

void tfe_recover_mark_triangle_recovered(tfe_mesh_t& mesh, tfe_recovery_t& state, int triangle) {
  state.missing.triangles.remove(triangle);
  // Has to come before the deletion, while this triangle still counts on its sides.
  for (const Edge& side : sides_of(mesh.triangles.vertices[triangle])) {
    const int e = lone_side(mesh, side);
    if (e != 0 && mesh.edges.has(e, EdgeFlag::Generated)) state.missing.edges.remove(e);
  }
  tfe_mesh_delete_face(mesh, triangle);
}

// Take a triangle that shares one side with another. That side has two triangles and stays. The
// other two sides, if no other triangle has them, go, and the corner between them becomes a
// Steiner vertex when no further edge ends there. That test works only after the deletion, hence
// the copy of the corners.
void tfe_recover_mark_triangle_composed(tfe_mesh_t& mesh, tfe_recovery_t& state, int triangle) {
  const Triangle corners = mesh.triangles.vertices[triangle];
  state.missing.triangles.remove(triangle);
  for (const Edge& side : sides_of(corners)) {
    const int e = lone_side(mesh, side);
    if (e == 0) continue;
    state.missing.edges.remove(e);
    mesh.edges.set(e, EdgeFlag::Generated);  // so that it goes with the triangle
  }
  tfe_mesh_delete_face(mesh, triangle);
  for (const int v : corners) {
    if (tfe_mesh_vertex_edges(mesh, v).empty()) mesh.vertices.set_kind(v, VertexKind::Steiner);
  }
}

int tfe_recover_restore_missing(tfe_recovery_t& state, const tfe_insert_ws_t& ws) {
  if (!ws.collect) return kOk;
  TFE_TRY(push_newest_first(state.missing.triangles, ws.removed_triangles));
  return push_newest_first(state.missing.edges, ws.removed_edges);
}

}  // namespace tfe
