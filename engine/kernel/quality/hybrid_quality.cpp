/*
 * Binds the three element kernels to fixed sets of weights, one pairing for each function. A
 * shared helper gathers the corner points, works out a mean metric if the weights call for one,
 * and runs the kernel. What a family of ratings values therefore lies in its weights alone: the
 * kernel skips a term whose weight is 0.
 */
#include "kernel/quality/hybrid_quality.h"

#include "kernel/mesh/mean_size.h"
#include "kernel/quality/hybrid_shape.h"

namespace tfe {
namespace {

// The plain sets name no metric term, so these ratings do not depend on the sizes at the vertices.
constexpr QualityWeights kPlainPyramid{.shape = 1, .corner_angle = 1, .planarity = 1};
constexpr QualityWeights kPlainPrism{.shape = 1, .corner_angle = 3, .planarity = 3};
constexpr QualityWeights kPlainHexa{.shape = 2, .corner_angle = 4, .planarity = 2};
// One set serves all three kinds, with shape and edge lengths both measured in the metric.
constexpr QualityWeights kSized{.metric_shape = 1, .edge_length = 1, .corner_angle = 1.4, .planarity = 1};
// Names no shape term: that one compares volume with edge lengths and would mark down the thin
// elements wanted here. The pyramid also goes without the edge length term that the other two
// kinds have.
constexpr QualityWeights kLayerPyramid{.dihedral = 1, .corner_angle = 1, .planarity = 1};
constexpr QualityWeights kLayer{.edge_length = 1, .dihedral = 1, .corner_angle = 1, .planarity = 1};
// In both user sets the three weights add up to 1.
constexpr QualityWeights kUserIsotropic{.shape = 0.4, .corner_angle = 0.3, .planarity = 0.3};
constexpr QualityWeights kUserAnisotropic{.metric_shape = 0.5, .edge_length = 0.2, .planarity = 0.3};

// N follows from the kernel's signature, so the point array fits the kernel. The number of ids is
// checked by the assertion alone, and the ids must come in the kernel's corner order.
template <std::size_t N>
double rate(double (*kernel)(const std::array<Vec3, N>&, const Tensor&, const QualityWeights&), const tfe_mesh_t& mesh,
            std::span<const int> vertices, const QualityWeights& weights) {
  assert(vertices.size() == N);
  std::array<Vec3, N> points;
  for (std::size_t i = 0; i < N; ++i) points[i] = mesh.point(vertices[i]);
  // The averaging over the vertices is spared when no weighted term reads the metric; a default
  // tensor then fills the argument.
  return kernel(points, weights.needs_metric() ? tfe_metric_average_element(mesh, vertices) : Tensor{}, weights);
}

}  // namespace

double tfe_quality_pyramid_plain(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_pyramid_kernel, mesh, vertices, kPlainPyramid);
}

double tfe_quality_prism_plain(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_prism_kernel, mesh, vertices, kPlainPrism);
}

double tfe_quality_hexa_plain(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_hexa_kernel, mesh, vertices, kPlainHexa);
}

double tfe_quality_pyramid_sized(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_pyramid_kernel, mesh, vertices, kSized);
}

double tfe_quality_prism_sized(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_prism_kernel, mesh, vertices, kSized);
}

double tfe_quality_hexa_sized(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_hexa_kernel, mesh, vertices, kSized);
}

// Takes its own set; the prism and the hexahedron share the other layer set.
double tfe_quality_pyramid_bl(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_pyramid_kernel, mesh, vertices, kLayerPyramid);
}

double tfe_quality_prism_bl(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_prism_kernel, mesh, vertices, kLayer);
}

double tfe_quality_hexa_bl(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_hexa_kernel, mesh, vertices, kLayer);
}

double tfe_quality_pyramid_user_iso(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_pyramid_kernel, mesh, vertices, kUserIsotropic);
}

double tfe_quality_prism_user_iso(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_prism_kernel, mesh, vertices, kUserIsotropic);
}

double tfe_quality_hexa_user_iso(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_hexa_kernel, mesh, vertices, kUserIsotropic);
}

// Unlike the isotropic user ratings, these measure shape and edge lengths in the metric, and they
// leave the corner angles out.
double tfe_quality_pyramid_user_aniso(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_pyramid_kernel, mesh, vertices, kUserAnisotropic);
}

double tfe_quality_prism_user_aniso(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_prism_kernel, mesh, vertices, kUserAnisotropic);
}

double tfe_quality_hexa_user_aniso(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return rate(tfe_quality_hexa_kernel, mesh, vertices, kUserAnisotropic);
}

}  // namespace tfe
