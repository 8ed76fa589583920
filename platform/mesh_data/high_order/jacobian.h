// The validity of a curved volume element.
#pragma once

#include <span>

#include "../point.h"
#include "../shapes.h"

namespace tessiva {

// Whether the Jacobian of a quadratic element is at least `threshold` times that of the straight element, at every
// point of a lattice that includes its corners. Each offset leads from the mean of a support to its extra vertex.
bool jacobian_reaches(Kind kind, std::span<const Point> corners, std::span<const Point> offsets, double threshold);

}  // namespace tessiva
