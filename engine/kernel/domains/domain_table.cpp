/*
 * Keeps the domain records and answers questions about them by a depth-first search through their
 * children. An id is a position in the table, counted from 1, and the records made from the
 * specification have the number of their constraint as id. The yes-or-no questions hand a test to
 * search_tree, most directly or through any_constraint; the test either settles a record or leaves
 * it to the children.
 */
#include "kernel/domains/domain_table.h"

#include <algorithm>
#include <optional>

#include "kernel/constraints/domain_specification.h"

namespace tfe {
namespace {

// Far above any real nesting of domains; it keeps the search off the end of the stack.
constexpr int kMaxNesting = 1000;

// The records through which a search came down.
struct Lineage {
  int domain;
  int depth;
  // Points into the stack frame of the calling search, so the chain needs no allocation and is
  // valid only while that search runs.
  const Lineage* parent;
};

bool has_record(const tfe_mesh_t& mesh, int domain) { return mesh.domains && mesh.domains->has_position(domain); }

const DomainConstraint* constraint_of(const tfe_mesh_t& mesh, const Domain& record) {
  return tfe_domain_specification_constraint(mesh.params.domain_specification, record.constraint);
}

// Whether answer(record) is true. A record for which it gives nothing is true when one of its children is.
template <typename Answer>
bool search_tree(const tfe_mesh_t& mesh, int domain, const Answer& answer, const Lineage* above = nullptr) {
  // Stops cycles: if 5 has child 7 and 7 has child 5, the second visit to 5 gives false and the
  // search goes on with the next child. A record reached by two separate branches is still
  // searched twice.
  for (const Lineage* ancestor = above; ancestor != nullptr; ancestor = ancestor->parent) {
    if (ancestor->domain == domain) return false;
  }
  // An id without a record is asked as an empty one, so the test still decides what that means.
  const Domain missing;
  const Domain& record = has_record(mesh, domain) ? (*mesh.domains)[domain] : missing;
  if (const std::optional<bool> own = answer(record)) return *own;

  const Lineage here{domain, above == nullptr ? 1 : above->depth + 1, above};
  // A record at the depth limit is itself asked, but its children are not and count as false.
  return here.depth < kMaxNesting &&
         std::ranges::any_of(record.children, [&](int child) { return search_tree(mesh, child, answer, &here); });
}

// A record's own constraint is final even when the test fails on it; its children are then not
// asked.
template <typename Test>
bool any_constraint(const tfe_mesh_t& mesh, int domain, Test test) {
  return search_tree(mesh, domain, [&](const Domain& record) -> std::optional<bool> {
    const DomainConstraint* constraint = constraint_of(mesh, record);
    if (constraint == nullptr) return std::nullopt;
    return test(*constraint);
  });
}

}  // namespace

int tfe_tags_create_domain_table(tfe_mesh_t& mesh) {
  if (mesh.domains) return kOk;
  IdList<Domain> table;
  TFE_TRY(table.resize(tfe_domain_specification_count(mesh.params.domain_specification)));
  for (int domain = 1; domain <= table.count(); ++domain) table[domain].constraint = domain;
  // Moved in only when complete, so a failure leaves the mesh without a table.
  mesh.domains = std::move(table);
  return kOk;
}

int tfe_tags_add_domain(tfe_mesh_t& mesh, int& domain) { return tfe_tags_add_composite_domain(mesh, {}, domain); }

int tfe_tags_add_composite_domain(tfe_mesh_t& mesh, std::span<const int> children, int& domain) {
  domain = 0;
  // Once this has made an empty table, tfe_tags_create_domain_table does nothing, so records for
  // the constraints must be created before.
  if (!mesh.domains) mesh.domains.emplace();
  Domain record;
  TFE_TRY(record.children.append(children));
  TFE_TRY(mesh.domains->push(std::move(record)));
  domain = mesh.domains->count();
  return kOk;
}

int tfe_tags_add_child(tfe_mesh_t& mesh, int domain, int child) {
  if (child == 0) return kOk;
  return has_record(mesh, domain) ? (*mesh.domains)[domain].children.push(child) : kFailure;
}

void tfe_tags_free_children(tfe_mesh_t& mesh, int domain) {
  if (!has_record(mesh, domain)) return;
  (*mesh.domains)[domain].children.release();
  (*mesh.domains)[domain].in_use = false;
}

int tfe_tags_copy_record(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j) {
  if (!has_record(source, i) || !has_record(target, j)) return kFailure;
  const Domain& record = (*source.domains)[i];
  // Copied aside first, so a failure leaves the target record as it was. The child ids keep the
  // source's numbering.
  tfe_intlist_t children;
  TFE_TRY(children.append(record.children));
  (*target.domains)[j] = {record.tag, record.constraint, record.in_use, std::move(children)};
  return kOk;
}

bool tfe_tags_any_implicit(const tfe_mesh_t& mesh, int domain) {
  return any_constraint(mesh, domain, [](const DomainConstraint& constraint) { return constraint.is_implicit(); });
}

bool tfe_tags_any_artificial(const tfe_mesh_t& mesh, int domain) {
  return any_constraint(mesh, domain, [](const DomainConstraint& constraint) { return constraint.is_artificial(); });
}

bool tfe_tags_is_explicit_only(const tfe_mesh_t& mesh, int domain) {
  return !tfe_tags_any_implicit(mesh, domain) && !tfe_tags_any_artificial(mesh, domain);
}

// Searches for an exception and negates the result. A union of an artificial domain and a record
// without constraint or children has one in the second, so the answer is false.
bool tfe_tags_all_artificial(const tfe_mesh_t& mesh, int domain) {
  const auto is_exception = [&](const Domain& record) -> std::optional<bool> {
    if (const DomainConstraint* constraint = constraint_of(mesh, record)) return !constraint->is_artificial();
    if (record.children.empty()) return true;
    return std::nullopt;
  };
  return !search_tree(mesh, domain, is_exception);
}

bool tfe_tags_any_kept(const tfe_mesh_t& mesh, int domain) {
  return any_constraint(mesh, domain, [](const DomainConstraint& constraint) { return constraint.keep; });
}

bool tfe_tags_refers_to_constraint(const tfe_mesh_t& mesh, int domain, int constraint) {
  // Unlike any_constraint, a record with a different constraint does not end the search; its
  // children are still asked.
  return constraint != 0 && search_tree(mesh, domain, [&](const Domain& record) {
           return record.constraint == constraint ? std::optional(true) : std::nullopt;
         });
}

bool tfe_tags_second_option(const tfe_mesh_t& mesh, int domain) {
  if (!has_record(mesh, domain)) return false;
  const DomainConstraint* constraint = constraint_of(mesh, (*mesh.domains)[domain]);
  return constraint != nullptr && constraint->second_option;
}

}  // namespace tfe
