// From a linear mesh to a quadratic one.
#pragma once

#include "../mesh_record.h"

namespace tessiva {

struct ConversionFigures {
  int added = 0;
  int curved = 0;        // nodes that the surface puts off their mean
  int straightened = 0;  // those of them that had to move back, some or all of the way
};

// Gives every element its extra vertices, curved to the surface if there is one. Both meshes must have valid
// references. False when memory or the vertex numbers run out, which leaves the mesh half converted.
[[nodiscard]] bool make_quadratic(tessiva_mesh_t& mesh, const tessiva_mesh_t* surface, double jacobian_threshold,
                                  ConversionFigures& figures);

}  // namespace tessiva
