/*
 * Computes the shape measures, the resolution test and the angle terms of a tetrahedron from its
 * four points. Where a volume is needed the caller supplies it, six-fold and signed. Both shape
 * measures divide that volume by the doubled surface area times the longest edge, so they do not
 * depend on scale until a size or metric enters, and an inverted tetrahedron keeps its negative
 * sign.
 */
#include "kernel/quality/tetra_shape.h"

#include "kernel/mesh/local_numbering.h"

namespace tfe {
namespace {

// Gives 1 while the longest edge is within a factor of 2 of the size and the shortest within 1.01,
// and otherwise the worst ratio. For size 1, edges from 1 to 4 give 2 * 1 / 4 = 0.5, and edges
// from 0.5 to 1 give 1.01 * 0.5 = 0.505.
double size_factor(double shortest, double longest, double size) {
  constexpr double kLongestSlack = 2;
  constexpr double kShortestSlack = 1.01;
  if (size <= 0) return 1;

  double factor = std::min({1.0, kLongestSlack * longest / size, kShortestSlack * shortest / size});
  // The guards only avoid a division by zero; an edge of length 0 has already brought the factor
  // to 0 above.
  if (longest > 0) factor = std::min(factor, kLongestSlack * size / longest);
  if (shortest > 0) factor = std::min(factor, kShortestSlack * size / shortest);
  return std::max(0.0, factor);
}

// Between the lines (a, b) and (c, d); 0 when they are parallel.
double squared_gap(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const Vec3 normal = cross(b - a, d - c);
  const double squared = squared_norm(normal);
  return squared <= 0 ? 0 : square(dot(c - a, normal)) / squared;
}

// Compares the gaps between the three pairs of opposite edges, then the four heights, with the
// thickness. Equality counts as too thin.
bool is_thicker_than(const std::array<Vec3, 4>& p, double thickness) {
  const double narrowest = std::min(
      {squared_gap(p[0], p[1], p[2], p[3]), squared_gap(p[1], p[2], p[0], p[3]), squared_gap(p[2], p[0], p[1], p[3])});
  if (narrowest <= square(thickness)) return false;

  for (int corner = 0; corner < 4; ++corner) {
    // The height of a corner is its offset from the opposite face along that face's unit normal;
    // the absolute value makes the orientation irrelevant.
    const auto [i, j, k] = kInwardFaces[corner];
    if (std::abs(dot(p[corner] - p[i], tfe_geom_triangle_normal(p[i], p[j], p[k]))) <= thickness) return false;
  }
  return true;
}

}  // namespace

double tfe_quality_tetra_shape_measure_metric(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                                              const Tensor& metric, double volume) {
  double longest = 0;
  for (const Vec3& edge : edge_vectors(a, b, c, d)) longest = std::max(longest, squared_metric_length(metric, edge));

  const auto area = [&](const Vec3& p, const Vec3& q, const Vec3& r) {
    return positive_root(tfe_geom_triangle_sq_double_area_metric(p, q, r, metric));
  };
  const double extent = (area(b, d, c) + area(a, c, d) + area(a, d, b) + area(a, b, c)) * std::sqrt(longest);
  if (extent == 0) return 0;
  // The root of the determinant carries the volume into the metric: diag(4, 1, 1) doubles lengths
  // along x, and its root 2 doubles the volume.
  return clamp_quality(kRegularAspectRatio * (positive_root(tensor_determinant(metric)) * volume) / extent);
}

double tfe_quality_tetra_shape_measure_sized(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, double size,
                                             double volume) {
  double shortest = kInfinity;
  for (const Vec3& edge : edge_vectors(a, b, c, d)) shortest = std::min(shortest, squared_norm(edge));
  const double longest = longest_edge_length(a, b, c, d);

  const double extent = doubled_surface_area(a, b, c, d) * longest;
  if (extent == 0) return 0;
  return clamp_quality(size_factor(std::sqrt(shortest), longest, size) * kRegularAspectRatio * volume / extent);
}

bool tfe_quality_tetra_check_resolution(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, double volume,
                                        double resolution) {
  constexpr double kJustBelow = 0.999999;
  constexpr double kJustAbove = 1.000001;
  const double low = kJustBelow * resolution;
  const double high = kJustAbove * resolution;
  // If all edges and heights exceed r, the six-fold volume exceeds r cubed, so a smaller volume
  // settles the answer at once. The slightly reduced bound keeps rounding from rejecting a
  // borderline case here.
  if (low * low * low > volume) return false;

  double longest = 0;
  for (const Vec3& edge : edge_vectors(a, b, c, d)) {
    const double squared = squared_norm(edge);
    if (squared <= square(high)) return false;
    longest = std::max(longest, squared);
  }

  // No height or gap is below the volume over the square of the longest edge, which settles nearly every case.
  return volume > longest * high || is_thicker_than({a, b, c, d}, high);
}

// The four faces are wound consistently, so the largest of the six dot products belongs to the
// widest dihedral angle. A product of 0.5 means 120 degrees and gives 1; one of cos 15 degrees
// means 165 degrees and gives 15 / 30 = 0.5.
double tetra_dihedral_term(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  const Vec3 abc = tfe_geom_triangle_normal(a, b, c);
  const Vec3 adb = tfe_geom_triangle_normal(a, d, b);
  const Vec3 bdc = tfe_geom_triangle_normal(b, d, c);
  const Vec3 acd = tfe_geom_triangle_normal(a, c, d);
  return dihedral_term(
      std::max({dot(abc, adb), dot(abc, bdc), dot(abc, acd), dot(adb, bdc), dot(adb, acd), dot(bdc, acd)}));
}

// Face scores of 1, 1, 0.5 and 0.5 have the mean 0.75 and give 0.1 * 0.75 + 0.9 * 0.5 = 0.525.
double tetra_corner_angle_term(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  FaceScores scores;
  scores.add(triangle_angle_score(a, b, c));
  scores.add(triangle_angle_score(d, b, a));
  scores.add(triangle_angle_score(d, c, b));
  scores.add(triangle_angle_score(d, a, c));
  return scores.term();
}

}  // namespace tfe
