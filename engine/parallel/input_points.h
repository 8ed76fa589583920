#pragma once

#include <tessiva/mesh.h>

#include "kernel/containers/list.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// Gives the host back its own coordinates, which the way into a mesh's frame and out again has rounded.
class InputPoints {
 public:
  // Copies the coordinates of the input, which may be null.
  [[nodiscard]] int read(const tessiva_mesh_t* input);

  // The position of a vertex in input units. It is exactly that of the input vertex with this index when it is a
  // surface or required vertex from the input, and has not moved from there. A mesh in input units must have been
  // restored, and is taken as it stands: by now the index may be another vertex's.
  Vec3 position(const tfe_mesh_t& mesh, int v, int index) const;

  // Stores those positions by input id, when the mesh is back in input units.
  void restore(tfe_mesh_t& mesh) const;

 private:
  Vec3 as_given(const tfe_mesh_t& mesh, int v, int index) const;

  IdList<Vec3> given_;  // the input's vertices, by index
  double tolerance_ = 0;
};

}  // namespace tfe
