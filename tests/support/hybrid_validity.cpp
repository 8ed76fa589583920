/*
 * Joins the soundness check and the volume sum into one test result, soundness first.
 */
#include "support/hybrid_validity.h"

#include <algorithm>
#include <cmath>

namespace tfe::test {

testing::AssertionResult is_valid_hybrid(const tessiva_mesh_t* mesh, double volume, double tolerance) {
  if (const std::string fault = unsoundness_of(mesh, QuadrangleSplits::Forbidden); !fault.empty()) {
    return testing::AssertionFailure() << fault;
  }
  const double total = element_volume(mesh);
  // Below a volume of 1 the tolerance is absolute, so an expected volume of 0 also works.
  if (std::abs(total - volume) > tolerance * std::max(1.0, std::abs(volume))) {
    return testing::AssertionFailure() << "the elements fill " << total << " of " << volume;
  }
  return testing::AssertionSuccess();
}

}  // namespace tfe::test
