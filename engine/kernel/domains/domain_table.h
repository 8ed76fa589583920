// The table of a mesh's domains, mesh.domains. A record stands for a constraint of the domain specification, for a
// region found by colouring, or for the union of its children. Records are never removed.
#pragma once

#include <span>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Creates the table with one record for each domain constraint. Does nothing when the table exists.
[[nodiscard]] int tfe_tags_create_domain_table(tfe_mesh_t& mesh);

inline int tfe_tags_domain_count(const tfe_mesh_t& mesh) { return mesh.domains ? mesh.domains->count() : 0; }

// Each appends a record and tells its id. A failure adds nothing.
[[nodiscard]] int tfe_tags_add_domain(tfe_mesh_t& mesh, int& domain);
[[nodiscard]] int tfe_tags_add_composite_domain(tfe_mesh_t& mesh, std::span<const int> children, int& domain);

// Does nothing for child 0.
[[nodiscard]] int tfe_tags_add_child(tfe_mesh_t& mesh, int domain, int child);

// Also marks the record as not in use.
void tfe_tags_free_children(tfe_mesh_t& mesh, int domain);

// Copies record i into record j of another mesh, which exists already.
[[nodiscard]] int tfe_tags_copy_record(const tfe_mesh_t& source, int i, tfe_mesh_t& target, int j);

// A record answers by its constraint, or through its children when it has none. An id that is not in the table answers
// like a record that has neither.
bool tfe_tags_any_implicit(const tfe_mesh_t& mesh, int domain);
bool tfe_tags_any_artificial(const tfe_mesh_t& mesh, int domain);
bool tfe_tags_is_explicit_only(const tfe_mesh_t& mesh, int domain);  // neither of the two above
bool tfe_tags_all_artificial(const tfe_mesh_t& mesh, int domain);    // false without constraint and children
bool tfe_tags_any_kept(const tfe_mesh_t& mesh, int domain);          // stays when irrelevant domains are discarded

// Whether the record or one of its descendants stands for that constraint.
bool tfe_tags_refers_to_constraint(const tfe_mesh_t& mesh, int domain, int constraint);

// The second option of the record's own constraint; false when it has none.
bool tfe_tags_second_option(const tfe_mesh_t& mesh, int domain);

}  // namespace tfe
