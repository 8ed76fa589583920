/*
 * Closes the surface when some of its vertices could not be inserted, by merging each into a
 * nearby vertex of the tetrahedra. A first pass only fills a map from each vertex to its partner
 * and moves partners where needed. If every free vertex found one, the map is applied to the
 * edges, triangles and complexes, the merged vertices are deleted, and entities that now coincide
 * are reduced to one. Tags are passed on before their owner is deleted, and compaction comes last
 * because it renumbers what the map refers to.
 */
#include "insertion/close_entities.h"

#include "insertion/insertion_options.h"
#include "insertion/uninserted_vertices.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/ball.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/search/nearest_vertex.h"
#include "kernel/search/point_grid.h"
#include "operators/vertex_move.h"

namespace tfe {
namespace {

constexpr tfe_op_opts_t tfe_merge_move_opts{.min_volume = kLeastInsertionVolume};

constexpr int kGridCells = 8000;
constexpr int kGridSplitThreshold = 71;

// State of the search for partners. Afterwards only the map is used.
struct Merge {
  tfe_mesh_t& mesh;
  IdMap partner{};                // the vertex that each vertex becomes
  Owned<tfe_pointgrid_t> grid{};  // the vertices of the tetrahedra
  tfe_ball_t ball{};
};

// Starting from the identity lets the map be applied to any vertex without a test, and partner[v]
// == v then means that v was not merged.
int make_identity(IdMap& map, int count) {
  TFE_TRY(map.resize(count));
  for (int id = 1; id <= count; ++id) map[id] = id;
  return kOk;
}

// Unlike the kernel's deletions, this leaves the hashes and the surface complexes alone.
template <typename Store, typename Flag>
void flag_deleted(Store& store, int id, Flag deleted) {
  store.set(id, deleted);
  release_slot(store, id);
}

int build_grid(Merge& merge) {
  const tfe_mesh_t& mesh = merge.mesh;
  merge.grid = tfe_pointgrid_new(mesh, mesh.input_box,
                                 {.root_cells = kGridCells,
                                  .expected_items = mesh.vertices.count + 1,
                                  .split_threshold = kGridSplitThreshold,
                                  .split_test = SplitTest::Boxes});
  if (!merge.grid) return kNoMemory;
  for (const int v : LiveIds(mesh.vertices)) {
    // Corners of the cube are kept out so that they cannot hide a usable vertex, and free vertices
    // because they are what needs a partner.
    if (v > mesh.vertices.cube_corners && mesh.vertices.tetra[v] != 0) TFE_TRY(merge.grid->insert(v));
  }
  return kOk;
}

int find_nearest(Merge& merge, const Vec3& p, NearestVertex& nearest) {
  // The search radius is the diagonal of the input box, given squared.
  const BoxGrid::Nearest in_grid = merge.grid->nearest_point(p, squared_norm(merge.mesh.input_box.extent()));
  nearest = {.vertex = in_grid.item, .squared_distance = in_grid.squared_distance};
  // When the grid has nothing within that radius, an exhaustive search decides. It may end at a
  // corner of the cube, which merge_vertex turns down.
  return nearest.vertex != 0 ? kOk : tfe_locate_nearest_vertex(merge.mesh, p, 0, /*exhaustive=*/true, nearest);
}

// Moves w onto the target through its ball, and leaves `moved` false when w is itself required,
// has no ball or cannot be moved there.
int pull_onto(Merge& merge, int w, const Vec3& target, bool& moved) {
  tfe_mesh_t& mesh = merge.mesh;
  moved = false;
  if (mesh.vertices.is_required(w)) return kOk;
  merge.ball.reset();
  merge.ball.centre = w;
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball(mesh, merge.ball, collected));
  if (!collected) return kOk;
  TFE_TRY(tfe_op_move_vertex_to(mesh, merge.ball, target, tfe_merge_move_opts, moved));
  // The grid is told of w again at its new place, so that the searches for the next vertices find
  // it there.
  return moved ? merge.grid->insert(w) : kOk;
}

// A vertex that is not required simply gives way to its partner, wherever that lies. A required
// one must keep its position, so the partner has to come to it.
int merge_vertex(Merge& merge, int v, int nearest, bool& merged) {
  tfe_mesh_t& mesh = merge.mesh;
  const bool required = mesh.vertices.is_required(v);
  merged = nearest > mesh.vertices.cube_corners;  // a corner of the cube must go on marking the exterior
  if (merged && required) TFE_TRY(pull_onto(merge, nearest, mesh.point(v), merged));
  if (!merged) return kOk;

  // Written only once the merge is certain; a vertex that failed keeps itself as partner.
  merge.partner[v] = nearest;
  if (!mesh.vertices.is_surface(nearest)) {
    // The partner takes over the place of v in edges and triangles, so it must count as a surface
    // vertex.
    mesh.vertices.set_kind(nearest, VertexKind::Surface);
    tfe_mesh_log(mesh, kVerboseDetails, " WARNING : Should not happen (but safely handled) #%d\n", required ? 2 : 1);
  }
  return kOk;
}

// Partners belong to tetrahedra and only free vertices receive one, so the map has no chains and a
// single lookup gives the final vertex.
int find_partners(Merge& merge, int& failures) {
  tfe_mesh_t& mesh = merge.mesh;
  TFE_TRY(make_identity(merge.partner, mesh.vertices.count));
  TFE_TRY(build_grid(merge));

  int successes = 0;
  double farthest_squared = 0;
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    if (!tfe_vertex_is_free(mesh, v) || !mesh.vertices.is_surface(v)) continue;
    NearestVertex nearest;
    TFE_TRY(find_nearest(merge, mesh.point(v), nearest));
    farthest_squared = std::max(farthest_squared, nearest.squared_distance);
    bool merged = false;
    TFE_TRY(merge_vertex(merge, v, nearest.vertex, merged));
    // A failure does not end the loop; the caller decides from the total.
    ++(merged ? successes : failures);
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, successes + failures));
  }
  tfe_mesh_log(mesh, kVerboseStages, "Merged %d vertices with max distance = %e\n", successes,
               successes > 0 ? std::sqrt(farthest_squared) / mesh.frame.scale : 0.0);
  return kOk;
}

int collapse_edges(tfe_mesh_t& mesh, const IdMap& partner, int& collapsed) {
  for (const int e : LiveIds(mesh.edges)) {
    Edge& ends = mesh.edges.vertices[e];
    // If 7 merges into 3, edge (7, 5) becomes (3, 5) and stays, while (7, 3) becomes (3, 3) and is
    // deleted.
    for (int& v : ends) v = partner[v];
    if (ends[0] != ends[1]) continue;
    // The edge has shrunk to a point, so its tag can live on only in that vertex.
    TFE_TRY(tfe_mesh_merge_edge_tag_into_vertex(mesh, ends[0], e));
    flag_deleted(mesh.edges, e, EdgeFlag::Deleted);
    ++collapsed;
  }
  return kOk;
}

int collapse_triangles(tfe_mesh_t& mesh, const IdMap& partner, int& collapsed) {
  for (const int f : LiveIds(mesh.triangles)) {
    Triangle& corners = mesh.triangles.vertices[f];
    for (int& v : corners) v = partner[v];
    // Two equal corners are enough to leave a triangle without area: with 7 merged into 3, (7, 3,
    // 5) becomes (3, 3, 5).
    if (corners[0] != corners[1] && corners[1] != corners[2] && corners[2] != corners[0]) continue;
    TFE_TRY(tfe_mesh_merge_face_tag_into_vertex(mesh, corners[0], f));
    flag_deleted(mesh.triangles, f, TriangleFlag::Deleted);
    ++collapsed;
  }
  return kOk;
}

// Returns the number deleted.
int collapse_surface_complexes(tfe_mesh_t& mesh, const IdMap& partner) {
  int collapsed = 0;
  for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
    if (tfe_surface_complex_is_deleted(mesh, s)) continue;
    // Renumbering comes first, as it is what can make the complex degenerate.
    tfe_surface_complex_renumber_vertices(mesh, s, partner);
    if (!tfe_surface_complex_is_degenerate(mesh, s)) continue;
    tfe_surface_complex_delete(mesh, s);
    ++collapsed;
  }
  return collapsed;
}

int collapse(tfe_mesh_t& mesh, const IdMap& partner) {
  int edges = 0;
  int triangles = 0;
  TFE_TRY(collapse_edges(mesh, partner, edges));
  TFE_TRY(collapse_triangles(mesh, partner, triangles));
  const int complexes = collapse_surface_complexes(mesh, partner);
  // Vertices go last, when no edge, triangle or complex refers to them any more.
  for (const int v : LiveIds(mesh.vertices)) {
    if (partner[v] == v) continue;
    TFE_TRY(tfe_mesh_merge_vertex_tags(mesh, partner[v], v));
    tfe_mesh_delete_vertex(mesh, v);
  }
  tfe_mesh_log(mesh, kVerboseStages, "Collasped %d edges,  %d triangles and %d surface complex\n", edges, triangles,
               complexes);
  return kOk;
}

// Of the entities on the same vertices, the one that the hash finds stays.
int merge_duplicates(tfe_mesh_t& mesh) {
  // The hashes were freed before the merge, so they are built here from the new vertex numbers.
  TFE_TRY(tfe_mesh_ensure_surface_connectivity(mesh));
  int edges = 0;
  for (const int e : LiveIds(mesh.edges)) {
    // After a merge of 7 into 3, the former (7, 5) and an existing (3, 5) share one key. Both
    // lookups give the same edge, which stays and collects the tags.
    const int kept = tfe_mesh_find_surface_edge(mesh, mesh.edges.vertices[e]);
    if (kept == 0 || kept == e) continue;
    TFE_TRY(tfe_mesh_merge_edge_pair_tags(mesh, kept, e));
    flag_deleted(mesh.edges, e, EdgeFlag::Deleted);
    ++edges;
  }

  // Complexes refer to triangles by number, so they have to be led from each dropped triangle to
  // the one kept.
  IdMap replacement;
  TFE_TRY(make_identity(replacement, mesh.triangles.count));
  int triangles = 0;
  for (const int f : LiveIds(mesh.triangles)) {
    const int kept = tfe_mesh_find_surface_triangle(mesh, mesh.triangles.vertices[f]);
    if (kept == 0 || kept == f) continue;
    replacement[f] = kept;
    TFE_TRY(tfe_mesh_merge_face_tags(mesh, kept, f));
    flag_deleted(mesh.triangles, f, TriangleFlag::Deleted);
    ++triangles;
  }
  for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
    if (!tfe_surface_complex_is_deleted(mesh, s)) tfe_surface_complex_renumber_triangles(mesh, s, replacement);
  }

  // The hashes still describe the deleted duplicates and the numbering before compaction.
  tfe_mesh_free_hashes(mesh);
  tfe_mesh_log(mesh, kVerboseStages, "Merged %d edges and %d triangles\n", edges, triangles);
  return kOk;
}

// Reports the free vertices one by one after the general message, then returns kFailure even if
// the report itself went well.
int report_failure(tfe_mesh_t& mesh) {
  tfe_mesh_send_message(mesh, -kMessageSurfaceIncomplete, "");
  int warnings = 0;
  int errors = 0;
  TFE_TRY(tfe_report_uninserted_vertices(mesh, warnings, errors));
  return kFailure;
}

}  // namespace

int tfe_merge_close_entities(tfe_mesh_t& mesh) {
  mesh.tetras.sphere.release();
  mesh.tetras.quality.release();
  // These tables follow the present vertex numbers, which the merge is about to replace.
  tfe_mesh_free_hashes(mesh);
  tfe_mesh_free_edge_faces(mesh);
  tfe_mesh_free_vertex_edges(mesh);

  Merge merge{mesh};
  int failures = 0;
  TFE_TRY(find_partners(merge, failures));
  // The last point at which the surface entities are still untouched, hence the check before
  // collapsing.
  if (failures > 0) return report_failure(mesh);

  TFE_TRY(collapse(mesh, merge.partner));
  TFE_TRY(merge_duplicates(mesh));
  TFE_TRY(tfe_mesh_compress_vertices_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  return tfe_mesh_compress_triangles_all(mesh);
}

}  // namespace tfe
