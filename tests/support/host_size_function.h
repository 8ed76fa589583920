#pragma once

#include <algorithm>
#include <functional>
#include <utility>

#include "kernel/geometry/tensor.h"
#include "kernel/mesh/mesh.h"

namespace tfe::test {

// While it lives, it is the size function of the mesh's host. The law gives a size for a point, both in input units, or
// 0 for no opinion; an anisotropic mesh gets that size as a metric.
class HostSizeFunction {
 public:
  HostSizeFunction(tfe_mesh_t& mesh, std::function<double(const Vec3&)> law) : mesh_(mesh), law_(std::move(law)) {
    mesh.params.size_function = {&answer, this};
  }
  ~HostSizeFunction() { mesh_.params.size_function = {}; }
  HostSizeFunction(const HostSizeFunction&) = delete;
  HostSizeFunction& operator=(const HostSizeFunction&) = delete;

  int status = 0;  // what it returns
  mutable int calls = 0;

 private:
  static int answer(const double* point, double* values, void* data) {
    const auto& self = *static_cast<const HostSizeFunction*>(data);
    ++self.calls;
    const double size = self.law_(to_vec3(point));
    if (self.mesh_.params.is_anisotropic()) {
      std::ranges::copy(size > 0 ? tfe_metric_tensor_isotropic(size) : Tensor{}, values);
    } else {
      values[0] = size;
    }
    return self.status;
  }

  tfe_mesh_t& mesh_;
  std::function<double(const Vec3&)> law_;
};

}  // namespace tfe::test
