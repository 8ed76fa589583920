// The tags that a morphing pass gives to the crack's entities.
#pragma once

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_slots.h"

namespace tfe {

// The first tag from `from` on that no live entity of the store carries, those of the crack itself excepted.
template <typename Store>
[[nodiscard]] int tfe_seam_unused_tag(const Store& store, const tfe_intset_t& crack, int from, int& tag) {
  tfe_intset_t used;
  for (const int id : LiveIds(store)) {
    if (store.tag[id] >= from && !crack.contains(id)) TFE_TRY(used.insert(store.tag[id]));
  }
  tag = from;
  while (used.contains(tag)) ++tag;
  return kOk;
}

// Tags the entity, and takes it out of those that the next connectivity build drops.
[[nodiscard]] inline int tfe_seam_tag_edge(tfe_mesh_t& mesh, int e, int tag) {
  mesh.edges.clear(e, EdgeFlag::Generated);
  return tfe_mesh_set_edge_tag(mesh, e, tag);
}
[[nodiscard]] inline int tfe_seam_tag_triangle(tfe_mesh_t& mesh, int f, int tag) {
  mesh.triangles.clear(f, TriangleFlag::Generated);
  return tfe_mesh_set_triangle_tag(mesh, f, tag);
}

}  // namespace tfe
