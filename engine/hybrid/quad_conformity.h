// The conformity of the quadrangles of the boundary. A side of an inserted quadrangle conforms when the tetrahedra on
// that side of its two triangles make one complex that has it as a face; elsewhere it is capped with a pyramid, but a
// quadrangle that a layer drew, with no prism or hexahedron left on it, goes back to its two triangles.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Caps every side of every inserted quadrangle that does not conform, within the colour (0 for any). Faces that stay
// unconform after every strategy, one run of the optimiser and every strategy again are reported with the warning
// "Cannot build a conformal mesh", which is no error. Nothing to do without quadrangles or when
// complex_enforce_face_conformity is off.
[[nodiscard]] int tfe_quadconf_enforce_surface_complexes(tfe_mesh_t& mesh, int colour);

[[nodiscard]] inline int tfe_quadconf_enforce(tfe_mesh_t& mesh) {
  return tfe_quadconf_enforce_surface_complexes(mesh, 0);
}

// Where a walk from the face of a tetrahedron along a direction meets the first surface triangle, as far as `length`.
// It stops at the target point when it reaches it first, and at the last face that it could cross otherwise.
struct NormalWalk {
  int tetra = 0;
  int face = kNoPosition;
  Vec3 point;  // nearest to the start point on the face where it stopped, or the target
  bool met_triangle = false;
};

[[nodiscard]] int tfe_quadconf_walk_normal(tfe_mesh_t& mesh, int tetra, int entry_face, const Vec3& start,
                                           const Vec3& direction, double length, NormalWalk& walk);

}  // namespace tfe
