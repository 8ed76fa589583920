/*
 * Decomposes a 3 x 3 tensor into eigenvalues and unit eigenvectors. The main path scales the
 * matrix, solves its characteristic cubic in closed form and reads the vectors off the shifted
 * matrix. When the cubic fails, or the result leaves a residual that iteration can lower,
 * tfe_metric_eigen turns to subspace iteration. Sorting comes last, so the steps before it return
 * their pairs in no particular order.
 */
#include "kernel/geometry/eigen.h"

#include <optional>

#include "kernel/geometry/predicates.h"
#include "kernel/geometry/tensor.h"

namespace tfe {
namespace {

using Rows = std::array<Vec3, 3>;

// Both limits are absolute, which is why the closed form first scales its matrix to a largest
// entry of 1.
constexpr double kExactRoot = 1e-15;      // a value of the cubic that ends the search
constexpr double kRootTolerance = 1e-10;  // one that is still accepted

struct Cubic {
  double c0;
  double c1;
  double c2;

  double operator()(double x) const { return ((x + c2) * x + c1) * x + c0; }
  double slope(double x) const { return (3 * x + 2 * c2) * x + c1; }
  bool has_root(double x) const { return std::abs((*this)(x)) <= kRootTolerance; }
};

// From the point of inflection, Newton's method finds the middle root.
std::optional<double> middle_root(const Cubic& cubic) {
  constexpr int kMaxSteps = 50;
  // The slope here is -1/12 of the slope discriminant that tfe_metric_cubic_roots has already
  // found to be positive, so the first division is not by zero.
  double x = -cubic.c2 / 3;
  for (int step = 0; step < kMaxSteps; ++step) {
    const double previous = x;
    x -= cubic(x) / cubic.slope(x);
    // A root at 0 ends the search through the first test, before the relative step would divide by
    // it.
    if (std::abs(cubic(x)) < kExactRoot || std::abs((x - previous) / x) < kRootTolerance) break;
  }
  return cubic.has_root(x) ? std::optional(x) : std::nullopt;
}

CubicRoots distinct_roots(const Cubic& cubic, std::array<double, 3>& roots) {
  const std::optional<double> root = middle_root(cubic);
  if (!root) return CubicRoots::Failed;

  // Dividing the cubic by (x - root) leaves x^2 + linear x + (root linear + c1). For x^3 - 6x^2 +
  // 11x - 6 the middle root is 2, linear is -4 and the discriminant is 4, which gives {2, 3, 1}.
  const double linear = *root + cubic.c2;
  const double discriminant = square(linear) - 4 * (*root * linear + cubic.c1);
  if (discriminant <= 0) return CubicRoots::Failed;
  roots = {*root, (std::sqrt(discriminant) - linear) / 2, (-linear - std::sqrt(discriminant)) / 2};
  return cubic.has_root(roots[1]) && cubic.has_root(roots[2]) ? CubicRoots::Distinct : CubicRoots::Failed;
}

// The coefficients of det(x I - m), from the constant term up.
std::array<double, 3> characteristic_polynomial(const Rows& m) {
  const double a = m[0].x;
  const double c = m[1].y;
  const double f = m[2].z;
  const double xy = m[0].y * m[1].x;
  const double xz = m[0].z * m[2].x;
  const double yz = m[1].z * m[2].y;
  const double cycles = m[0].y * m[2].x * m[1].z + m[1].x * m[0].z * m[2].y;
  // These are minus the determinant, the sum of the principal 2 x 2 minors, and minus the trace. A
  // diagonal of 1, 2, 3 gives {-6, 11, -6}.
  return {(xy - c * a) * f + yz * a + c * xz - cycles, (f + c) * a + f * c - yz - xy - xz, -(a + c + f)};
}

// When the value is an eigenvalue of a symmetric matrix, the rows of the result are orthogonal to
// its eigenvector.
Rows shifted(Rows m, double value) {
  for (int k = 0; k < 3; ++k) m[k][k] -= value;
  return m;
}

// The unit vector orthogonal to rows that span a plane, from the pair that spans it best.
Vec3 null_vector(const Rows& m) {
  const Vec3 n01 = cross(m[0], m[1]);
  const Vec3 n02 = cross(m[0], m[2]);
  const Vec3 n12 = cross(m[1], m[2]);
  const Vec3& with_first = squared_norm(n02) > squared_norm(n01) ? n02 : n01;
  return normalized(squared_norm(with_first) > squared_norm(n12) ? with_first : n12);
}

// The rows of the matrix shifted by its simple value lie in the plane of the double one.
std::array<Vec3, 3> vectors_of_double_root(const Rows& m, double simple_value) {
  const Rows plane = shifted(m, simple_value);
  const Vec3 simple = null_vector(plane);
  // The shifted matrix has rank 2, so its first two rows cannot both be zero, and the longer one
  // gives a usable direction.
  const Vec3 first = normalized(squared_norm(plane[0]) > squared_norm(plane[1]) ? plane[0] : plane[1]);
  // The simple vector goes last to match the order of the roots, where the double value fills the
  // first two places.
  return {first, normalized(cross(simple, first)), simple};
}

double largest_magnitude(const Vec3& v) { return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)}); }

bool is_diagonal(const Rows& scaled) {
  // This is relative to the largest entry, as the caller has scaled the matrix.
  constexpr double kNegligible = 1e-15;
  return largest_magnitude({scaled[0].y, scaled[0].z, scaled[1].z}) < kNegligible &&
         largest_magnitude({scaled[1].x, scaled[2].x, scaled[2].y}) < kNegligible;
}

// How far the pairs with a positive value are from solving the tensor.
double residual(const Tensor& tensor, const EigenSystem& system) {
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    if (system.values[k] <= 0) continue;
    sum += square(distance(system.values[k] * system.vectors[k], tensor_times(tensor, system.vectors[k])));
  }
  return std::sqrt(sum);
}

// The order of equal values decides the axes of an isotropic metric.
std::array<int, 3> decreasing_order(const std::array<double, 3>& x) {
  // Ties must keep falling as they do here: three equal values give {1, 0, 2}, not the identity.
  if (x[0] > x[1]) {
    if (x[1] > x[2]) return {0, 1, 2};
    return x[2] > x[0] ? std::array{2, 0, 1} : std::array{0, 2, 1};
  }
  if (x[2] > x[1]) return {2, 1, 0};
  return x[2] > x[0] ? std::array{1, 2, 0} : std::array{1, 0, 2};
}

}  // namespace

CubicRoots tfe_metric_cubic_roots(const std::array<double, 3>& c, std::array<double, 3>& roots) {
  const Cubic cubic{c[0], c[1], c[2]};
  const double slope_discriminant = 4 * square(cubic.c2) - 12 * cubic.c1;
  const double triple_window = 4 * square(cubic.c2) * kRootTolerance;

  if (slope_discriminant <= triple_window) {
    // Within the window the cubic's two extrema merge and the root counts as triple. Below it the
    // cubic has no extrema, hence a single real root, which is a failure here.
    if (!(std::abs(slope_discriminant) < triple_window)) return CubicRoots::Failed;
    roots.fill(-cubic.c2 / 3);
    return cubic.has_root(roots[0]) ? CubicRoots::Triple : CubicRoots::Failed;
  }

  const double spread = std::sqrt(slope_discriminant);
  // At a double root the cubic touches zero at an extremum, and the roots sum to -c2. For x^3 -
  // 6x^2 + 9x - 4 the extrema are 3 and 1; the cubic is -4 at 3 and 0 at 1, so the roots are {1,
  // 1, 4}.
  for (const double extremum : {(spread - 2 * cubic.c2) / 6, (-2 * cubic.c2 - spread) / 6}) {
    if (std::abs(cubic(extremum)) < kExactRoot) {
      roots = {extremum, extremum, -cubic.c2 - 2 * extremum};
      return cubic.has_root(roots[2]) ? CubicRoots::Double : CubicRoots::Failed;
    }
  }
  return distinct_roots(cubic, roots);
}

CubicRoots tfe_geom_eigen3_closed_form(const Rows& rows, EigenSystem& out) {
  // The early returns below rely on this: for a zero or diagonal matrix, the diagonal and the unit
  // axes are already the answer.
  out = {.values = {rows[0].x, rows[1].y, rows[2].z}};
  const double scale =
      largest_magnitude({largest_magnitude(rows[0]), largest_magnitude(rows[1]), largest_magnitude(rows[2])});
  if (scale == 0) return CubicRoots::Distinct;
  const Rows scaled{rows[0] / scale, rows[1] / scale, rows[2] / scale};
  if (is_diagonal(scaled)) return CubicRoots::Distinct;

  std::array<double, 3> roots{};
  const CubicRoots found = tfe_metric_cubic_roots(characteristic_polynomial(scaled), roots);
  if (found == CubicRoots::Failed) return found;

  // A triple root takes neither branch and keeps the unit axes, since the matrix is then a
  // multiple of the identity.
  if (found == CubicRoots::Distinct) {
    for (int k = 0; k < 3; ++k) out.vectors[k] = null_vector(shifted(scaled, roots[k]));
  } else if (found == CubicRoots::Double) {
    out.vectors = vectors_of_double_root(scaled, roots[2]);
  }
  for (int k = 0; k < 3; ++k) out.values[k] = roots[k] * scale;
  return found;
}

CubicRoots tfe_metric_eigen_analytic(const Tensor& m, EigenSystem& out) {
  // A tensor stores its six terms in the order xx, xy, yy, xz, yz, zz.
  return tfe_geom_eigen3_closed_form({{{m[0], m[1], m[3]}, {m[1], m[2], m[4]}, {m[3], m[4], m[5]}}}, out);
}

bool tfe_metric_orthonormalise(std::array<Vec3, 3>& vectors) {
  constexpr double kLargestCosine = 0.1;
  auto& [a, b, c] = vectors;

  const double a2 = squared_norm(a);
  if (a2 <= 0) return false;
  b -= (dot(b, a) / a2) * a;
  const double b2 = squared_norm(b);
  if (b2 <= 0) return false;
  c = c - (dot(c, a) / a2) * a - (dot(c, b) / b2) * b;
  const double c2 = squared_norm(c);
  if (c2 <= 0) return false;

  vectors = {a / std::sqrt(a2), b / std::sqrt(b2), c / std::sqrt(c2)};
  // The names are references, so this tests the new unit vectors. Nearly dependent input leaves
  // remainders that are mostly rounding and may be far from orthogonal.
  return std::abs(dot(a, b)) <= kLargestCosine && std::abs(dot(a, c)) <= kLargestCosine &&
         std::abs(dot(b, c)) <= kLargestCosine;
}

bool tfe_metric_eigen_alt(const Tensor& tensor, EigenSystem& out) {
  constexpr int kRounds = 100;
  std::array<Vec3, 3> vectors = kUnitAxes;
  // Multiplying pulls the vectors towards the values of largest magnitude, and orthonormalising
  // stops them from all collapsing onto one direction. A negative value flips its vector in each
  // round, so such a tensor runs to the round limit, which is not a failure.
  for (int round = 0; round < kRounds; ++round) {
    std::array next{tensor_times(tensor, vectors[0]), tensor_times(tensor, vectors[1]),
                    tensor_times(tensor, vectors[2])};
    if (!tfe_metric_orthonormalise(next)) return false;
    if (next == vectors) break;  // every later round would give the same
    vectors = next;
  }

  out.vectors = vectors;
  for (int k = 0; k < 3; ++k) out.values[k] = norm(tensor_times(tensor, vectors[k])) / norm(vectors[k]);
  return true;
}

bool tfe_metric_eigen(const Tensor& tensor, EigenSystem& out) {
  EigenSystem closed_form;
  if (tfe_metric_eigen_analytic(tensor, closed_form) == CubicRoots::Failed) return tfe_metric_eigen_alt(tensor, out);

  const double error = residual(tensor, closed_form);
  EigenSystem iterated;
  // Iteration loses signs: a value of -3 comes back as 3 and leaves a residual of about 6, so the
  // closed form is kept for such a tensor.
  const bool improved = error > 0 && tfe_metric_eigen_alt(tensor, iterated) && residual(tensor, iterated) < error;
  out = improved ? iterated : closed_form;
  return true;
}

EigenSystem tfe_metric_eigen_sorted(const Tensor& tensor) {
  EigenSystem system;
  if (!tfe_metric_eigen(tensor, system)) return {.values = {1, 1, 1}};

  const auto [i, j, k] = decreasing_order(system.values);
  return {{system.values[i], system.values[j], system.values[k]},
          {system.vectors[i], system.vectors[j], system.vectors[k]}};
}

}  // namespace tfe
