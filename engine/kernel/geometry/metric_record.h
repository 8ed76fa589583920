#pragma once

#include <array>

#include "kernel/geometry/vec3.h"

namespace tfe {

// The upper triangle of a symmetric 3 x 3 tensor: m11, m12, m22, m13, m23, m33.
using Tensor = std::array<double, 6>;

// An anisotropic size: a tensor under which a good edge has length 1, or equally its principal directions with a size
// along each. It holds both forms and converts on demand (metric.h). With neither form current it holds no metric.
struct tfe_metric_t {
  Tensor tensor{};
  std::array<Vec3, 3> directions{};
  std::array<double, 3> sizes{};  // increasing
  bool has_tensor = false;
  bool has_axes = false;
};

}  // namespace tfe
