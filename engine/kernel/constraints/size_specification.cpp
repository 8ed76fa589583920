/*
 * Checks and appends size constraints, and answers whether a specification holds boundary layers
 * or growth bounds on a subdomain. The location is checked before the push, so a rejected
 * constraint leaves no trace.
 */
#include "kernel/constraints/size_specification.h"

#include <tessiva/mesh.h>

#include <algorithm>

namespace tfe {
namespace {

bool is_valid(const ConstraintLocation& location) {
  const bool has_side = location.side == 1 || location.side == -1;
  switch (location.kind) {
    case LocationKind::TypedFace:
      // An input face needs a known type, a number from 1 up and a side: triangle 5 with side -1
      // passes, with side 0 it does not.
      return (location.element_type == TESSIVA_SEED_TRIANGLE || location.element_type == TESSIVA_SEED_QUADRANGLE) &&
             location.element >= 1 && has_side;
    case LocationKind::OrientedFace:
    case LocationKind::LegacyDomain:
      return has_side;
    // These kinds have no side, and their tag or position is not checked here.
    case LocationKind::Face:
    case LocationKind::Domain:
      break;
  }
  return true;
}

bool bounds_a_subdomain(const SizeConstraint& constraint) {
  return constraint.law == SizeLaw::Growth && constraint.location.kind == LocationKind::LegacyDomain;
}

}  // namespace

int tfe_size_specification_append(SizeSpecification& specification, const SizeConstraint& constraint) {
  if (!is_valid(constraint.location)) return kNoMemory;
  return specification.constraints.push(constraint);
}

bool tfe_size_specification_has_layer_constraints(const SizeSpecification* specification) {
  return specification != nullptr &&
         std::ranges::any_of(specification->constraints, &SizeConstraint::is_boundary_layer);
}

bool tfe_size_specification_has_subdomain_growth(const SizeSpecification* specification) {
  return specification != nullptr && std::ranges::any_of(specification->constraints, bounds_a_subdomain);
}

}  // namespace tfe
