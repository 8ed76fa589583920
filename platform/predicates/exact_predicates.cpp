#include "predicates/exact_predicates.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace tessiva::predicates {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon() / 2;  // the unit roundoff
// Bounds on the rounding error of the plain determinants, relative to their permanents.
constexpr double kOrientation2Bound = (3 + 16 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10 + 96 * kEpsilon) * kEpsilon;
// The three-dimensional filter is generous on purpose: the exact sum is rare either way.
constexpr double kOrientation3RelativeBound = 1e-12;

// A sum of doubles held without rounding, as non-overlapping terms in increasing magnitude; the last term has the sign
// of the sum.
class ExactSum {
 public:
  void add(double x) {
    std::size_t kept = 0;
    for (const double term : terms_) {
      const double sum = x + term;
      const double virtual_term = sum - x;
      const double error = (x - (sum - virtual_term)) + (term - virtual_term);
      if (error != 0) terms_[kept++] = error;
      x = sum;
    }
    terms_.resize(kept);
    if (x != 0) terms_.push_back(x);
  }

  // Adds the product of the factors exactly: each partial product is split into its rounded value and its error,
  // which fma gives exactly, and the split is carried through every further factor.
  void add_product(double sign, std::initializer_list<double> factors) {
    parts_.assign(1, sign);
    for (const double factor : factors) {
      next_.clear();
      for (const double part : parts_) {
        if (part == 0) continue;
        const double product = part * factor;
        next_.push_back(product);
        next_.push_back(std::fma(part, factor, -product));
      }
      parts_.swap(next_);
    }
    for (const double part : parts_) add(part);
  }

  // Adds sign x det(a, b, c), the determinant of the rows a, b and c.
  void add_determinant(double sign, const Point3& a, const Point3& b, const Point3& c) {
    for (int i = 0; i < 3; ++i) {
      add_product(sign, {a[i], b[(i + 1) % 3], c[(i + 2) % 3]});
      add_product(-sign, {a[i], b[(i + 2) % 3], c[(i + 1) % 3]});
    }
  }

  int sign() const {
    if (terms_.empty()) return 0;
    return terms_.back() > 0 ? 1 : -1;
  }

 private:
  std::vector<double> terms_, parts_, next_;
};

int sign_of(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

double rounded_orientation(const Point3& a, const Point3& b, const Point3& c, const Point3& d) {
  const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
  const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
  const double wx = d[0] - a[0], wy = d[1] - a[1], wz = d[2] - a[2];
  return ux * (vy * wz - vz * wy) + uy * (vz * wx - vx * wz) + uz * (vx * wy - vy * wx);
}

}  // namespace

int orientation_sign(const Point2& a, const Point2& b, const Point2& c) {
  const double left = (b[0] - a[0]) * (c[1] - a[1]), right = (b[1] - a[1]) * (c[0] - a[0]);
  const double rounded = left - right;
  if (std::abs(rounded) > kOrientation2Bound * (std::abs(left) + std::abs(right))) return sign_of(rounded);

  // The determinant of the rows (x, y, 1), expanded into products of two coordinates.
  ExactSum sum;
  sum.add_product(+1, {a[0], b[1]});
  sum.add_product(-1, {a[0], c[1]});
  sum.add_product(-1, {a[1], b[0]});
  sum.add_product(+1, {a[1], c[0]});
  sum.add_product(+1, {b[0], c[1]});
  sum.add_product(-1, {b[1], c[0]});
  return sum.sign();
}

int orientation_sign(const Point3& a, const Point3& b, const Point3& c, const Point3& d) {
  const double rounded = rounded_orientation(a, b, c, d);
  const auto squared = [](const Point3& p, const Point3& q) {
    return (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
  };
  if (std::abs(rounded) > kOrientation3RelativeBound * std::sqrt(squared(a, b) * squared(a, c) * squared(a, d)))
    return sign_of(rounded);

  // det[b - a, c - a, d - a] expands into the four 3 x 3 determinants of the points themselves, which are exact sums
  // of products of coordinates.
  ExactSum sum;
  sum.add_determinant(+1, b, c, d);
  sum.add_determinant(-1, a, c, d);
  sum.add_determinant(+1, a, b, d);
  sum.add_determinant(-1, a, b, c);
  return sum.sign();
}

int in_circle_sign(const Point2& a, const Point2& b, const Point2& c, const Point2& d) {
  const double ax = a[0] - d[0], ay = a[1] - d[1], bx = b[0] - d[0], by = b[1] - d[1], cx = c[0] - d[0],
               cy = c[1] - d[1];
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double bc = bx * cy - cx * by, ca = cx * ay - ax * cy, ab = ax * by - bx * ay;
  const double rounded = a2 * bc + b2 * ca + c2 * ab;
  const double permanent = a2 * (std::abs(bx * cy) + std::abs(cx * by)) + b2 * (std::abs(cx * ay) + std::abs(ax * cy)) +
                           c2 * (std::abs(ax * by) + std::abs(bx * ay));
  if (std::abs(rounded) > kInCircleBound * permanent) return sign_of(rounded);

  // The determinant of the rows (x, y, x^2 + y^2, 1) of a, b, c, d, expanded along its last column into four 3 x 3
  // determinants of the rows (x, y, x^2 + y^2), each a sum of products of four coordinates.
  ExactSum sum;
  const Point2* rows[4] = {&a, &b, &c, &d};
  for (int skipped = 0; skipped < 4; ++skipped) {
    const Point2* minor[3];
    for (int i = 0, k = 0; i < 4; ++i)
      if (i != skipped) minor[k++] = rows[i];
    const double sign = skipped % 2 == 0 ? -1.0 : 1.0;
    // det(p, q, r) with rows (x, y, w): the permutations of the columns, w = x^2 + y^2 split into its two squares.
    for (int i = 0; i < 3; ++i) {
      const Point2& p = *minor[i];
      const Point2& q = *minor[(i + 1) % 3];
      const Point2& r = *minor[(i + 2) % 3];
      for (int axis = 0; axis < 2; ++axis) {
        sum.add_product(sign, {p[0], q[1], r[axis], r[axis]});
        sum.add_product(-sign, {p[1], q[0], r[axis], r[axis]});
      }
    }
  }
  return sum.sign();
}

}  // namespace tessiva::predicates
