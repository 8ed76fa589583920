/*
 * Finds and records domain constraints, each identified by its set of oriented surface tags.
 * Adding looks for the same set first: a match gets new options, otherwise the pairs are checked
 * and a new constraint is appended.
 */
#include "kernel/constraints/domain_specification.h"

#include <algorithm>

namespace tfe {
namespace {

bool is_listed(const OrientedTag& face, std::span<const int> tags, std::span<const int> orientations) {
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (face == OrientedTag{tags[i], orientations[i]}) return true;
  }
  return false;
}

int read_faces(std::span<const int> tags, std::span<const int> orientations, List<OrientedTag>& faces) {
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const OrientedTag face{tags[i], orientations[i]};
    // Refusing repeats here is what lets the search compare by count.
    if ((face.orientation != 1 && face.orientation != -1) || faces.contains(face)) return kFailure;
    TFE_TRY(faces.push(face));
  }
  return faces.empty() ? kFailure : kOk;
}

}  // namespace

int tfe_domain_specification_find(const DomainSpecification& specification, std::span<const int> tags,
                                  std::span<const int> orientations) {
  const auto is_given = [&](const OrientedTag& face) { return is_listed(face, tags, orientations); };
  for (int position = 1; position <= specification.constraints.count(); ++position) {
    const List<OrientedTag>& faces = specification.constraints[position].faces;
    // Stored faces are distinct, so equal counts and every face being given mean equal sets.
    // Stored (3,+1), (4,+1) does not match given (3,+1), (3,+1), since (4,+1) is not listed.
    if (faces.count() == std::ssize(tags) && std::ranges::all_of(faces, is_given)) return position;
  }
  return 0;
}

int tfe_domain_specification_add_constraint(DomainSpecification& specification, std::span<const int> tags,
                                            std::span<const int> orientations, const DomainOptions& options) {
  if (const int position = tfe_domain_specification_find(specification, tags, orientations); position != 0) {
    // The cast assigns the options alone and leaves the faces as they are.
    static_cast<DomainOptions&>(specification.constraints[position]) = options;
    return kOk;
  }

  // Built aside and pushed when complete, so a bad pair leaves the specification unchanged.
  DomainConstraint constraint{options};
  if (read_faces(tags, orientations, constraint.faces) != kOk) return kFailure;
  return specification.constraints.push(std::move(constraint)) == kOk ? kOk : kFailure;
}

}  // namespace tfe
