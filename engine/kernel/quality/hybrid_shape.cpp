/*
 * Rates pyramids, prisms and hexahedra by one routine, driven by a record for each kind that lists
 * its edges, faces and splits into tetrahedra. The edges give sums of lengths and the splits give
 * the smallest volume; then each term with a weight multiplies a quality that starts at 1. The
 * sign tells an inverted element from a valid one. Tables and dihedral functions rest on the same
 * corner order and must change together.
 */
#include "kernel/quality/hybrid_shape.h"

#include <span>

#include "kernel/geometry/exact_orientation.h"

namespace tfe {
namespace {

using Points = std::span<const Vec3>;

// The row length comes first: CornerTable<4, 10> is ten rows of four corners.
template <std::size_t Corners, std::size_t Count>
using CornerTable = std::array<std::array<int, Corners>, Count>;

// All that sets one kind of element apart.
struct ElementShape {
  std::span<const std::array<int, 2>> edges;
  std::span<const std::array<int, 4>> tetras;  // of its splits; the smallest stands for the element's volume
  std::span<const std::array<int, 4>> quadrangles;
  std::span<const std::array<int, 3>> triangles;
  double volume_scale;  // makes the shape term of the ideal element 1
  double (*largest_dihedral_cosine)(Points p);
};

// Corners 0 to 3 go round the base and 4 is the apex.
constexpr CornerTable<2, 8> kPyramidEdges{{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 4}, {2, 4}, {3, 4}}};
// The first two rows split the base along 1-3, the last two along 0-2, so a warped base is tested
// both ways.
constexpr CornerTable<4, 4> kPyramidTetras{{{0, 1, 3, 4}, {1, 2, 3, 4}, {3, 0, 2, 4}, {0, 1, 2, 4}}};
constexpr CornerTable<4, 1> kPyramidQuadrangles{{{0, 1, 2, 3}}};
constexpr CornerTable<3, 4> kPyramidTriangles{{{4, 1, 0}, {4, 2, 1}, {4, 3, 2}, {4, 0, 3}}};

// Corners 3, 4 and 5 lie opposite 0, 1 and 2.
constexpr CornerTable<2, 9> kPrismEdges{{{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}}};
// Covers the six ways to split a prism into three tetrahedra by the diagonals of its quadrangles,
// with shared tetrahedra listed once. Rows 1 to 3 make one split, rows 4 to 6 another; rows 4, 7
// and 8 make a third.
constexpr CornerTable<4, 12> kPrismTetras{{{0, 1, 2, 3},
                                           {4, 2, 3, 5},
                                           {3, 1, 2, 4},
                                           {0, 1, 2, 5},
                                           {0, 1, 5, 4},
                                           {0, 4, 5, 3},
                                           {3, 1, 5, 4},
                                           {5, 0, 1, 3},
                                           {2, 0, 1, 4},
                                           {2, 0, 4, 3},
                                           {4, 2, 0, 5},
                                           {1, 2, 3, 5}}};
constexpr CornerTable<4, 3> kPrismQuadrangles{{{0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}}};
constexpr CornerTable<3, 2> kPrismTriangles{{{0, 1, 2}, {5, 4, 3}}};

// Corner i + 4 lies opposite corner i.
constexpr CornerTable<2, 12> kHexaEdges{
    {{3, 2}, {0, 1}, {4, 5}, {7, 6}, {3, 7}, {2, 6}, {1, 5}, {0, 4}, {3, 0}, {7, 4}, {6, 5}, {2, 1}}};
// Two splits into five: rows 1 to 5 cut four corners off the middle tetrahedron 4 1 3 6, rows 6 to
// 10 off 0 5 2 7. In a cube of edge 1 the cut corners have volume 1/6 and the middle 1/3, so 1/6
// is the smallest.
constexpr CornerTable<4, 10> kHexaTetras{{{0, 1, 3, 4},
                                          {1, 2, 3, 6},
                                          {4, 3, 7, 6},
                                          {4, 5, 1, 6},
                                          {4, 1, 3, 6},
                                          {4, 5, 0, 7},
                                          {7, 5, 2, 6},
                                          {0, 2, 3, 7},
                                          {0, 1, 2, 5},
                                          {0, 5, 2, 7}}};
constexpr CornerTable<4, 6> kHexaQuadrangles{
    {{0, 1, 2, 3}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}, {4, 5, 6, 7}}};

// Only the edges at the apex count.
double pyramid_dihedral_cosine(Points p) {
  // The four faces are wound alike, so the product of two normals nears 1 as the faces open out
  // into one plane: the largest marks the widest angle. With all edges equal it is 1/3.
  const Vec3 front = tfe_geom_triangle_normal(p[0], p[1], p[4]);
  const Vec3 right = tfe_geom_triangle_normal(p[4], p[1], p[2]);
  const Vec3 back = tfe_geom_triangle_normal(p[4], p[2], p[3]);
  const Vec3 left = tfe_geom_triangle_normal(p[4], p[3], p[0]);
  return std::max({dot(front, right), dot(back, right), dot(left, back), dot(left, front)});
}

// Over the edges where a ring of sides meets the two ends, and where each side meets the next.
double ring_dihedral_cosine(const Vec3& bottom, const Vec3& top, Points sides) {
  double largest = -1;
  for (std::size_t i = 0; i < sides.size(); ++i) {
    // Wraps round, because the last side meets the first: of three sides, side 2 is paired with
    // side 0.
    const Vec3& next = sides[(i + 1) % sides.size()];
    largest = std::max({largest, dot(sides[i], bottom), dot(sides[i], top), dot(sides[i], next)});
  }
  return largest;
}

double prism_dihedral_cosine(Points p) {
  // Sides and ends are wound alike here, so the wide angles count at all edges. A right prism on
  // an equilateral triangle has 0 at its ends and -0.5 between its sides, which gives 0.
  const std::array sides{tfe_quality_quad_mean_normal(p[4], p[1], p[0], p[3]),
                         tfe_quality_quad_mean_normal(p[3], p[0], p[2], p[5]),
                         tfe_quality_quad_mean_normal(p[5], p[2], p[1], p[4])};
  return ring_dihedral_cosine(tfe_geom_triangle_normal(p[0], p[1], p[2]), tfe_geom_triangle_normal(p[4], p[3], p[5]),
                              sides);
}

// The sides are wound against the ends, so at the edges between them it is the sharp angles that count.
double hexa_dihedral_cosine(Points p) {
  const std::array sides{
      tfe_quality_quad_mean_normal(p[0], p[1], p[5], p[4]), tfe_quality_quad_mean_normal(p[0], p[4], p[7], p[3]),
      tfe_quality_quad_mean_normal(p[3], p[7], p[6], p[2]), tfe_quality_quad_mean_normal(p[2], p[6], p[5], p[1])};
  return ring_dihedral_cosine(tfe_quality_quad_mean_normal(p[0], p[1], p[2], p[3]),
                              tfe_quality_quad_mean_normal(p[7], p[6], p[5], p[4]), sides);
}

constexpr ElementShape kPyramid{.edges = kPyramidEdges,
                                .tetras = kPyramidTetras,
                                .quadrangles = kPyramidQuadrangles,
                                .triangles = kPyramidTriangles,
                                .volume_scale = 187.35294757360376,
                                .largest_dihedral_cosine = pyramid_dihedral_cosine};

// With edges of length 1 the smallest tetrahedron is a third of the prism, sqrt(3) / 12, and the
// squared lengths add up to 9. The shape term is then 108 sqrt(3) * sqrt(3) / 12 = 27 over 9 * 3 =
// 27, which is 1.
constexpr ElementShape kPrism{.edges = kPrismEdges,
                              .tetras = kPrismTetras,
                              .quadrangles = kPrismQuadrangles,
                              .triangles = kPrismTriangles,
                              .volume_scale = 187.06148721743872,  // 108 sqrt(3)
                              .largest_dihedral_cosine = prism_dihedral_cosine};

// A cube of edge 1 has a smallest tetrahedron of 1/6 and squared lengths adding up to 12: 144
// sqrt(3) / 6 over 12 sqrt(12) is 1.
constexpr ElementShape kHexa{.edges = kHexaEdges,
                             .tetras = kHexaTetras,
                             .quadrangles = kHexaQuadrangles,
                             .triangles = {},
                             .volume_scale = 249.41531628991834,  // 144 sqrt(3)
                             .largest_dihedral_cosine = hexa_dihedral_cosine};

// Whether the element is valid rests on these signs, so a rounded determinant that calls a flat or inverted
// tetrahedron positive is overruled by the exact one.
double smallest_volume(const ElementShape& shape, Points p) {
  double smallest = kInfinity;
  for (const auto& [a, b, c, d] : shape.tetras) {
    double volume = tfe_geom_orient3d(p[a], p[b], p[c], p[d]);
    // The exact test runs only on a positive rounded value. One that rounds to 0 or below is kept
    // as it is, so doubt counts against the element.
    if (volume > 0 && tfe_geom_exact_orientation_sign(p[a], p[b], p[c], p[d]) <= 0) volume = 0;
    smallest = std::min(smallest, volume);
  }
  // The determinant is six times the volume of the tetrahedron.
  return smallest * (1.0 / 6);
}

// The term of an inverted element is not weighted.
double shape_term(double scaled_volume, double squared_lengths, double weight) {
  // The sum of squares to the power 1.5 grows like a volume, so the term does not change with the
  // size of the element.
  const double cubed = squared_lengths * positive_root(squared_lengths);
  // Keeps an element whose corners all coincide from dividing by 0.
  if (cubed <= 0) return 0;
  const double term = scaled_volume / cubed;
  return term > 0 ? weighted(term, weight) : term;
}

double corner_angle_term(const ElementShape& shape, Points p) {
  FaceScores scores;
  for (const auto& [a, b, c, d] : shape.quadrangles) scores.add(tfe_quality_quad_angle(p[a], p[b], p[c], p[d]));
  for (const auto& [a, b, c] : shape.triangles) scores.add(triangle_angle_score(p[a], p[b], p[c]));
  return scores.term();
}

// A quadrangle scores by the worse of its two splits into triangles.
double planarity_term(const ElementShape& shape, Points p) {
  const auto normal = [&](int a, int b, int c) { return tfe_geom_triangle_normal(p[a], p[b], p[c]); };
  FaceScores scores;
  for (const auto& [a, b, c, d] : shape.quadrangles) {
    // Maps a cosine from -1 to 1 onto a score from 0 to 1. A flat quadrangle scores 1; one folded
    // by a right angle along a diagonal has a product of 0 there, so it scores at most 0.5.
    scores.add((1 + std::min(dot(normal(a, b, c), normal(a, c, d)), dot(normal(a, b, d), normal(b, c, d)))) / 2);
  }
  return scores.term();
}

double rate(const ElementShape& shape, Points p, const Tensor& metric, const QualityWeights& weights) {
  EdgeSums sums;
  for (const auto& [from, to] : shape.edges) sums.add(p[to] - p[from], metric, weights);
  const double volume = smallest_volume(shape, p);

  double quality = 1;
  if (weights.metric_shape != 0) {
    // The root of the determinant takes the volume into the metric, to match the metric lengths.
    // For a uniform size of 2 the metric has 1/4 on its diagonal and determinant 1/64: lengths
    // halve and volumes shrink by 8.
    const double scaled_volume = positive_root(tensor_determinant(metric)) * shape.volume_scale * volume;
    quality *= shape_term(scaled_volume, sums.squared_metric, weights.metric_shape);
  }
  if (weights.shape != 0) quality *= shape_term(volume * shape.volume_scale, sums.squared, weights.shape);
  if (weights.edge_length != 0) {
    // The misfit is averaged over the edges, so that kinds with 8, 9 and 12 edges compare.
    quality *= weighted(1 - sums.misfit / static_cast<double>(shape.edges.size()), weights.edge_length);
  }
  if (weights.planarity != 0) quality *= weighted(planarity_term(shape, p), weights.planarity);
  if (weights.corner_angle != 0) quality *= weighted(corner_angle_term(shape, p), weights.corner_angle);
  if (weights.dihedral != 0) quality *= weighted(dihedral_term(shape.largest_dihedral_cosine(p)), weights.dihedral);

  // Without a term that shows inversion the sign is set here, and a flat element counts as
  // inverted. A quality already negative is left alone, as negating it would make it look valid.
  if (!weights.sees_inversion() && volume <= 0 && quality > 0) quality = -quality;
  return clamp_quality(quality);
}

}  // namespace

double tfe_quality_pyramid_kernel(const std::array<Vec3, 5>& p, const Tensor& metric, const QualityWeights& weights) {
  return rate(kPyramid, p, metric, weights);
}

double tfe_quality_prism_kernel(const std::array<Vec3, 6>& p, const Tensor& metric, const QualityWeights& weights) {
  return rate(kPrism, p, metric, weights);
}

double tfe_quality_hexa_kernel(const std::array<Vec3, 8>& p, const Tensor& metric, const QualityWeights& weights) {
  return rate(kHexa, p, metric, weights);
}

Vec3 tfe_quality_quad_mean_normal(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  // Adds the triangles of both splits, so neither diagonal is favoured. All four follow the
  // winding a, b, c, d; one wound the other way would cancel part of the sum.
  return normalized(tfe_geom_triangle_normal(a, b, c) + tfe_geom_triangle_normal(d, a, c) +
                    tfe_geom_triangle_normal(d, a, b) + tfe_geom_triangle_normal(d, b, c));
}

double tfe_quality_quad_angle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  constexpr double kRightAngle = 90;
  const auto [smallest, largest] =
      std::minmax({tfe_geom_angle(a, b, c), tfe_geom_angle(b, c, d), tfe_geom_angle(c, d, a), tfe_geom_angle(d, a, b)});
  // Scores the corner furthest from a right angle: a rectangle gets 1, corners of 60 and 120
  // degrees give 1 - 30 / 90 = 0.67, and a corner of 0 or 180 degrees gives 0.
  return 1 - std::max(largest - kRightAngle, kRightAngle - smallest) / kRightAngle;
}

}  // namespace tfe
