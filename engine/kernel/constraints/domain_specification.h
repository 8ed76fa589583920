// The volume domains that the host names by the oriented surface tags that bound them.
#pragma once

#include <span>

#include "kernel/containers/list.h"

namespace tfe {

struct OrientedTag {
  int tag = 0;
  int orientation = 0;  // +1: the side that the normals point to; -1: the side behind

  bool operator==(const OrientedTag&) const = default;
};

enum class DomainKind { Explicit, Implicit, Artificial };

struct DomainOptions {
  DomainKind kind = DomainKind::Explicit;
  bool keep = false;  // survives discard_unrelevant_domains
  bool second_option = false;
};

struct DomainConstraint : DomainOptions {
  List<OrientedTag> faces;  // at least one, and none twice

  bool is_implicit() const { return kind == DomainKind::Implicit; }
  bool is_artificial() const { return kind == DomainKind::Artificial; }
};

}  // namespace tfe

struct tessiva_tfe_domain_specification_t_ {
  tfe::IdList<tfe::DomainConstraint> constraints;  // a constraint is known by its position
};

namespace tfe {

using DomainSpecification = tessiva_tfe_domain_specification_t_;

// A null specification has no constraint.
inline int tfe_domain_specification_count(const DomainSpecification* specification) {
  return specification == nullptr ? 0 : specification->constraints.count();
}

// The constraint at a position; null when there is none.
inline const DomainConstraint* tfe_domain_specification_constraint(const DomainSpecification* specification,
                                                                   int position) {
  const bool exists = specification != nullptr && specification->constraints.has_position(position);
  return exists ? &specification->constraints[position] : nullptr;
}

// The position of the constraint with exactly these pairs, in any order; 0 when there is none. The two spans are
// equally long.
int tfe_domain_specification_find(const DomainSpecification& specification, std::span<const int> tags,
                                  std::span<const int> orientations);

// Adds a constraint, or gives new options to the one with the same pairs. kFailure, with nothing changed, for no pair,
// a repeated pair, an orientation other than +1 and -1, or want of memory.
[[nodiscard]] int tfe_domain_specification_add_constraint(DomainSpecification& specification, std::span<const int> tags,
                                                          std::span<const int> orientations,
                                                          const DomainOptions& options);

}  // namespace tfe
