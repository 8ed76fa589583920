/*
 * Rates triangles directly from area and side lengths, and quadrangles by building a pyramid on
 * them and passing it to the pyramid kernel, then multiplying in the corner angles and giving
 * folded ones a negative sign. The entry for surface complexes picks between the two by kind and
 * uses fixed weights without shape.
 */
#include "kernel/quality/surface_shape.h"

#include "kernel/mesh/surface_complexes.h"

namespace tfe {
namespace {

constexpr QualityWeights kQuadrangleWeights{.corner_angle = 1, .planarity = 1};

}  // namespace

double tfe_quality_triangle_shape(const Vec3& a, const Vec3& b, const Vec3& c) {
  // For side 1 the area is sqrt(3) / 4 and the longest side times the perimeter is 3, which gives
  // this ratio.
  constexpr double kEquilateralRatio = 0.14433756729740646;  // sqrt(3) / 12
  const double area = tfe_geom_triangle_area(a, b, c);
  // Written as a negation so that a NaN area also gives 0.
  if (!(area > 0)) return 0;
  const double ab = distance(a, b);
  const double bc = distance(b, c);
  const double ca = distance(c, a);
  return area / (kEquilateralRatio * std::max({ab, bc, ca}) * (ab + bc + ca));
}

// The quadrangle is rated as the base of a pyramid raised along its mean normal.
double tfe_quality_quad_shape(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                              const QualityWeights& weights) {
  // The diagonal ac splits the quadrangle into abc and cda, the diagonal bd into bcd and abd.
  const Vec3 abc = tfe_geom_triangle_normal(a, b, c);
  const Vec3 cda = tfe_geom_triangle_normal(c, d, a);
  const Vec3 bcd = tfe_geom_triangle_normal(b, c, d);
  const Vec3 abd = tfe_geom_triangle_normal(a, b, d);
  const double rise =
      std::max({squared_distance(a, b), squared_distance(b, c), squared_distance(c, d), squared_distance(d, a)});
  const Vec3 apex = (a + b + c + d) / 4 + rise * ((abc + cda + bcd + abd) / 4);

  // The metric can stay empty because neither weight passed here needs it. The corner angles are
  // applied below, to the quadrangle alone.
  double quality =
      tfe_quality_pyramid_kernel({a, b, c, d, apex}, {}, {.shape = weights.shape, .planarity = weights.planarity});
  if (weights.corner_angle != 0) quality *= weighted(tfe_quality_quad_angle(a, b, c, d), weights.corner_angle);

  // A planar quadrangle with a reflex corner is caught too: one of its diagonals runs outside, and
  // the two triangles on that diagonal face opposite ways.
  const bool folded = dot(abc, cda) <= 0 || dot(bcd, abd) <= 0;
  return folded ? -std::abs(quality) : quality;
}

double tfe_surface_complex_quality(const tfe_mesh_t& mesh, int s) {
  const auto corner = [&](int i) { return mesh.point(tfe_surface_complex_get_vertices(mesh, s)[i]); };
  switch (tfe_surface_complex_kind(mesh, s)) {
    case SurfaceComplexKind::Triangle:
      return tfe_quality_triangle_shape(corner(0), corner(1), corner(2));
    case SurfaceComplexKind::Quadrangle:
      return tfe_quality_quad_shape(corner(0), corner(1), corner(2), corner(3), kQuadrangleWeights);
    case SurfaceComplexKind::Polygon:
      break;
  }
  return 0;
}

}  // namespace tfe
