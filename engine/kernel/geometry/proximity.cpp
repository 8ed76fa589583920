/*
 * Computes distances, projections and meeting points from dot and cross products, without any
 * state. The distance to a triangle goes through weights whose signs select the plane, one side or
 * the whole outline. The other functions stand on their own, and each settles its degenerate or
 * parallel input itself, by a fallback value or a false result.
 */
#include "kernel/geometry/proximity.h"

#include <algorithm>

#include "kernel/geometry/predicates.h"

namespace tfe {
namespace {

// Side ab sets the first candidate, and the loop tries ac and bc against it. On equal distances
// the earlier side stays.
double squared_distance_to_outline(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, Vec3& closest) {
  double best = tfe_geom_point_segment_distance(p, a, b, nullptr, &closest);
  for (const Vec3& end : {a, b}) {
    Vec3 candidate;
    const double squared = tfe_geom_point_segment_distance(p, end, c, nullptr, &candidate);
    if (squared < best) {
      best = squared;
      closest = candidate;
    }
  }
  return best;
}

double squared_distance_by_region(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& normal,
                                  const std::array<double, 3>& weights, Vec3& closest) {
  // The weights grow with the fourth power of the triangle's size. The least weight that counts is 1e-12, or, for a
  // triangle whose doubled area is below 1, that share of its squared doubled area: a triangle of any size has an
  // inside, and one without area none.
  constexpr double kLeastWeight = 1e-12;
  // With two perpendicular sides of 0.1 the doubled area is 0.01 and its square 1e-4, so the least
  // weight falls to 1e-16. Without area both the limit and the weights are 0, and the strict
  // comparisons fail.
  const double least = kLeastWeight * std::min(1.0, squared_norm(normal));
  const bool has_a = weights[0] > least;
  const bool has_b = weights[1] > least;
  const bool has_c = weights[2] > least;

  if (has_a && has_b && has_c) {
    // Three weights above a limit that is at least 0 imply a normal with length, so the unit
    // vector exists here.
    const Vec3 unit = normalized(normal);
    const double height = dot(unit, p - a);
    closest = p - height * unit;
    return square(height);
  }
  // With one weight missing, p projects beyond the side opposite that corner. The segment distance
  // clamps to the ends of that side, which covers points past them.
  if (has_a && has_b) return tfe_geom_point_segment_distance(p, a, b, nullptr, &closest);
  if (has_a && has_c) return tfe_geom_point_segment_distance(p, a, c, nullptr, &closest);
  if (has_b && has_c) return tfe_geom_point_segment_distance(p, b, c, nullptr, &closest);

  // Behind an obtuse corner the nearest point can lie on a side, and a degenerate triangle has nothing but sides.
  return squared_distance_to_outline(p, a, b, c, closest);
}

}  // namespace

double tfe_geom_point_triangle_distance(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, Vec3* closest,
                                        std::array<double, 3>* weights) {
  const Vec3 normal = cross(b - a, c - a);
  // Each weight is the normal times the doubled area vector of p with the opposite side, so the
  // height of p drops out. For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) and p = (0.25, 0.25, 5)
  // the weights are 0.5, 0.25 and 0.25.
  const std::array<double, 3> projection{dot(normal, cross(c - b, p - b)), dot(normal, cross(p - a, c - a)),
                                         dot(normal, cross(b - a, p - a))};
  Vec3 nearest;
  const double squared = squared_distance_by_region(p, a, b, c, normal, projection, nearest);
  if (closest != nullptr) *closest = nearest;
  if (weights != nullptr) *weights = projection;
  return squared;
}

bool tfe_geom_project_point_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c,
                                        std::array<double, 3>* barycentric, Vec3* foot) {
  constexpr double kLowest = -1e-14;
  constexpr double kHighest = 1.00000000000001;
  const Vec3 normal = cross(b - a, c - a);
  const double squared = squared_norm(normal);
  // Written as a negation so that a NaN is turned away as well.
  if (!(squared > 0)) return false;

  const double at_b = dot(cross(p - a, c - a), normal) / squared;
  const double at_c = dot(cross(b - a, p - a), normal) / squared;
  // Taking the first coordinate as the remainder makes the three sum to 1 up to rounding.
  const double at_a = 1 - at_b - at_c;
  // Both outputs are also written when the foot lies outside the triangle and the result is false.
  if (barycentric != nullptr) *barycentric = {at_a, at_b, at_c};
  if (foot != nullptr) *foot = at_a * a + at_b * b + at_c * c;

  const auto within = [](double coordinate) { return coordinate >= kLowest && coordinate <= kHighest; };
  return within(at_a) && within(at_b) && within(at_c);
}

double tfe_geom_point_plane_distance(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, Vec3* foot) {
  const Vec3 normal = normalized(cross(b - a, c - a));
  // A degenerate triangle leaves a normal of 0, which makes the height 0 and the foot p itself.
  const double height = dot(p - a, normal);
  if (foot != nullptr) *foot = p - height * normal;
  return height;
}

Vec3 tfe_geom_segment_plane_point(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& e) {
  constexpr double kParallel = 1e-8;
  constexpr double kNextToStart = 1e-8;
  constexpr double kNextToEnd = 0.99999999;
  const Vec3 normal = normalized(cross(d - c, e - c));
  const double offset = -dot(normal, c);
  const double height_a = dot(normal, a) + offset;
  const double height_b = dot(normal, b) + offset;

  // Signed heights of 3 and -1 give t = 3 / 4. Heights of 1 and 3, both on one side, give -0.5,
  // which is moved next to a; 3 and 1 give 1.5, which is moved next to b.
  double t = std::abs(height_a - height_b) < kParallel ? kNextToEnd : height_a / (height_a - height_b);
  if (t <= 0) t = kNextToStart;
  if (t >= 1) t = kNextToEnd;
  return a + t * (b - a);
}

bool tfe_geom_segment_segment_params(bool bounded, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& p4,
                                     Vec3* on_first, Vec3* on_second) {
  const Vec3 first = p2 - p1;
  const Vec3 second = p4 - p3;
  const Vec3 gap = p3 - p1;
  // Both denominators below equal the squared length of this vector, up to rounding. It is 0 for
  // parallel lines and also when either segment has no length.
  const Vec3 normal = cross(first, second);

  bool valid = true;
  const auto point_on = [&](const Vec3& start, const Vec3& direction, double numerator, double denominator) {
    const double t = denominator == 0 ? 0.5 : numerator / denominator;
    // The point is still written, unclamped, when its parameter is out of range. The 0.5 of the
    // parallel case passes the test.
    if (bounded && (t < 0 || t > 1)) valid = false;
    return start + t * direction;
  };
  if (on_first != nullptr) {
    *on_first = point_on(p1, first, dot(cross(gap, second), normal), dot(cross(second, normal), first));
  }
  // The minus sign makes this denominator positive like the first one.
  if (on_second != nullptr) {
    *on_second = point_on(p3, second, dot(cross(gap, first), normal), -dot(cross(first, normal), second));
  }
  return valid;
}

double tfe_geom_coplanar_point_measure(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
  constexpr double kOnPlane = 1e-12;
  constexpr double kBarelyOffPlane = 1e-6;
  constexpr double kNearPlane = 0.001;
  constexpr double kNearSide = 0.001;  // a six-fold volume
  constexpr double kCertain = 1;
  constexpr double kLikely = 0.75;
  constexpr double kTouching = 0.5;

  const Vec3 normal = tfe_geom_triangle_normal(a, b, c);
  const double height = std::abs(dot(p - a, normal));
  if (height > kNearPlane) return 0;

  // The walls of a tetrahedron raised on the triangle tell on which side of each edge the point lies.
  const double mean_side = (distance(a, b) + distance(b, c) + distance(c, a)) / 3;
  // Raising the apex by the mean side lets the height of the walls follow the size of the
  // triangle.
  const Vec3 apex = (a + b + c) / 3 + mean_side * normal;
  // For p in the plane this is the apex height times twice the area of p with the side, positive
  // on the inner side for either winding.
  const auto inside_wall = [&](const Vec3& from, const Vec3& to) {
    return dot(cross(apex - from, to - from), p - from);
  };
  const double margin = std::min({inside_wall(a, b), inside_wall(b, c), inside_wall(c, a)});

  // Well inside, a height of 1e-7 gives 0.75 and one of 1e-4 gives 0.5. Within the margin of a
  // side the height no longer matters, as it has already passed the limit above.
  if (margin > kNearSide) return height > kBarelyOffPlane ? kTouching : height > kOnPlane ? kLikely : kCertain;
  return margin > -kNearSide ? kTouching : 0;
}

}  // namespace tfe
