// Boundary layers as a host asks for them: a uniform law of a few layers at a share of the model's size, on every tag
// of a closed surface, grown into the solid.
#pragma once

#include <tessiva/tessiva.h>
#include <tessiva_tfe.h>

#include <cstddef>

struct LayerRequest {
  int layers = 3;
  double share = 0.01;  // of the diagonal of the bounding box
};

struct LayerFacts {
  std::size_t tags = 0;
  double height = 0;
  int inner_side = 0;  // the side of the triangles that the sign of the enclosed volume gives as the inside
};

// Adds the request to `sizes`, a size specification for the surface. A surface whose triangles do not all turn the
// same way gets some of its layers outside. Throws std::runtime_error when the surface cannot be read back.
LayerFacts add_uniform_layers(const tessiva_mesh_t* surface, const LayerRequest& request,
                              tessiva_tfe_size_specification_t* sizes);
