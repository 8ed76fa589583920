// The extra vertices of a curved mesh, found by the positions of the corners around them. Vertex numbers are no use
// for this: the volume mesh was made from the corners alone and numbers them differently.
#pragma once

#include "../hash_map.h"
#include "../mesh_record.h"
#include "node_key.h"

namespace tessiva {

class SurfaceNodes {
 public:
  // Both meshes must have valid references. False when memory runs out.
  [[nodiscard]] bool build(const tessiva_mesh_t& surface, const tessiva_mesh_t& volume);

  // The vertex of the surface mesh on a support of an element of the volume mesh, or 0.
  int find(const Support& support, std::span<const int> corners) const;

 private:
  // For each vertex of the volume mesh, from 0, a number for its position; 0 away from the corners of the surface.
  Array<int> places_;
  HashMap<NodeKey, int> nodes_;  // keyed by places
};

}  // namespace tessiva
