#pragma once

#include "kernel/geometry/metric_record.h"

namespace tfe {

// The similarity from input units to the normalised coordinates that a mesh stores. Sizes scale with it, and metric
// terms with its inverse square.
struct Frame {
  Vec3 offset;
  double scale = 1.0;

  Vec3 from_input(const Vec3& p) const { return scale * p + offset; }
  Vec3 to_input(const Vec3& p) const { return (p - offset) / scale; }

  Tensor from_input(const Tensor& metric) const { return times(metric, square(scale) > 0 ? 1 / square(scale) : 0); }
  Tensor to_input(const Tensor& metric) const { return times(metric, square(scale)); }

 private:
  static Tensor times(Tensor metric, double factor) {
    for (double& term : metric) term *= factor;
    return metric;
  }
};

}  // namespace tfe
