/*
 * Creates and frees the arrays, caches and maps that hang on the entities of a mesh. Most creators
 * go through create_array, which keeps an array that exists; stamps and marks also move their
 * counter on, and the volume and quality caches are filled anew on each call. The freeing
 * functions are nested, each wider one calling the narrower and releasing more. Where mere
 * existence tells later calls that something is ready, it is put in place or kept only when
 * complete.
 */
#include "kernel/mesh/optional_arrays.h"

#include <limits>

#include "kernel/geometry/metric.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/tetra_links.h"

namespace tfe {
namespace {

// The counter stops at its highest value. If it wrapped, values that the array still holds would be drawn as fresh.
template <typename Store, typename CountedArray>
int create_and_advance(const Store& store, CountedArray& array) {
  // This has to be asked before create_array, after which a new array looks the same as one that
  // was kept. A new array holds zeros, so its counting can start over; a kept one must go on from
  // its old counter.
  if (!array.exists()) array.counter = 0;
  TFE_TRY(create_array(store, array));
  if (array.counter < std::numeric_limits<decltype(array.counter)>::max()) ++array.counter;
  return kOk;
}

int create_unset(const TetraStore& tetras, IdArray<double>& cache, double unset) {
  // Room is made for the whole capacity, but the fill goes by the present count. A tetrahedron
  // added later does not get its unset value from here.
  TFE_TRY(cache.resize(tetras.capacity));
  cache.fill(tetras.count, unset);
  return kOk;
}

}  // namespace

int tfe_mesh_alloc_vertex_stamp(tfe_mesh_t& mesh) { return create_and_advance(mesh.vertices, mesh.vertices.stamp); }
int tfe_mesh_alloc_edge_stamp(tfe_mesh_t& mesh) { return create_and_advance(mesh.edges, mesh.edges.stamp); }
int tfe_mesh_alloc_face_stamp(tfe_mesh_t& mesh) { return create_and_advance(mesh.triangles, mesh.triangles.stamp); }
int tfe_mesh_alloc_tetra_stamp(tfe_mesh_t& mesh) { return create_and_advance(mesh.tetras, mesh.tetras.stamp); }
int tfe_mesh_alloc_edge_mark(tfe_mesh_t& mesh) { return create_and_advance(mesh.edges, mesh.edges.mark); }
int tfe_mesh_alloc_face_mark(tfe_mesh_t& mesh) { return create_and_advance(mesh.triangles, mesh.triangles.mark); }
int tfe_mesh_alloc_tetra_mark(tfe_mesh_t& mesh) { return create_and_advance(mesh.tetras, mesh.tetras.mark); }
int tfe_mesh_alloc_tetra_mark2(tfe_mesh_t& mesh) { return create_and_advance(mesh.tetras, mesh.tetras.mark2); }

int tfe_mesh_alloc_surface_operator_marks(tfe_mesh_t& mesh) {
  // The first failure ends the call, and the arrays made before it stay, with their counters
  // already advanced.
  TFE_TRY(tfe_mesh_alloc_face_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_edge_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_face_mark(mesh));
  TFE_TRY(tfe_mesh_alloc_edge_mark(mesh));
  return tfe_mesh_alloc_tetra_mark2(mesh);
}

int tfe_mesh_alloc_tetra_flags(tfe_mesh_t& mesh) { return create_array(mesh.tetras, mesh.tetras.flags); }

int tfe_mesh_alloc_vertex_layer_index(tfe_mesh_t& mesh) {
  return create_array(mesh.vertices, mesh.vertices.layer_index);
}

int tfe_mesh_alloc_vertex_layer_link(tfe_mesh_t& mesh) { return create_array(mesh.vertices, mesh.vertices.layer_root); }
int tfe_mesh_alloc_vertex_records(tfe_mesh_t& mesh) { return create_array(mesh.vertices, mesh.vertices.split_record); }

int tfe_mesh_alloc_vertex_scalar_sizes(tfe_mesh_t& mesh) {
  return create_array(mesh.vertices, mesh.vertices.scalar_size);
}

int tfe_mesh_alloc_vertex_sizes(tfe_mesh_t& mesh) {
  VertexStore& vertices = mesh.vertices;
  return mesh.params.is_anisotropic() ? create_array(vertices, vertices.tensor) : create_array(vertices, vertices.size);
}

int tfe_mesh_alloc_tetra_volume_cache(tfe_mesh_t& mesh) {
  return create_unset(mesh.tetras, mesh.tetras.volume, kUnsetVolume);
}

int tfe_mesh_alloc_tetra_quality_cache(tfe_mesh_t& mesh) {
  return create_unset(mesh.tetras, mesh.tetras.quality, kUnsetQuality);
}

int tfe_mesh_alloc_tetra_face_cache(tfe_mesh_t& mesh) {
  // create_array keeps an existing array with its old entries, so lowering this flag is what makes
  // the cache forget them. It is lowered first, so it is down after a failed allocation too.
  mesh.tetras.face_cache_valid = false;
  return create_array(mesh.tetras, mesh.tetras.face_cache, TetraStore::kUnsetFaces);
}

int tfe_mesh_alloc_tetra_spheres(tfe_mesh_t& mesh) {
  TetraStore& tetras = mesh.tetras;
  TFE_TRY(create_array(tetras, tetras.sphere));
  // This runs for a kept array as well, so spheres computed before vertices moved are replaced.
  // Deleted tetrahedra are passed over.
  for (const int t : LiveIds(tetras)) tetras.sphere[t] = tfe_geom_tet_circumsphere(mesh, tetras.vertices[t]);
  return kOk;
}

int tfe_mesh_alloc_tetra_neighbours(tfe_mesh_t& mesh) {
  if (mesh.tetras.neighbours.exists()) return kOk;
  TFE_TRY(create_array(mesh.tetras, mesh.tetras.neighbours));
  const int status = tfe_mesh_build_tetra_neighbours(mesh);
  // A half-built array must go, because the test at the top would take its existence for a
  // finished build on the next call.
  if (status != kOk) mesh.tetras.neighbours.release();
  return status;
}

int tfe_mesh_alloc_vertex_metric_objects(tfe_mesh_t& mesh) {
  VertexStore& vertices = mesh.vertices;
  // While the objects exist they may be ahead of the tensors. Making them again would lose changes
  // that have not been written back.
  if (!mesh.params.is_anisotropic() || vertices.metric.exists()) return kOk;
  TFE_TRY(create_array(vertices, vertices.metric));
  for (int v = 1; v <= vertices.count; ++v) tfe_metric_set_tensor(vertices.metric[v], vertices.tensor[v]);
  return kOk;
}

void tfe_mesh_free_vertex_metric_objects(tfe_mesh_t& mesh) {
  VertexStore& vertices = mesh.vertices;
  if (!vertices.metric.exists()) return;
  // This covers each vertex up to the present count, so a vertex added since the objects were made
  // needs its own object by now, or its tensor is overwritten with whatever the slot holds.
  for (int v = 1; v <= vertices.count; ++v) vertices.tensor[v] = tfe_metric_get_tensor(vertices.metric[v]);
  vertices.metric.release();
}

int tfe_mesh_build_input_vertex_map(tfe_mesh_t& mesh) {
  if (mesh.input_vertex_map) return kOk;
  // The map is filled aside and moved in when complete. A failure halfway leaves the mesh without
  // a map, so the next call starts again.
  tfe_intmap_t map;
  for (int v = 1; v <= mesh.vertices.count; ++v) {
    // An input id of 0 means that the vertex has none. If vertices 3 and 8 both have input id 5,
    // the map ends with 5 leading to 8.
    if (const int id = mesh.vertices.input_id[v]; id != 0) TFE_TRY(map.set(id, v));
  }
  mesh.input_vertex_map = std::move(map);
  return kOk;
}

void tfe_mesh_free_domains(tfe_mesh_t& mesh) {
  mesh.domain_mode = DomainMode::None;
  mesh.tetras.domain.release();
  mesh.triangles.side_domains.release();
}

void tfe_mesh_free_hashes(tfe_mesh_t& mesh) {
  tfe_edgehash_free(mesh);
  tfe_facehash_free(mesh);
  mesh.tetras.face_cache.release();
  // tfe_mesh_register_edge reads this to decide whether an edge goes into the hash, so it has to
  // change together with the hashes.
  mesh.connectivity = Connectivity::None;
}

// The marks of edges and triangles are not released here.
void tfe_mesh_free_work_arrays(tfe_mesh_t& mesh) {
  mesh.vertices.stamp.release();
  mesh.vertices.tetra.release();
  mesh.edges.stamp.release();
  mesh.triangles.stamp.release();
  mesh.tetras.stamp.release();
  mesh.tetras.mark.release();
  mesh.tetras.mark2.release();
  mesh.tetras.face_cache.release();
}

void tfe_mesh_free_work_arrays_and_caches(tfe_mesh_t& mesh) {
  tfe_mesh_free_work_arrays(mesh);
  mesh.tetras.sphere.release();
  mesh.tetras.volume.release();
  mesh.tetras.quality.release();
}

void tfe_mesh_free_connectivity(tfe_mesh_t& mesh) {
  tfe_mesh_free_work_arrays_and_caches(mesh);
  mesh.tetras.neighbours.release();
  // The face cache is already gone by now and is released a second time here, so release() has to
  // accept an array that does not exist.
  tfe_mesh_free_hashes(mesh);
  tfe_mesh_free_edge_faces(mesh);
  tfe_mesh_free_edge_tetra(mesh);
}

}  // namespace tfe
