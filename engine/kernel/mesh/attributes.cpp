/*
 * Stores values that may have to land in more than one place. An input id given to one simplex of
 * a complex goes to all simplices of that complex, and an anisotropic size goes to the tensor
 * array and, where it exists, the metric object. The mesh parameters decide whether a size is one
 * number or a tensor.
 */
#include "kernel/mesh/attributes.h"

#include "kernel/geometry/metric.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/surface_complexes.h"

namespace tfe {
namespace {

// An empty list changes nothing and gives kOk.
int set_each(LabelArray& labels, std::span<const int> ids, int value) {
  for (const int id : ids) TFE_TRY(labels.set(id, value));
  return kOk;
}

template <typename Store>
int set_link(Store& store, int id, int vertex) {
  // Has to come before the write, which indexes the array.
  TFE_TRY(create_array(store, store.link));
  store.link[id] = vertex;
  return kOk;
}

// Keeps the order m11, m12, m22, m13, m23, m33 and ignores further values.
Tensor to_tensor(std::span<const double> values) {
  assert(values.size() >= Tensor().size());
  return {values[0], values[1], values[2], values[3], values[4], values[5]};
}

void set_tensor(VertexStore& vertices, int v, const Tensor& tensor) {
  vertices.tensor[v] = tensor;
  if (!vertices.metric.exists()) return;
  // Setting the tensor would only mark the old axes as outdated; the reset also zeroes them.
  tfe_metric_reset(vertices.metric[v]);
  tfe_metric_set_tensor(vertices.metric[v], tensor);
}

}  // namespace

int tfe_mesh_set_element_global_id(tfe_mesh_t& mesh, int t, int id) {
  LabelArray& ids = mesh.tetras.input_id;
  // An owner of 0 means that no complex holds the simplex, so its own label alone is set.
  const int owner = tfe_complex_of_tetra(mesh, t);
  return owner == 0 ? ids.set(t, id) : set_each(ids, tfe_complex_tetras(mesh, owner), id);
}

int tfe_mesh_set_surface_element_global_id(tfe_mesh_t& mesh, int f, int id) {
  LabelArray& ids = mesh.triangles.input_id;
  const int owner = tfe_surface_complex_of_triangle(mesh, f);
  return owner == 0 ? ids.set(f, id) : set_each(ids, tfe_surface_complex_get_triangles(mesh, owner), id);
}

int tfe_mesh_set_edge_link(tfe_mesh_t& mesh, int e, int vertex) { return set_link(mesh.edges, e, vertex); }
int tfe_mesh_set_face_link(tfe_mesh_t& mesh, int f, int vertex) { return set_link(mesh.triangles, f, vertex); }

void tfe_mesh_set_vertex_size(tfe_mesh_t& mesh, int v, std::span<const double> values) {
  if (mesh.params.is_anisotropic()) {
    set_tensor(mesh.vertices, v, to_tensor(values));
  } else {
    mesh.vertices.size[v] = values[0];
  }
}

void tfe_mesh_set_vertex_size_from_input(tfe_mesh_t& mesh, int v, std::span<const double> values) {
  if (mesh.params.is_anisotropic()) {
    set_tensor(mesh.vertices, v, mesh.frame.from_input(to_tensor(values)));
  } else {
    // An isotropic size is a length and scales directly: 4 at a scale of 0.5 is stored as 2. A
    // tensor holds inverse squared sizes, so the frame converts it separately.
    mesh.vertices.size[v] = values[0] * mesh.frame.scale;
  }
}

}  // namespace tfe
