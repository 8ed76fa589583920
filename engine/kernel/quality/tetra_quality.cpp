#include "kernel/quality/tetra_quality.h"

#include <optional>

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/mean_size.h"
#include "kernel/mesh/messages.h"
#include "kernel/quality/tetra_shape.h"

namespace tfe {
namespace {

constexpr QualityWeights kShapeAndAngles{.shape = 1, .corner_angle = 1};
constexpr QualityWeights kShapeAndDihedrals{.shape = 1, .dihedral = 1};
constexpr QualityWeights kShapeAndLengths{.metric_shape = 0.7, .edge_length = 0.3};

[[gnu::always_inline]] inline double rate(const tfe_mesh_t& mesh, const Tetra& t, const Tensor& metric, double volume,
                                          const QualityWeights& weights) {
  return tfe_quality_mixed_kernel(mesh.point(t[0]), mesh.point(t[1]), mesh.point(t[2]), mesh.point(t[3]), metric,
                                  volume, weights);
}

// The harmonic mean, or the arithmetic one when a vertex has no size.
double mean_size(const tfe_mesh_t& mesh, const Tetra& t) {
  const IdArray<double>& size = mesh.vertices.size;
  const auto [a, b, c, d] = std::array{size[t[0]], size[t[1]], size[t[2]], size[t[3]]};
  if (a > 0 && b > 0 && c > 0 && d > 0) return 1 / ((1 / a + 1 / b + 1 / c + 1 / d) / 4);
  return (a + b + c + d) / 4;
}

// The host's answer, when it is a quality. It gets copies, so that it cannot change the mesh.
std::optional<double> ask_host(const tfe_mesh_t& mesh, const Tetra& t, std::optional<Tensor> metric, double volume) {
  if (!mesh.params.tetra_quality) return std::nullopt;

  std::array p{to_array(mesh.point(t[0])), to_array(mesh.point(t[1])), to_array(mesh.point(t[2])),
               to_array(mesh.point(t[3]))};
  const double quality = mesh.params.tetra_quality(p[0].data(), p[1].data(), p[2].data(), p[3].data(),
                                                   metric ? metric->data() : nullptr, volume * (1.0 / 6));
  if (quality >= -1 && quality <= 1) return quality;

  tfe_mesh_send_formatted(mesh, -kMessageError, "The quality callback provided%s did not return a correct quality (%e)",
                          metric ? "" : " for a tetrahedron", quality);
  return std::nullopt;
}

// Whether the rounding of the points, in the frame or in input units, or of the products can account for a volume.
bool is_within_rounding(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  constexpr double kRounding = 16 * std::numeric_limits<double>::epsilon();
  const Vec3& origin = mesh.point(tetra[0]);
  const Vec3 u = mesh.point(tetra[1]) - origin;
  const Vec3 v = mesh.point(tetra[2]) - origin;
  const Vec3 w = mesh.point(tetra[3]) - origin;
  const Vec3& offset = mesh.frame.offset;
  const double largest_coordinate = mesh.outer_box.max.x + max_component(max_per_axis(offset, -offset));

  // Nearly every volume clears this coarser bound, which takes no roots.
  if (volume > 2 * kRounding * largest_coordinate * (squared_norm(u) + squared_norm(v) + squared_norm(w))) return false;
  const double areas = norm(cross(u, v)) + norm(cross(v, w)) + norm(cross(w, u));
  return volume <= kRounding * (largest_coordinate * areas + norm(u) * norm(v) * norm(w));
}

}  // namespace

// Points on common planes and lines, as where a surface is split where it crosses itself or where a triangle of the
// input has no area, make tetrahedra whose volume is rounding alone. Such a volume can pass the operators' floors, which
// are absolute, block the recovery around it, and reach the host inverted: it counts as flat.
double tfe_quality_tetra_volume(const tfe_mesh_t& mesh, const Tetra& tetra) {
  const double volume = tfe_geom_orient3d(mesh, tetra);
  return volume > 0 && is_within_rounding(mesh, tetra, volume) ? 0 : volume;
}

double tfe_quality_tetra_volume_checked(const tfe_mesh_t& mesh, const Tetra& tetra) {
  const double volume = tfe_quality_tetra_volume(mesh, tetra);
  const bool too_thin =
      mesh.params.enforce_numerical_resolution && volume > 0 &&
      !tfe_quality_tetra_check_resolution(mesh.point(tetra[0]), mesh.point(tetra[1]), mesh.point(tetra[2]),
                                          mesh.point(tetra[3]), volume, mesh.params.scaled_resolution);
  return too_thin ? 0 : volume;
}

double tfe_quality_tetra_plain(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  return tfe_quality_tetra_shape_measure(mesh.point(tetra[0]), mesh.point(tetra[1]), mesh.point(tetra[2]),
                                         mesh.point(tetra[3]), volume);
}

double tfe_quality_tetra_shape(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  return rate(mesh, tetra, {}, volume, kShapeAndAngles);
}

double tfe_quality_tetra_aniso_bl(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  return rate(mesh, tetra, {}, volume, kShapeAndDihedrals);
}

double tfe_quality_tetra_iso_metric(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  return rate(mesh, tetra, tfe_metric_tensor_isotropic(mean_size(mesh, tetra)), volume, kShapeAndLengths);
}

double tfe_quality_tetra_aniso(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  return rate(mesh, tetra, tfe_metric_average_element(mesh, tetra), volume, kShapeAndLengths);
}

double tfe_quality_tetra_iso_sized(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  return tfe_quality_tetra_shape_measure_sized(mesh.point(tetra[0]), mesh.point(tetra[1]), mesh.point(tetra[2]),
                                               mesh.point(tetra[3]), mean_size(mesh, tetra), volume);
}

double tfe_quality_tetra_user_iso(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  if (const auto quality = ask_host(mesh, tetra, std::nullopt, volume)) return *quality;
  return tfe_quality_tetra_plain(mesh, tetra, volume);
}

double tfe_quality_tetra_user_aniso(const tfe_mesh_t& mesh, const Tetra& tetra, double volume) {
  const Tensor metric = tfe_metric_average_element(mesh, tetra);
  if (const auto quality = ask_host(mesh, tetra, metric, volume)) return *quality;
  return tfe_quality_tetra_shape_measure_metric(mesh.point(tetra[0]), mesh.point(tetra[1]), mesh.point(tetra[2]),
                                                mesh.point(tetra[3]), metric, volume);
}

}  // namespace tfe
