/*
 * Copies one entity between meshes through SlotCopy, which binds the source slot and the target
 * slot and moves one array at a time. Each function first writes what belongs to the target
 * (vertices, owner, caches), then copies the plain values, then the stamps and marks, and last the
 * labels. Arrays that the target lacks are left out, so copying does not create them.
 */
#include "kernel/domains/entity_copy.h"

#include <algorithm>

#include "kernel/geometry/metric.h"

namespace tfe {
namespace {

// Copies the values of one entity, array by array. Hash chains and incidence lists belong to their mesh and stay.
template <typename Store>
struct SlotCopy {
  const Store& source;
  int from;
  Store& target;
  int to;

  template <typename Array, typename Owner>
  void value(Array Owner::*array, const typename Array::value_type& blank = {}) const {
    (target.*array).set_if_exists(to, (source.*array).value_or(from, blank));
  }

  // The target's counter must stay above every stamp or mark in its array, or a fresh one would not be fresh.
  template <typename Array, typename Owner>
  void counted(Array Owner::*array) const {
    value(array);
    Array& copies = target.*array;
    // A stamp of 12 copied into an array whose counter is 9 raises the counter to 12; a stamp of 5
    // leaves it at 9.
    if (copies.exists()) copies.counter = std::max(copies.counter, copies[to]);
  }

  // The only step that can report a failure. The other values are already in the slot by then. The
  // tag is copied only for stores that have such a member, which is decided at compile time.
  int labels() const {
    if constexpr (requires { source.tag; }) TFE_TRY(target.tag.set(to, source.tag[from]));
    return target.input_id.set(to, source.input_id[from]);
  }
};

}  // namespace

int tfe_mesh_copy_vertex(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j) {
  const SlotCopy<VertexStore> copy{source.vertices, i, target.vertices, j};
  copy.value(&VertexStore::point);
  copy.value(&VertexStore::size);
  copy.value(&VertexStore::tensor);
  copy.value(&VertexStore::scalar_size);
  copy.value(&VertexStore::tetra);
  copy.value(&VertexStore::flags);
  copy.value(&VertexStore::split_record);
  copy.value(&VertexStore::layer_index);
  copy.value(&VertexStore::layer_root);
  copy.value(&VertexStore::background_link);
  copy.value(&VertexStore::surface_distance);
  copy.value(&VertexStore::signed_surface_distance);
  copy.counted(&VertexStore::stamp);
  // When the source has no metric, one is made from the tensor in the target slot, so the tensor
  // must be copied before this.
  if (target.vertices.metric.exists()) {
    tfe_metric_t stored;
    tfe_metric_set_tensor(stored, target.vertices.tensor[j]);
    copy.value(&VertexStore::metric, stored);
  }
  return copy.labels();
}

int tfe_mesh_copy_edge(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j, const Edge& vertices) {
  const SlotCopy<EdgeStore> copy{source.edges, i, target.edges, j};
  target.edges.vertices[j] = vertices;
  copy.value(&EdgeStore::flags);
  copy.value(&EdgeStore::link);
  copy.counted(&EdgeStore::stamp);
  copy.counted(&EdgeStore::mark);
  return copy.labels();
}

int tfe_mesh_copy_face(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j, const Triangle& vertices) {
  const SlotCopy<TriangleStore> copy{source.triangles, i, target.triangles, j};
  target.triangles.vertices[j] = vertices;
  target.triangles.owner.set_if_exists(j, 0);
  copy.value(&TriangleStore::flags);
  copy.value(&TriangleStore::link);
  copy.value(&TriangleStore::reference);
  copy.counted(&TriangleStore::stamp);
  copy.counted(&TriangleStore::mark);
  return copy.labels();
}

int tfe_mesh_copy_tetra(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j, const Tetra& vertices) {
  const SlotCopy<TetraStore> copy{source.tetras, i, target.tetras, j};
  target.tetras.vertices[j] = vertices;
  target.tetras.owner.set_if_exists(j, 0);
  // The slot may hold faces cached for other vertices, so the cache starts unset.
  target.tetras.face_cache.set_if_exists(j, TetraStore::kUnsetFaces);
  copy.value(&TetraStore::flags);
  copy.value(&TetraStore::domain);
  copy.value(&TetraStore::neighbours);
  copy.value(&TetraStore::sphere);
  // Without a source value the slot gets the unset marker, since a plain zero could pass for a
  // computed volume.
  copy.value(&TetraStore::volume, kUnsetVolume);
  copy.value(&TetraStore::quality, kUnsetQuality);
  copy.counted(&TetraStore::stamp);
  copy.counted(&TetraStore::mark);
  copy.counted(&TetraStore::mark2);
  return copy.labels();
}

}  // namespace tfe
