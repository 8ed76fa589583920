// Which tetrahedra the face and shell operators may replace, and what the new ones inherit.
#pragma once

#include "kernel/mesh/complexes.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// Colour 0 stands for any, and without marks every tetrahedron has every colour.
inline bool has_colour(const tfe_mesh_t& mesh, int t, int colour) {
  return colour == 0 || !mesh.tetras.mark.exists() || mesh.tetras.mark[t] == colour;
}

// Whether t has the colour, is not locked and is no part of a hybrid element.
inline bool is_replaceable(const tfe_mesh_t& mesh, int t, int colour) {
  return has_colour(mesh, t, colour) && !mesh.tetras.is_required(t) && tfe_complex_of_tetra(mesh, t) == 0;
}

// The part of space that a tetrahedron fills. Only a change of the surface may move its border.
struct TetraRegion {
  int domain = 0;
  bool excluded = false;

  bool operator==(const TetraRegion&) const = default;
};

inline TetraRegion region_of(const tfe_mesh_t& mesh, int t) {
  return {mesh.tetras.domain_of(t), mesh.tetras.is_excluded(t)};
}

inline void set_region(tfe_mesh_t& mesh, int t, const TetraRegion& region) {
  mesh.tetras.domain.set_if_exists(t, region.domain);
  mesh.tetras.set(t, TetraFlag::Excluded, region.excluded);
}

// The neighbour of t across the face opposite its vertex v.
inline int neighbour_opposite(const tfe_mesh_t& mesh, int t, int v) {
  return mesh.tetras.neighbours[t][position_of(mesh.tetras.vertices[t], v)];
}

}  // namespace tfe
