/*
 * Measures hybrid elements from their corner points, often before they exist in the mesh, and
 * answers two small questions about triangles and tetrahedra. The composite qualities pass
 * straight to the kernel, and the quadrangle's is built on the pyramid's by setting a trial apex
 * over it. The ratios share two helpers, one over a list of edges and one over a pair of caps, and
 * return finite values when a length or area is zero. Nothing here changes the mesh or keeps state
 * between calls.
 */
#include "hybrid/element_shape.h"

#include <algorithm>

#include "kernel/geometry/eigen.h"

namespace tfe {
namespace {

// Passed where the caller gives a null metric, because the kernels take a tensor and not a
// pointer.
constexpr Tensor kNoMetric{};

// Eigenvalues below this share of the largest carry no direction of their own.
constexpr double kSignificantEigenvalue = 0.003;

template <std::size_t N>
double largest_over_shortest(const std::array<Vec3, N>& p, std::span<const std::array<int, 2>> edges) {
  double shortest = kInfinity;
  double longest = 0;
  for (const auto& [a, b] : edges) {
    const double length = distance(p[a], p[b]);
    shortest = std::min(shortest, length);
    longest = std::max(longest, length);
  }
  return shortest > 0 ? longest / shortest : 0;
}

// The larger of the area ratio and of the length ratios of the matching sides of two caps.
double growth_ratio(double bottom_area, double top_area, std::span<const Vec3> bottom, std::span<const Vec3> top) {
  // A bottom without area leaves the ratio to the sides, and a side without length is skipped. For
  // a unit square under a top of 2 by 0.25, the areas give 0.5 but the long sides give 2, so the
  // result is 2.
  double ratio = bottom_area > 0 ? top_area / bottom_area : 0;
  for (std::size_t i = 0; i < bottom.size(); ++i) {
    const std::size_t next = (i + 1) % bottom.size();
    const double length = distance(bottom[i], bottom[next]);
    if (length != 0) ratio = std::max(ratio, distance(top[i], top[next]) / length);
  }
  return ratio;
}

Vec3 centroid(const std::array<Vec3, 3>& t) { return (t[0] + t[1] + t[2]) * 0.3333333333333333; }

}  // namespace

double tfe_geom_hexa_quality(const std::array<Vec3, 8>& p, const Tensor* metric, const QualityWeights& weights) {
  return tfe_quality_hexa_kernel(p, metric != nullptr ? *metric : kNoMetric, weights);
}

double tfe_geom_prism_quality(const std::array<Vec3, 6>& p, const Tensor* metric, const QualityWeights& weights) {
  return tfe_quality_prism_kernel(p, metric != nullptr ? *metric : kNoMetric, weights);
}

double tfe_geom_pyramid_quality(const std::array<Vec3, 5>& p, const Tensor* metric, const QualityWeights& weights) {
  return tfe_quality_pyramid_kernel(p, metric != nullptr ? *metric : kNoMetric, weights);
}

double tfe_geom_pyramid_quality_from_quad(const Quadrangle& q, const Tensor* metric, const QualityWeights& weights) {
  const double longest_squared = std::max({squared_distance(q[0], q[1]), squared_distance(q[1], q[2]),
                                           squared_distance(q[2], q[3]), squared_distance(q[3], q[0])});
  const Vec3 na = tfe_geom_triangle_normal(q[0], q[1], q[2]);
  const Vec3 nb = tfe_geom_triangle_normal(q[2], q[3], q[0]);
  const Vec3 nc = tfe_geom_triangle_normal(q[1], q[2], q[3]);
  const Vec3 nd = tfe_geom_triangle_normal(q[0], q[1], q[3]);
  // Each diagonal's two triangles must face the same way, and both diagonals are needed. For
  // (0,0), (4,0), (1,1), (0,4) the first pair agrees although the third corner is reflex; only nc,
  // turned against nd, shows it.
  const bool convex = dot(na, nb) > 0 && dot(nc, nd) > 0;

  const Vec3 mean_normal = (na + nb + nc + nd) / 4;
  // A unit square gets its apex at height 1, a square of side 2 at height 4.
  const Vec3 apex = (q[0] + q[1] + q[2] + q[3]) / 4 + longest_squared * mean_normal;
  // The corner angles are left out of these weights and multiplied in below, from the quadrangle
  // itself.
  double quality = tfe_geom_pyramid_quality({q[0], q[1], q[2], q[3], apex}, metric,
                                            {.shape = weights.shape, .planarity = weights.planarity});
  if (weights.corner_angle != 0) {
    quality *= weighted(tfe_quality_quad_angle(q[0], q[1], q[2], q[3]), weights.corner_angle);
  }
  // The absolute value matters: a plain change of sign would turn an already negative quality
  // positive for a quadrangle that is not convex.
  return convex ? quality : -std::abs(quality);
}

double tfe_geom_hexa_area_ratio(const std::array<Vec3, 8>& p) {
  const double bottom = tfe_geom_triangle_area(p[0], p[1], p[2]) + tfe_geom_triangle_area(p[3], p[1], p[2]);
  const double top = tfe_geom_triangle_area(p[4], p[5], p[6]) + tfe_geom_triangle_area(p[7], p[5], p[6]);
  return growth_ratio(bottom, top, std::span(p).first(4), std::span(p).last(4));
}

double tfe_geom_prism_area_ratio(const std::array<Vec3, 6>& p) {
  // Corner i + 3 stands over corner i, so the two spans pair the matching sides in order.
  return growth_ratio(tfe_geom_triangle_area(p[0], p[1], p[2]), tfe_geom_triangle_area(p[3], p[4], p[5]),
                      std::span(p).first(3), std::span(p).last(3));
}

double tfe_geom_prism_edge_ratio(const std::array<Vec3, 6>& p) {
  constexpr std::array<std::array<int, 2>, 9> kEdges{
      {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}}};
  return largest_over_shortest(p, kEdges);
}

double tfe_geom_quad_side_ratio(const Quadrangle& q) {
  // The diagonals do not count, so a thin rhombus still scores 1.
  constexpr std::array<std::array<int, 2>, 4> kSides{{{0, 1}, {1, 2}, {2, 3}, {3, 0}}};
  return largest_over_shortest(q, kSides);
}

double tfe_geom_normal_angle_deg(const std::array<Vec3, 3>& first, const std::array<Vec3, 3>& second) {
  constexpr double kPi = 3.14159265359;
  const Vec3 u = tfe_geom_triangle_normal(first[0], first[1], first[2]);
  const Vec3 v = tfe_geom_triangle_normal(second[0], second[1], second[2]);
  // The absolute value makes the vertex order of either triangle irrelevant: a dot product of -0.5
  // gives 60 degrees. The cap at 1 keeps rounding from sending acos out of its domain.
  return std::acos(std::min(std::abs(dot(u, v)), 1.0)) / kPi * 180.0;
}

double tfe_geom_triangle_pair_offset(const std::array<Vec3, 3>& first, const std::array<Vec3, 3>& second) {
  const Vec3 c1 = centroid(first);
  const Vec3 c2 = centroid(second);
  const Vec3 u1 = tfe_geom_triangle_normal(first[0], first[1], first[2]);
  const Vec3 u2 = tfe_geom_triangle_normal(second[0], second[1], second[2]);
  const double apart = distance(c1, c2);
  const double tips_apart = distance(c1 + u1, c2 + u2);
  // With centroids 2 apart, normals pointing at each other give 0, parallel ones 1 and opposite
  // ones pointing away 2. Coinciding centroids give the plain distance of the tips.
  return apart > 0 ? tips_apart / apart : tips_apart;
}

// For the triangle (1, 2, 3), the triple (2, 3, 1) matches at shift 2 and gives 1, while (3, 2, 1)
// matches only reversed and gives -1.
int tfe_triangle_same_orientation(const Triangle& triangle, const Triangle& triple) {
  for (int shift = 0; shift < 3; ++shift) {
    const Triangle rotated{triple[shift], triple[(shift + 1) % 3], triple[(shift + 2) % 3]};
    if (rotated == triangle) return 1;
    if (reversed(rotated) == triangle) return -1;
  }
  return 0;
}

int tfe_tet_face_index_of_triangle(const Tetra& tetra, const Triangle& triple) {
  const int off = vertex_off(tetra, triple);
  // Finding a vertex off the triple is not enough: (1, 2, 9) also leaves one in the tetrahedron
  // (1, 2, 3, 4), so all three must be held. The face then has the index of the vertex opposite
  // it.
  if (off == 0 || std::ranges::count_if(triple, [&](int v) { return holds(tetra, v); }) != 3) return kNoPosition;
  return position_of(tetra, off);
}

// Solves the least-squares system whose matrix is the sum of the normals' outer products and whose
// right side is their sum. Repeated normals therefore pull the result less than in a plain
// average.
Vec3 tfe_bl_vertex_normal(const tfe_mesh_t& mesh, std::span<const Triangle> triangles) {
  Tensor tensor{};
  Vec3 sum;
  for (const Triangle& t : triangles) {
    const auto at = [&](int corner) { return mesh.frame.to_input(mesh.point(t[corner])); };
    const Vec3 n = tfe_geom_triangle_normal(at(0), at(1), at(2));
    // The order is xx, xy, yy, xz, yz, zz.
    tensor = {tensor[0] + n.x * n.x, tensor[1] + n.x * n.y, tensor[2] + n.y * n.y,
              tensor[3] + n.x * n.z, tensor[4] + n.y * n.z, tensor[5] + n.z * n.z};
    sum += n;
  }

  const EigenSystem eigen = tfe_metric_eigen_sorted(tensor);
  const auto& l = eigen.values;
  // Normals that nearly share a line or a plane leave tiny eigenvalues, and dividing by those
  // would blow up noise. Two equal normals give the values 2, 0, 0 and rank 1; two perpendicular
  // ones give 1, 1, 0 and rank 2.
  const int rank = l[1] < kSignificantEigenvalue * l[0] ? 1 : l[2] < kSignificantEigenvalue * l[0] ? 2 : 3;
  Vec3 normal;
  for (int k = 0; k < rank; ++k) {
    // The eigenvector enters twice, so its sign cancels. Without triangles all values are zero and
    // the rank comes out as 3, so this test is what prevents a division by zero.
    if (l[k] > 0) normal += eigen.vectors[k] * (dot(eigen.vectors[k], sum) / l[k]);
  }
  return normalized(normal);
}

}  // namespace tfe
