#include "kernel/constraints/domain_specification.h"

#include <tessiva_tfe.h>

#include "kernel/containers/owned.h"

using namespace tfe;

namespace {

bool are_pairs(const int* tags, const int* orientations, int count) {
  return tags != nullptr && orientations != nullptr && count > 0;
}

int add_constraint(DomainSpecification* specification, const int* tags, const int* orientations, int count,
                   const DomainOptions& options) {
  if (specification == nullptr || !are_pairs(tags, orientations, count)) return kFailure;
  return tfe_domain_specification_add_constraint(*specification, {tags, tags + count},
                                                 {orientations, orientations + count}, options);
}

}  // namespace

tessiva_tfe_domain_specification_t* tessiva_tfe_domain_specification_new(tessiva_context_t* context) {
  return context == nullptr ? nullptr : make_owned<DomainSpecification>().release();
}

void tessiva_tfe_domain_specification_delete(tessiva_tfe_domain_specification_t* specification) {
  destroy_owned(specification);
}

int tessiva_tfe_domain_specification_add_explicit_constraint(tessiva_tfe_domain_specification_t* specification,
                                                             const int* tags, const int* orientations, int count,
                                                             int keep, int wrap) {
  return add_constraint(specification, tags, orientations, count,
                        {.kind = DomainKind::Explicit, .keep = keep != 0, .second_option = wrap != 0});
}

int tessiva_tfe_domain_specification_add_implicit_constraint(tessiva_tfe_domain_specification_t* specification,
                                                             const int* tags, const int* orientations, int count,
                                                             int keep, int wrap) {
  return add_constraint(specification, tags, orientations, count,
                        {.kind = DomainKind::Implicit, .keep = keep != 0, .second_option = wrap != 0});
}

int tessiva_tfe_domain_specification_add_artificial_constraint(tessiva_tfe_domain_specification_t* specification,
                                                               const int* tags, const int* orientations, int count,
                                                               int keep) {
  return add_constraint(specification, tags, orientations, count, {.kind = DomainKind::Artificial, .keep = keep != 0});
}

int tessiva_tfe_domain_specification_find_domain_constraint(const tessiva_tfe_domain_specification_t* specification,
                                                            const int* tags, const int* orientations, int count) {
  if (specification == nullptr || !are_pairs(tags, orientations, count)) return 0;
  return tfe_domain_specification_find(*specification, {tags, tags + count}, {orientations, orientations + count});
}
