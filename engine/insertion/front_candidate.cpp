/*
 * Finds the point over a face from which the three edges to its corners measure about 1 in the
 * size field. It starts on the normal above the centroid and then alternates between measuring the
 * edges and moving the point. The size depends on the position, so it is looked up again after
 * each move, and the size returned belongs to the point returned.
 */
#include "insertion/front_candidate.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/vertex_size_access.h"
#include "sizing/edge_length.h"

namespace tfe {
namespace {

// sqrt(2/3): the height of a regular tetrahedron over its edge.
constexpr double kRegularHeight = 0.816496580927726;

constexpr int kIsotropicCorrections = 3;
constexpr int kAnisotropicCorrections = 4;
constexpr double kRatioTolerance = 0.02;
constexpr double kRelaxation = 0.7;

struct Corner {
  Vec3 point;
  std::span<const double> size;
};

using Corners = std::array<Corner, 3>;

// For each corner, how many times too long its edge to the candidate is.
using Ratios = std::array<double, 3>;

// One value is an isotropic size; otherwise the values form a metric tensor.
bool is_size(std::span<const double> values) {
  return values.size() == 1 ? values[0] > 0 : !tfe_metric_is_null(to_tensor(values));
}

// Isotropic corner sizes 1, 2 and 3 have mean 2 and give a height of about 1.633 times the
// gradation. In the anisotropic case, 1 / length is the distance along the unit normal that
// measures 1 in that corner's metric.
double first_height(const tfe_mesh_t& mesh, const Corners& corners, const Vec3& normal) {
  if (!mesh.params.is_anisotropic()) {
    return (corners[0].size[0] + corners[1].size[0] + corners[2].size[0]) * kRegularHeight / 3 * mesh.params.gradation;
  }
  double sum = 0;
  for (const Corner& corner : corners) {
    const double length = tfe_metric_vector_length(normal, to_tensor(corner.size));
    if (length > 0) sum += 1 / length;
  }
  return sum / 3 * mesh.params.gradation;
}

// A broken bound on the Euclidean length overrules the size field.
double length_ratio(const MeshParameters& params, double length, double squared_euclidean) {
  // A bound of length 0 is off. With a shortest length of 2, squared 4, an edge of length 1 gives
  // 0.25, so the correction pushes the point away.
  const LengthBound& longest = params.max_edge_length;
  const LengthBound& shortest = params.min_edge_length;
  if (shortest.length > 0 && squared_euclidean / shortest.squared < 1) return squared_euclidean / shortest.squared;
  if (longest.length > 0 && squared_euclidean / longest.squared > 1) return squared_euclidean / longest.squared;
  return length;
}

bool measure_edges(const tfe_mesh_t& mesh, const Corners& corners, const Vec3& point, std::span<const double> size,
                   Ratios& ratios) {
  for (std::size_t k = 0; k < corners.size(); ++k) {
    double length = 0;
    if (tfe_size_edge_length(mesh, point, size, corners[k].point, corners[k].size, length) != kOk) return false;
    ratios[k] = length_ratio(mesh.params, length, squared_distance(point, corners[k].point));
  }
  return true;
}

// Most of the way to the mean of the three positions that would each give one edge its length.
Vec3 corrected(const Corners& corners, const Vec3& point, const Ratios& ratios) {
  Vec3 sum;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    // A ratio of 2 halves the distance to that corner; a ratio of 0 leaves the point where it is,
    // which avoids a division by zero.
    const double scale = ratios[k] > 0 ? 1 / ratios[k] : 1;
    sum += corners[k].point + scale * (point - corners[k].point);
  }
  return point + kRelaxation * (sum / 3 - point);
}

}  // namespace

bool tfe_frontal_candidate_point(tfe_mesh_t& mesh, const Triangle& face, Vec3& point, tfe_point_size_t& size) {
  Corners corners;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    corners[k] = {.point = mesh.point(face[k]), .size = tfe_mesh_vertex_size_ptr(mesh, face[k])};
    if (!is_size(corners[k].size)) return false;
  }
  const Vec3 normal = tfe_geom_triangle_normal(mesh, face);
  point = (corners[0].point + corners[1].point + corners[2].point) / 3 + first_height(mesh, corners, normal) * normal;

  int hint = mesh.vertices.tetra[face[0]];
  // The loop ends only through its returns. Three corrections mean up to four size lookups and
  // three measurements. Point and size are overwritten on the way, so neither is usable after
  // false.
  for (int corrections = mesh.params.is_anisotropic() ? kAnisotropicCorrections : kIsotropicCorrections;;
       --corrections) {
    if (!is_finite(point) || tfe_size_at_point(mesh, point, size, face, hint) != kOk) return false;
    const std::span<const double> values = tfe_size_metric_to_values(mesh, size);
    if (corrections == 0) return is_size(values);

    Ratios ratios{};
    if (!measure_edges(mesh, corners, point, values, ratios)) return false;
    if (std::ranges::all_of(ratios, [](double ratio) { return std::abs(ratio - 1) <= kRatioTolerance; })) {
      return is_size(values);
    }
    point = corrected(corners, point, ratios);
  }
}

}  // namespace tfe
