#include "kernel/mesh/compaction.h"

#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/registration.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/vertex_renumbering.h"

namespace tfe {
namespace {

// A compaction pays once the deleted entities are more than `deleted`, and more than one in `share` of all.
struct Threshold {
  int deleted;
  int share;
};

constexpr Threshold kVertexThreshold{.deleted = 10000, .share = 25};
constexpr Threshold kSurfaceThreshold{.deleted = 10000, .share = 5};
constexpr Threshold kTetraThreshold{.deleted = 25000, .share = 25};
constexpr Threshold kListedTetraThreshold{.deleted = 25000, .share = 5};  // the edge lists must be rebuilt too

template <typename Store>
bool is_due(const Store& store, Compact when, const Threshold& threshold) {
  return when == Compact::Now || (store.deleted > threshold.deleted && store.deleted > store.count / threshold.share);
}

// Runs compact(map) when it is due. The map is allocated before anything changes.
template <typename Store, typename Body>
int run(const Store& store, bool due, Compaction* result, Body compact) {
  Compaction unwanted;
  Compaction& done = result != nullptr ? *result : unwanted;
  done.removed = 0;
  done.old_count = store.count;
  if (!due) return kOk;

  TFE_TRY(done.map.assign(store.count, 0));
  TFE_TRY(compact(done.map));
  done.removed = done.old_count - store.count;
  return kOk;
}

template <typename Store>
void move_down(Store& store, int from, int to) {
  [[maybe_unused]] const int status = copy_slot(store, from, store, to);
  assert(status == kOk);
}

// Numbers the entities that pass the test in their order, in a map of zeros, and counts only them. Returns the first id
// that moves or goes, past the count when none does: the entities below it keep their slots.
template <typename Store, typename Keep>
int map_in_order(Store& store, IdMap& map, Keep keep) {
  int kept = 0;
  int deleted = 0;
  int first_hole = store.count + 1;
  for (int id = 1; id <= store.count; ++id) {
    if (!keep(id)) {
      first_hole = std::min(first_hole, id);
      continue;
    }
    map[id] = ++kept;
    if (store.is_deleted(id)) ++deleted;
  }
  store.deleted = deleted;
  store.count = kept;
  return first_hole;
}

// Keeps the entities that pass the test, in their order, and enters them in a map of zeros.
template <typename Store, typename Keep>
void pack_in_order(Store& store, IdMap& map, Keep keep) {
  if (map_in_order(store, map, keep) <= map.capacity()) pack_slots(store, map);
}

template <typename Store>
void pack_live_in_order(Store& store, IdMap& map) {
  pack_in_order(store, map, [&](int id) { return !store.is_deleted(id); });
}

// Packs the tetrahedra as pack_slots does, but each array only from the first hole on: a compaction comes after some
// tens of thousands of deletions, and the tetrahedra below the first hole, often half of the mesh, stay where they are.
void pack_tetras_from(TetraStore& tetras, const IdMap& map, int first_hole) {
  if (first_hole > map.capacity()) return;
  TetraStore::for_each_array(
      [&](Presence, const auto&, auto& array) {
        if (!array.exists()) return;
        auto* const entries = &array[1] - 1;  // slot 0 takes what is dropped
        for (int id = first_hole, last = map.capacity(); id <= last; ++id) entries[map[id]] = entries[id];
      },
      tetras);
  tetras.input_id.pack(map);
}

using HashChange = void (*)(tfe_mesh_t&, int);

// Fills the lowest hole with the highest live entity until no hole is left, so that few entities move.
template <typename Store>
void pack_from_the_end(tfe_mesh_t& mesh, Store& store, IdMap& map, HashChange remove, HashChange insert) {
  int low = 1;
  int high = store.count;
  while (low <= high) {
    if (store.is_deleted(high)) {
      --high;
    } else if (!store.is_deleted(low)) {
      map[low] = low;
      ++low;
    } else {
      remove(mesh, high);
      move_down(store, high, low);
      insert(mesh, low);
      map[high--] = low++;
    }
  }
  store.count = high;
  store.deleted = 0;
}

void renumber_triangle_references(tfe_mesh_t& mesh, const IdMap& map) {
  for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
    if (!tfe_surface_complex_is_deleted(mesh, s)) tfe_surface_complex_renumber_triangles(mesh, s, map);
  }
  for (SubdomainDescription& record : mesh.descriptions.records) record.triangle = renumbered(map, record.triangle);
  mesh.tetras.face_cache_valid = false;
}

// Once the tetrahedra are packed every one is live: a single sweep renumbers the neighbours and links each vertex to
// its last tetrahedron, as rebuilding the vertex links would. A neighbour from 1 to below the first hole keeps its id.
void relink_packed_tetras(tfe_mesh_t& mesh, const IdMap& map, int first_hole) {
  TetraStore& tetras = mesh.tetras;
  const bool neighbours = tetras.neighbours.exists();
  const bool vertex_links = mesh.vertices.tetra.exists();
  if (!neighbours && !vertex_links) return;
  if (vertex_links) mesh.vertices.tetra.fill(mesh.vertices.count, 0);
  for (int t = 1; t <= tetras.count; ++t) {
    if (neighbours) {
      for (int& n : tetras.neighbours[t]) {
        if (n < 1 || n >= first_hole) n = renumbered(map, n);
      }
    }
    tfe_mesh_link_tetra_vertices(mesh, t);
  }
}

void renumber_complex_tetras(tfe_mesh_t& mesh, const IdMap& map) {
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (!tfe_complex_is_deleted(mesh, c)) tfe_complex_renumber_tetras(mesh, c, map);
  }
}

template <typename Store, typename Flag>
bool any_has(const Store& store, Flag flag) {
  for (int id = 1; id <= store.count; ++id) {
    if (store.has(id, flag)) return true;
  }
  return false;
}

// Else they would be left with a vertex id of 0.
void delete_surface_at_deleted_vertices(tfe_mesh_t& mesh) {
  const auto is_gone = [&](int v) { return v > mesh.vertices.count || mesh.vertices.is_deleted(v); };
  for (const int f : LiveIds(mesh.triangles)) {
    if (std::ranges::any_of(mesh.triangles.vertices[f], is_gone)) tfe_mesh_delete_face(mesh, f);
  }
  for (const int e : LiveIds(mesh.edges)) {
    if (std::ranges::any_of(mesh.edges.vertices[e], is_gone)) tfe_mesh_delete_edge(mesh, e);
  }
}

struct DeletedVertices {
  int all = 0;
  int cube_corners = 0;
  int on_surface = 0;
  int under_watermark = 0;
};

DeletedVertices count_deleted(const VertexStore& vertices) {
  DeletedVertices deleted;
  for (int v = 1; v <= vertices.count; ++v) {
    if (!vertices.is_deleted(v)) continue;
    ++deleted.all;
    if (vertices.kind(v) == VertexKind::CubeCorner) ++deleted.cube_corners;
    if (vertices.is_surface(v)) ++deleted.on_surface;
    if (v <= vertices.box_watermark) ++deleted.under_watermark;
  }
  return deleted;
}

int live_count(const GroupStore& store) { return store.groups.count() - store.deleted; }

void report_vertex_compaction(const tfe_mesh_t& mesh, const DeletedVertices& deleted, int complexes,
                              int surface_complexes) {
  if (deleted.cube_corners > 0) {
    tfe_mesh_log(mesh, kVerboseDetails, "  compressed %d bbox vertices (%d remaining)\n", deleted.cube_corners,
                 mesh.vertices.cube_corners);
  }
  tfe_mesh_log(mesh, kVerboseDetails, "  compressed %d vertices (%d on surface)\n", deleted.all - deleted.cube_corners,
               deleted.on_surface);
  if (complexes > 0) tfe_mesh_log(mesh, kVerboseDetails, "    compression removed %d uninserted complex\n", complexes);
  if (surface_complexes > 0) {
    tfe_mesh_log(mesh, kVerboseDetails, "    compression removed %d uninserted surface complex\n", surface_complexes);
  }
}

int compact_vertices(tfe_mesh_t& mesh, IdMap& map) {
  VertexStore& vertices = mesh.vertices;
  const DeletedVertices deleted = count_deleted(vertices);
  const int complexes = live_count(mesh.complexes);
  const int surface_complexes = live_count(mesh.surface_complexes);

  delete_surface_at_deleted_vertices(mesh);
  pack_live_in_order(vertices, map);
  vertices.cube_corners = std::max(vertices.cube_corners - deleted.cube_corners, 0);
  vertices.box_watermark = std::min(vertices.box_watermark - deleted.under_watermark, vertices.count);
  if (deleted.on_surface > 0) mesh.tetras.face_cache_valid = false;

  // Also when there was no hole: an id that was given back at the end may still be held somewhere.
  TFE_TRY(tfe_mesh_renumber_vertex_references(mesh, map));
  if (deleted.all > 0) {
    report_vertex_compaction(mesh, deleted, complexes - live_count(mesh.complexes),
                             surface_complexes - live_count(mesh.surface_complexes));
  }
  return kOk;
}

int compact_edges(tfe_mesh_t& mesh, IdMap& map) {
  const Lookups had = tfe_mesh_release_lookups(mesh, kAllLookups);
  pack_from_the_end(mesh, mesh.edges, map, tfe_edgehash_remove, tfe_edgehash_insert);
  TFE_TRY(tfe_mesh_build_lookups(mesh, had));
  tfe_mesh_log(mesh, kVerboseDetails, "  compressed %d edges\n", map.capacity() - mesh.edges.count);
  return kOk;
}

int compact_triangles(tfe_mesh_t& mesh, IdMap& map) {
  const Lookups had = tfe_mesh_release_lookups(mesh, {.edge_faces = true, .surface_grid = true});
  pack_from_the_end(mesh, mesh.triangles, map, tfe_facehash_remove, tfe_facehash_insert);
  renumber_triangle_references(mesh, map);
  TFE_TRY(tfe_mesh_build_lookups(mesh, had));
  tfe_mesh_log(mesh, kVerboseDetails, "  compressed %d triangles\n", map.capacity() - mesh.triangles.count);
  return kOk;
}

int compact_tetras(tfe_mesh_t& mesh, IdMap& map) {
  const Lookups had = tfe_mesh_release_lookups(mesh, {.edge_tetras = true});
  TetraStore& tetras = mesh.tetras;
  const int first_hole = map_in_order(tetras, map, [&](int t) { return !tetras.is_deleted(t); });
  pack_tetras_from(tetras, map, first_hole);
  relink_packed_tetras(mesh, map, first_hole);
  renumber_complex_tetras(mesh, map);
  tfe_mesh_log(mesh, kVerboseTrace, "  compressed %d tetra\n", map.capacity() - tetras.count);
  return tfe_mesh_build_lookups(mesh, had);
}

}  // namespace

int tfe_mesh_compress_vertices(tfe_mesh_t& mesh, Compact when, Compaction* result) {
  const bool due = !mesh.insertion_grid && is_due(mesh.vertices, when, kVertexThreshold);
  return run(mesh.vertices, due, result, [&](IdMap& map) { return compact_vertices(mesh, map); });
}

int tfe_mesh_compress_edges(tfe_mesh_t& mesh, Compact when, Compaction* result) {
  const bool due = mesh.edges.deleted > 0 && is_due(mesh.edges, when, kSurfaceThreshold);
  return run(mesh.edges, due, result, [&](IdMap& map) { return compact_edges(mesh, map); });
}

int tfe_mesh_compress_triangles(tfe_mesh_t& mesh, Compact when, Compaction* result) {
  const bool due = mesh.triangles.deleted > 0 && is_due(mesh.triangles, when, kSurfaceThreshold);
  return run(mesh.triangles, due, result, [&](IdMap& map) { return compact_triangles(mesh, map); });
}

int tfe_mesh_compress_tetra(tfe_mesh_t& mesh, Compact when, Compaction* result) {
  const Threshold& threshold = tfe_mesh_has_edge_tetra_lists(mesh) ? kListedTetraThreshold : kTetraThreshold;
  const bool due = is_due(mesh.tetras, when, threshold);
  return run(mesh.tetras, due, result, [&](IdMap& map) { return compact_tetras(mesh, map); });
}

int tfe_mesh_remove_generated_edges(tfe_mesh_t& mesh) {
  EdgeStore& edges = mesh.edges;
  tfe_edgehash_free(mesh);
  return run(edges, any_has(edges, EdgeFlag::Generated), nullptr, [&](IdMap& map) {
    pack_in_order(edges, map, [&](int e) { return !edges.has(e, EdgeFlag::Generated); });
    return kOk;
  });
}

int tfe_mesh_remove_generated_faces(tfe_mesh_t& mesh) {
  TriangleStore& triangles = mesh.triangles;
  tfe_facehash_free(mesh);
  return run(triangles, any_has(triangles, TriangleFlag::Generated), nullptr, [&](IdMap& map) {
    pack_in_order(triangles, map, [&](int f) { return !triangles.has(f, TriangleFlag::Generated); });
    renumber_triangle_references(mesh, map);
    return kOk;
  });
}

}  // namespace tfe
