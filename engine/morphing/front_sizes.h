// The size field around a moved crack front: the local target size near the front, graded linearly to the global
// target size of the far field across a transition band, and the far field left as it was.
#pragma once

#include "kernel/constraints/morphing_specification.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// With a the average front length, the vertices within (local layers) x a of a front vertex get the local target size,
// those within (local + transition layers) x a a blend towards the global one, by their distance to the nearest front
// vertex. Fixes the two target sizes in the specification when they are unset. The front vertices are those of the
// crack-front tagged edges; the distances are measured only among vertices reached from the front through tetrahedra
// with a near corner. Also makes the specification's list of triangles to optimise every live triangle. Needs isotropic
// sizes, the vertex and tetrahedron stamps, the neighbours and the vertices' tetrahedra. kFailure for fewer than one
// front edge or two front vertices.
[[nodiscard]] int tfe_morph_volume(tfe_mesh_t& mesh, MorphingSpecification& specification, int front_edges,
                                   double average_front_length);

}  // namespace tfe
