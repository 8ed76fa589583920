/*
 * Gathers size constraints on spheres, cylinders and hexahedra and turns them into a size map over
 * points. A query takes the distance from the point to each shape, lets that shape's size grow
 * with the distance, and keeps the smallest result, capped by the default size. Arguments are
 * checked as constraints are added, so the evaluation code relies on finite values and a gradation
 * of at least 1. Generating a map copies the constraints, and the map owns that copy, so the
 * creator can change or go away afterwards.
 */
#include <tessiva/sizemap_creator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "allocation.h"
#include "attachment.h"
#include "owning_sizemap.h"
#include "point.h"

namespace tessiva {
namespace {

constexpr double kDefaultGradation = 1.5;
// Infinity stands for no constraint, because a minimum with any finite size then gives that size.
constexpr double kNoSize = std::numeric_limits<double>::infinity();
constexpr int kHexahedronCorners = 8;

enum class ShapeKind { Sphere, Cylinder, Hexahedron };

// One layout serves all three kinds. A hexahedron leaves radius at 0, which still passes the
// radius check in add_shape.
struct SizeShape {
  ShapeKind kind = ShapeKind::Sphere;
  std::array<Point, kHexahedronCorners> points{};  // the centre, the two ends, or the corners
  double radius = 0;
  double size = 0;
};

// What a generated map reads: a copy that nothing changes, so any number of threads may read it.
struct SizeField {
  int kind = TESSIVA_SIZEMAP_CREATOR_ISOTROPIC;
  double default_size = kNoSize;
  double gradation = kDefaultGradation;
  Array<SizeShape> shapes;
};

Point point_of(const double* xyz) { return {xyz[0], xyz[1], xyz[2]}; }

// Splits the offset from the first end into a part along the axis and a part across it. With an
// axis from (0, 0, 0) to (0, 0, 10), radius 1 and p at (4, 0, 14), along is 14 and across 4, so p
// is 3 beyond the side and 4 beyond the end, at distance 5.
double distance_to_cylinder(const SizeShape& cylinder, Point p) {
  const Point axis = cylinder.points[1] - cylinder.points[0];
  const double height = length(axis);
  const Point unit = (1 / height) * axis;
  const double along = dot(p - cylinder.points[0], unit);
  const double across = length(p - cylinder.points[0] - along * unit);
  const double beyond_side = std::max(across - cylinder.radius, 0.0);
  // Between the two ends both terms are at most 0, so only the side counts.
  const double beyond_ends = std::max({-along, along - height, 0.0});
  return std::hypot(beyond_side, beyond_ends);
}

// The point of triangle abc nearest to p, by the region of the triangle's plane that p projects into.
Point nearest_on_triangle(Point p, Point a, Point b, Point c) {
  const Point ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  // Corner a is nearest when p lies behind it along both edges. The tests for b and c below follow
  // the same pattern.
  if (d1 <= 0 && d2 <= 0) return a;
  const Point bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  // vc is the unscaled weight of c: at most 0 when p projects on or beyond edge ab. For a (0, 0,
  // 0), b (4, 0, 0), c (0, 4, 0) and p (1, -2, 0), d1 is 4, d3 is -12 and vc is -128, so the next
  // line goes 4/16 along ab to (1, 0, 0).
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + (d1 / (d1 - d3)) * ab;
  const Point cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + (d2 / (d2 - d6)) * ac;
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
  // With the corner and edge regions ruled out, the projection is inside. Dividing by the sum
  // turns vb and vc into the weights of b and c, and a takes the rest.
  const double denominator = 1 / (va + vb + vc);
  return a + (vb * denominator) * ab + (vc * denominator) * ac;
}

bool in_tetrahedron(Point p, Point a, Point b, Point c, Point d) {
  const double whole = determinant(b - a, c - a, d - a);
  // A flat tetrahedron has no inside. Without this test every product below would be 0 and every
  // point would pass.
  if (whole == 0) return false;
  // Each part is the volume with one corner replaced by p.
  const std::array parts{determinant(b - p, c - p, d - p), determinant(p - a, c - a, d - a),
                         determinant(b - a, p - a, d - a), determinant(b - a, c - a, p - a)};
  // Equal signs mean that p is on the same side of each face as the corner opposite. Comparing
  // with whole makes either orientation work, and the zero case counts points on a face as inside.
  return std::ranges::all_of(parts, [&](double part) { return part * whole >= 0; });
}

// 0 inside. The hexahedron is the six tetrahedra around its diagonal from corner 0 to corner 6, and its boundary the
// two triangles of each face.
double distance_to_hexahedron(const SizeShape& hexahedron, Point p) {
  const auto& c = hexahedron.points;
  // The pairs walk the ring of the six corners that are not on the diagonal, and the last one
  // closes it.
  constexpr std::array<std::array<int, 2>, 6> kAroundDiagonal{{{1, 2}, {2, 3}, {3, 7}, {7, 4}, {4, 5}, {5, 1}}};
  for (const auto& [i, j] : kAroundDiagonal) {
    if (in_tetrahedron(p, c[0], c[i], c[j], c[6])) return 0;
  }
  constexpr std::array<std::array<int, 4>, 6> kFaces{
      {{0, 1, 2, 3}, {1, 5, 6, 2}, {2, 6, 7, 3}, {0, 3, 7, 4}, {4, 5, 1, 0}, {5, 4, 7, 6}}};
  double nearest = kNoSize;
  for (const auto& f : kFaces) {
    // Each face is cut from its first to its third corner: 0, 1, 2, 3 gives triangles 0, 1, 2 and
    // 0, 2, 3.
    nearest = std::min(nearest, length(p - nearest_on_triangle(p, c[f[0]], c[f[1]], c[f[2]])));
    nearest = std::min(nearest, length(p - nearest_on_triangle(p, c[f[0]], c[f[2]], c[f[3]])));
  }
  return nearest;
}

double distance_to(const SizeShape& shape, Point p) {
  switch (shape.kind) {
    case ShapeKind::Sphere:
      // Inside the sphere the difference is negative, and the clamp makes it 0.
      return std::max(length(p - shape.points[0]) - shape.radius, 0.0);
    case ShapeKind::Cylinder:
      return distance_to_cylinder(shape, p);
    case ShapeKind::Hexahedron:
      return distance_to_hexahedron(shape, p);
  }
  return kNoSize;
}

double size_at(const SizeField& field, Point p) {
  double size = field.default_size;
  for (const SizeShape& shape : field.shapes) {
    // Inside a shape the distance is 0 and its own size applies. Outside, size 2 with gradation
    // 1.5 becomes 2 + 0.5 * 4 = 4 at distance 4, unless the default or another shape asks for
    // less. A gradation of 1 spreads the size everywhere unchanged.
    size = std::min(size, shape.size + (field.gradation - 1) * distance_to(shape, p));
  }
  return size;
}

int iso_size_at_point(const double* point, double* size, void* data) {
  if (point == nullptr || size == nullptr || data == nullptr) return TESSIVA_STATUS_ERROR;
  // An infinite result means that nothing constrains the point, and it is reported as 0.
  const double wanted = size_at(*static_cast<const SizeField*>(data), point_of(point));
  *size = wanted == kNoSize ? 0 : wanted;
  return TESSIVA_STATUS_OK;
}

// The metric terms m11 m12 m22 m13 m23 m33 of one size in every direction.
int aniso_metric_at_point(const double* point, double* metric, void* data) {
  double size = 0;
  if (metric == nullptr) return TESSIVA_STATUS_ERROR;
  if (const int status = iso_size_at_point(point, &size, data); status != TESSIVA_STATUS_OK) return status;
  // A size h in every direction has 1/h² on the metric's diagonal, so 0.5 gives 4. An
  // unconstrained size of 0 gives a zero metric instead of a division by zero.
  const double diagonal = size == 0 ? 0 : 1 / (size * size);
  const std::array terms{diagonal, 0.0, diagonal, 0.0, 0.0, diagonal};
  std::ranges::copy(terms, metric);
  return TESSIVA_STATUS_OK;
}

bool is_size(double size) { return std::isfinite(size) && size > 0; }
bool is_radius(double radius) { return std::isfinite(radius) && radius >= 0; }
// One test covers three coordinates: an infinity or NaN carries through the sum, and opposite
// infinities add up to NaN.
bool is_point(const double* xyz) { return xyz != nullptr && std::isfinite(xyz[0] + xyz[1] + xyz[2]); }

}  // namespace
}  // namespace tessiva

using namespace tessiva;

struct tessiva_sizemap_creator_t_ {
  Attachment attachment;
  Point box_min;
  Point box_max;
  SizeField field;
};

namespace {

// The last step for every shape. It checks the size and radius, while callers check the points
// first. A radius of 0 is allowed and shrinks a sphere to a point or a cylinder to its axis.
int add_shape(tessiva_sizemap_creator_t* creator, const SizeShape& shape) {
  if (creator == nullptr || !is_size(shape.size) || !is_radius(shape.radius)) return TESSIVA_STATUS_ERROR;
  return allocation_status(creator->field.shapes.push(shape));
}

}  // namespace

tessiva_sizemap_creator_t* tessiva_sizemap_creator_new(tessiva_context_t* context, int kind, const double* box_min,
                                                       const double* box_max) {
  const bool known_kind = kind == TESSIVA_SIZEMAP_CREATOR_ISOTROPIC || kind == TESSIVA_SIZEMAP_CREATOR_ANISOTROPIC;
  if (context == nullptr || !known_kind || !is_point(box_min) || !is_point(box_max)) return nullptr;
  const Point low = point_of(box_min), high = point_of(box_max);
  // Equal bounds pass, so a box may be flat or a single point.
  if (low.x > high.x || low.y > high.y || low.z > high.z) return nullptr;

  auto creator = create<tessiva_sizemap_creator_t>();
  if (!creator) return nullptr;
  creator->box_min = low;
  creator->box_max = high;
  creator->field.kind = kind;
  const auto destroy_creator = [](void* object) { destroy(static_cast<tessiva_sizemap_creator_t*>(object)); };
  if (!creator->attachment.attach(*context, creator.get(), destroy_creator)) return nullptr;
  return creator.release();
}

void tessiva_sizemap_creator_delete(tessiva_sizemap_creator_t* creator) { destroy(creator); }

int tessiva_sizemap_creator_add_constraint_default(tessiva_sizemap_creator_t* creator, double size) {
  if (creator == nullptr || !is_size(size)) return TESSIVA_STATUS_ERROR;
  // Replaces an earlier default. As size_at starts from it, the default is also an upper limit
  // near the shapes.
  creator->field.default_size = size;
  return TESSIVA_STATUS_OK;
}

int tessiva_sizemap_creator_add_constraint_default_gradation(tessiva_sizemap_creator_t* creator, double gradation) {
  // A gradation below 1 would make sizes shrink with distance and finally turn negative.
  if (creator == nullptr || !std::isfinite(gradation) || gradation < 1) return TESSIVA_STATUS_ERROR;
  creator->field.gradation = gradation;
  return TESSIVA_STATUS_OK;
}

int tessiva_sizemap_creator_add_constraint_on_sphere(tessiva_sizemap_creator_t* creator, const double* centre,
                                                     double radius, double size) {
  if (!is_point(centre)) return TESSIVA_STATUS_ERROR;
  return add_shape(creator, {.kind = ShapeKind::Sphere, .points = {point_of(centre)}, .radius = radius, .size = size});
}

int tessiva_sizemap_creator_add_constraint_on_cylinder(tessiva_sizemap_creator_t* creator, const double* a,
                                                       const double* b, double radius, double size) {
  // Equal ends give no axis, and distance_to_cylinder divides by the axis length.
  if (!is_point(a) || !is_point(b) || point_of(a) == point_of(b)) return TESSIVA_STATUS_ERROR;
  return add_shape(creator,
                   {.kind = ShapeKind::Cylinder, .points = {point_of(a), point_of(b)}, .radius = radius, .size = size});
}

int tessiva_sizemap_creator_add_constraint_on_hexahedron(tessiva_sizemap_creator_t* creator, const double* c1,
                                                         const double* c2, const double* c3, const double* c4,
                                                         const double* c5, const double* c6, const double* c7,
                                                         const double* c8, double size) {
  const std::array corners{c1, c2, c3, c4, c5, c6, c7, c8};
  // Also rejects null corners, before point_of reads through them.
  if (!std::ranges::all_of(corners, is_point)) return TESSIVA_STATUS_ERROR;
  SizeShape hexahedron{.kind = ShapeKind::Hexahedron, .size = size};
  std::ranges::transform(corners, hexahedron.points.begin(), point_of);
  return add_shape(creator, hexahedron);
}

tessiva_sizemap_t* tessiva_sizemap_creator_generate_sizemap(const tessiva_sizemap_creator_t* creator) {
  if (creator == nullptr) return nullptr;
  auto field = create<SizeField>();
  if (!field) return nullptr;
  field->kind = creator->field.kind;
  field->default_size = creator->field.default_size;
  field->gradation = creator->field.gradation;
  if (!field->shapes.assign({creator->field.shapes.begin(), creator->field.shapes.end()})) return nullptr;

  // The function and the map type must be chosen together, since one writes a single double and
  // the other six.
  const bool isotropic = field->kind == TESSIVA_SIZEMAP_CREATOR_ISOTROPIC;
  const auto function = isotropic ? reinterpret_cast<tessiva_size_function_t>(iso_size_at_point)
                                  : reinterpret_cast<tessiva_size_function_t>(aniso_metric_at_point);
  const auto release = [](void* data) { destroy(static_cast<SizeField*>(data)); };
  tessiva_sizemap_t* sizemap = new_owning_sizemap(isotropic ? TESSIVA_SIZEMAP_ISO_POINT : TESSIVA_SIZEMAP_ANISO_POINT,
                                                  function, field.get(), release);
  // The map takes the copy over only if it was created. Otherwise field still owns it and frees it
  // on return.
  if (sizemap != nullptr) field.release();
  return sizemap;
}
