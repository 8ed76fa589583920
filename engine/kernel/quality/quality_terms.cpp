#include "kernel/quality/quality_terms.h"

#include <numbers>

namespace tfe {
namespace {

// A cubic that meets the arc cosine at -1, 0 and 1.
double estimated_acos(double c) {
  constexpr double kLinear = 0.8726646259971648;  // 5 pi / 18
  constexpr double kCubic = 0.6981317007977321;   // 2 pi / 9
  return std::numbers::pi / 2 - kLinear * c - kCubic * (c * c * c);
}

}  // namespace

double dihedral_term(double largest_cosine) {
  constexpr double kFlat = 180;
  constexpr double kLargestHarmless = 150;
  constexpr double kToDegrees = 57.29577319531843;  // not quite 180 / pi

  if (kFlat - estimated_acos(largest_cosine) * kToDegrees < kLargestHarmless) return 1;
  const double angle = kFlat - std::acos(std::min(largest_cosine, 1.0)) * kToDegrees;
  return angle > kLargestHarmless ? (kFlat - angle) / (kFlat - kLargestHarmless) : 1;
}

}  // namespace tfe
