#include "kernel/geometry/exact_orientation.h"

#include <cmath>
#include <vector>

#include "kernel/geometry/predicates.h"

namespace tfe {
namespace {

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

  // Adds a x b x c exactly: each product is split into its rounded value and its error, which fma gives exactly.
  void add_product(double a, double b, double c) {
    const double ab = a * b;
    for (const double part : {ab, std::fma(a, b, -ab)}) {
      const double abc = part * c;
      add(abc);
      add(std::fma(part, c, -abc));
    }
  }

  // Adds sign x det(a, b, c), the determinant of the rows a, b and c.
  void add_determinant(double sign, const Vec3& a, const Vec3& b, const Vec3& c) {
    for (int i = 0; i < 3; ++i) {
      add_product(sign * a[i], b[(i + 1) % 3], c[(i + 2) % 3]);
      add_product(-sign * a[i], b[(i + 2) % 3], c[(i + 1) % 3]);
    }
  }

  int sign() const {
    if (terms_.empty()) return 0;
    return terms_.back() > 0 ? 1 : -1;
  }

 private:
  std::vector<double> terms_;
};

int sign_of(double x) { return x > 0 ? 1 : x < 0 ? -1 : 0; }

}  // namespace

int tfe_geom_exact_orientation_sign(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  // Far from zero the rounded determinant has the right sign; the bound is generous, so the exact sum is rare.
  constexpr double kRelativeBound = 1e-12;
  const Vec3 u = b - a;
  const Vec3 v = c - a;
  const Vec3 w = d - a;
  const double rounded = tfe_geom_orient3d(a, b, c, d);
  if (std::abs(rounded) > kRelativeBound * std::sqrt(squared_norm(u) * squared_norm(v) * squared_norm(w))) {
    return sign_of(rounded);
  }

  // det[b - a, c - a, d - a] expands into the four 3 x 3 determinants of the points themselves, which are exact sums
  // of products of coordinates.
  ExactSum sum;
  sum.add_determinant(+1, b, c, d);
  sum.add_determinant(-1, a, c, d);
  sum.add_determinant(+1, a, b, d);
  sum.add_determinant(-1, a, b, c);
  return sum.sign();
}

}  // namespace tfe
