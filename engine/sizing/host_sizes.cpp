/*
 * Carries questions to the host's callbacks, converting points on the way out and sizes on the way
 * back. Both size queries go through one call and receive the answer in a local, which reaches the
 * result only if the call succeeds and the value is usable.
 */
#include "sizing/host_sizes.h"

#include "kernel/geometry/metric.h"
#include "sizing/edge_length.h"

namespace tfe {
namespace {

int call_size_function(const tfe_mesh_t& mesh, const Vec3& p, double* values) {
  assert(tfe_size_has_host_function(mesh));
  const std::array<double, 3> point = to_array(mesh.frame.to_input(p));
  return mesh.params.size_function(point.data(), values);
}

// An infinite term on the diagonal is tolerated; off it, it would make every length infinite.
bool is_usable(const Tensor& metric) {
  const auto [m11, m12, m22, m13, m23, m33] = metric;
  // The sum is NaN if a diagonal term is, and also if infinities of opposite sign meet.
  return !std::isnan(m11 + m22 + m33) && is_finite(Vec3{m12, m13, m23});
}

}  // namespace

int tfe_size_ask_host(const tfe_mesh_t& mesh, const Vec3& p, double& size) {
  size = 0;
  double answer = 0;
  TFE_TRY(call_size_function(mesh, p, &answer));
  // A negative or NaN answer fails this test too and counts as no opinion. An answer of 2 at scale
  // 0.5 becomes 1.
  if (answer > 0) size = answer * mesh.frame.scale;
  return kOk;
}

int tfe_size_ask_host(const tfe_mesh_t& mesh, const Vec3& p, tfe_metric_t& metric) {
  tfe_metric_reset(metric);
  Tensor answer{};
  TFE_TRY(call_size_function(mesh, p, answer.data()));
  if (is_usable(answer)) tfe_metric_set_tensor(metric, mesh.frame.from_input(answer));
  return kOk;
}

bool tfe_size_candidate_rejected(const tfe_mesh_t& mesh, const Vec3& p, std::span<const double> values) {
  if (!mesh.vertex_filter) return false;
  const Vec3 point = mesh.frame.to_input(p);
  if (mesh.params.is_anisotropic()) {
    const Tensor metric = mesh.frame.to_input(to_tensor(values));
    return mesh.vertex_filter(point, std::span<const double>(metric));
  }
  // The filter gets a view of this local, valid only during the call.
  const double size = values[0] / mesh.frame.scale;
  return mesh.vertex_filter(point, std::span<const double>(&size, 1));
}

}  // namespace tfe
