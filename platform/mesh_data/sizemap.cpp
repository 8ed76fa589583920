/*
 * Size maps pair a size function with its user data, and this code creates them, answers queries
 * about them and deletes them. Most maps only carry a caller's function. An in-memory map instead
 * keeps one size or metric for each mesh vertex and serves them through the same function
 * interface, with itself as user data. Setters and getters for stored values go through one check
 * of type and vertex range.
 */
#include <tessiva/sizemap.h>

#include "getter.h"
#include "mesh_record.h"
#include "owning_sizemap.h"

// Copying is disabled because two copies would both call release on the same data.
struct tessiva_sizemap_t_ {
  tessiva_sizemap_t_() = default;
  tessiva_sizemap_t_(const tessiva_sizemap_t_&) = delete;
  tessiva_sizemap_t_& operator=(const tessiva_sizemap_t_&) = delete;
  ~tessiva_sizemap_t_() {
    if (release != nullptr) release(data);
  }

  tessiva::Attachment attachment;
  int type = 0;
  tessiva_size_function_t function = nullptr;
  void* data = nullptr;
  void (*release)(void*) = nullptr;  // set when the map owns its data
  int vertex_count = 0;              // 0 unless the map is in memory
  tessiva::Array<double> values;
};

namespace tessiva {
namespace {

constexpr std::size_t kMetricTerms = 6;

bool is_vertex_type(int type) {
  return type == TESSIVA_SIZEMAP_ISO_MESH_VERTEX || type == TESSIVA_SIZEMAP_ANISO_MESH_VERTEX;
}

bool is_point_type(int type) { return type == TESSIVA_SIZEMAP_ISO_POINT || type == TESSIVA_SIZEMAP_ANISO_POINT; }

bool is_cad_type(int type) { return type == TESSIVA_SIZEMAP_CAD_FACE || type == TESSIVA_SIZEMAP_CAD_EDGE; }

// The number of doubles for each vertex: one size, or the six terms of a symmetric 3 by 3 metric.
std::size_t width_of(int type) { return type == TESSIVA_SIZEMAP_ISO_MESH_VERTEX ? 1 : kMetricTerms; }

// The gate for all access to stored values. A map that is not in memory has a vertex_count of 0,
// so every vertex number fails here and its empty array is never indexed.
bool can_access(const tessiva_sizemap_t* sizemap, int type, int vertex, const double* values) {
  return sizemap != nullptr && values != nullptr && sizemap->type == type && vertex >= 1 &&
         vertex <= sizemap->vertex_count;
}

int set_values(tessiva_sizemap_t* sizemap, int type, int vertex, const double* values) {
  if (!can_access(sizemap, type, vertex, values)) return TESSIVA_STATUS_ERROR;
  // Vertices count from 1 and their values lie end to end: vertex 3 of an anisotropic map takes
  // entries 12 to 17.
  std::copy_n(values, width_of(type), &sizemap->values[width_of(type) * (vertex - 1)]);
  return TESSIVA_STATUS_OK;
}

int get_values(const tessiva_sizemap_t* sizemap, int type, int vertex, double* values) {
  if (!can_access(sizemap, type, vertex, values)) return TESSIVA_STATUS_ERROR;
  std::copy_n(&sizemap->values[width_of(type) * (vertex - 1)], width_of(type), values);
  return TESSIVA_STATUS_OK;
}

// The size function of an in-memory map, which is its own user data.
int read_stored(int vertex, double* values, void* data) {
  // Passing the map's own type on makes the type check succeed and picks the right width for
  // either vertex type.
  const auto* sizemap = static_cast<const tessiva_sizemap_t*>(data);
  return sizemap == nullptr ? TESSIVA_STATUS_ERROR : get_values(sizemap, sizemap->type, vertex, values);
}

}  // namespace

// Checks none of its arguments, so callers validate the type and function first. With a null
// release the map leaves the data alone when it is deleted.
tessiva_sizemap_t* new_owning_sizemap(int type, tessiva_size_function_t function, void* data, void (*release)(void*)) {
  auto sizemap = create<tessiva_sizemap_t>();
  if (!sizemap) return nullptr;
  sizemap->type = type;
  sizemap->function = function;
  sizemap->data = data;
  sizemap->release = release;
  return sizemap.release();
}

}  // namespace tessiva

using namespace tessiva;

tessiva_sizemap_t* tessiva_sizemap_new(const tessiva_mesh_t* mesh, int type, tessiva_size_function_t function,
                                       void* data) {
  // The mesh is only tested for null here and is not kept in the map.
  if (mesh == nullptr || function == nullptr || !(is_vertex_type(type) || is_point_type(type))) return nullptr;
  return new_owning_sizemap(type, function, data, nullptr);
}

tessiva_sizemap_t* tessiva_sizemap_new_on_cad(const tessiva_cad_t* cad, int type, tessiva_size_function_t function,
                                              void* data) {
  if (cad == nullptr || function == nullptr || !is_cad_type(type)) return nullptr;
  return new_owning_sizemap(type, function, data, nullptr);
}

tessiva_sizemap_t* tessiva_sizemap_new_in_memory(const tessiva_mesh_t* mesh, int type) {
  if (!is_vertex_type(type)) return nullptr;
  Owned<tessiva_sizemap_t> sizemap(
      tessiva_sizemap_new(mesh, type, reinterpret_cast<tessiva_size_function_t>(read_stored), nullptr));
  // This also catches a null mesh, which tessiva_sizemap_new refuses, before the mesh is read
  // below.
  if (!sizemap) return nullptr;
  // The map can only point to itself once it exists, so it was created with null data. Its release
  // stays null, since a release that destroyed the data would destroy the map again from its own
  // destructor.
  sizemap->data = sizemap.get();
  sizemap->vertex_count = mesh->count(kVertex);
  // Sized once from the current vertex count: 10 vertices with metrics need 60 doubles. Vertices
  // added to the mesh later have no entry and are refused.
  if (!sizemap->values.resize(width_of(type) * sizemap->vertex_count)) return nullptr;

  const auto destroy_sizemap = [](void* object) { destroy(static_cast<tessiva_sizemap_t*>(object)); };
  // Comes after the other steps that can fail, and the local owner lets go only once it has
  // succeeded.
  if (!sizemap->attachment.attach(mesh->attachment.context(), sizemap.get(), destroy_sizemap)) return nullptr;
  return sizemap.release();
}

void tessiva_sizemap_delete(tessiva_sizemap_t* sizemap) { destroy(sizemap); }

int tessiva_sizemap_get_type(const tessiva_sizemap_t* sizemap, int* type) {
  return get(sizemap, &tessiva_sizemap_t::type, type);
}

int tessiva_sizemap_get_function(const tessiva_sizemap_t* sizemap, tessiva_size_function_t* function) {
  return get(sizemap, &tessiva_sizemap_t::function, function);
}

// For an in-memory map this gives the map itself, which is what its function expects as data.
int tessiva_sizemap_get_user_data(const tessiva_sizemap_t* sizemap, void** data) {
  return get(sizemap, &tessiva_sizemap_t::data, data);
}

int tessiva_sizemap_iso_mesh_vertex_set_size(tessiva_sizemap_t* sizemap, int vertex, const double* size) {
  return set_values(sizemap, TESSIVA_SIZEMAP_ISO_MESH_VERTEX, vertex, size);
}

int tessiva_sizemap_iso_mesh_vertex_get_size(const tessiva_sizemap_t* sizemap, int vertex, double* size) {
  return get_values(sizemap, TESSIVA_SIZEMAP_ISO_MESH_VERTEX, vertex, size);
}

// Reads six doubles from metric. A map of single sizes is refused, because its entries are only
// one double wide.
int tessiva_sizemap_aniso_mesh_vertex_set_metric(tessiva_sizemap_t* sizemap, int vertex, const double* metric) {
  return set_values(sizemap, TESSIVA_SIZEMAP_ANISO_MESH_VERTEX, vertex, metric);
}

int tessiva_sizemap_aniso_mesh_vertex_get_metric(const tessiva_sizemap_t* sizemap, int vertex, double* metric) {
  return get_values(sizemap, TESSIVA_SIZEMAP_ANISO_MESH_VERTEX, vertex, metric);
}
