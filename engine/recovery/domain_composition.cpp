/*
 * Turns the regions between the recovered triangles into the final domains. Components are found
 * and resolved, neighbours of the same domain are merged, and pieces that remain apart get domain
 * records of their own. The result is then written to the sides of the triangles, and triangles
 * that no longer separate anything are retired. The composition's table of components at each
 * triangle links the steps: merging rewrites it, and the later removal relies on the rewritten
 * numbers.
 */
#include "recovery/domain_composition.h"

#include "kernel/constraints/domain_specification.h"
#include "kernel/domains/domain_table.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"
#include "recovery/bookkeeping.h"
#include "recovery/components.h"

namespace tfe {
namespace {

using Component = tfe_domcomp_component_t;

// An absorbed component with a longer boundary is more than the overlap of two bodies.
constexpr int kSuspiciousBoundary = 89;

// The triangles between two merged components go, and hand their tags to the rest of the absorbed one's boundary.
struct Merge {
  // Both lists hold triangle ids. They are gathered during merging but used only after the side
  // domains are written.
  tfe_intlist_t between;
  tfe_intlist_t heirs;
};

// False without a domain table or side domains, and also when no domain has a constraint that is
// other than implicit; the whole composition is then skipped.
bool has_something_to_compose(const tfe_mesh_t& mesh) {
  if (!mesh.domains || !mesh.triangles.side_domains.exists()) return false;
  return std::any_of(mesh.domains->begin(), mesh.domains->end(), [&](const Domain& domain) {
    const auto* constraint = tfe_domain_specification_constraint(mesh.params.domain_specification, domain.constraint);
    return constraint != nullptr && !constraint->is_implicit();
  });
}

// Implicit and artificial components never merge here, even when their domains are equal.
bool belong_together(const Component& a, const Component& b) {
  return a.kind == b.kind && a.domain == b.domain &&
         (a.kind == ComponentKind::Outside || a.kind == ComponentKind::Explicit ||
          a.kind == ComponentKind::ExplicitImplicit);
}

int tfe_domcomp_merge_components(const tfe_mesh_t& mesh, tfe_domcomp_t& composition, int absorbed, int absorbing,
                                 Merge& merge) {
  Component& from = composition.components[absorbed];
  Component& into = composition.components[absorbing];
  if (from.boundary.count() > kSuspiciousBoundary) {
    tfe_mesh_log(mesh, kVerboseStages, "  Suspicious merge of large component (%d triangles)\n", from.boundary.count());
  }
  // Both lists must be complete before the table is rewritten, because `across` reads it. If 4 is
  // absorbed by 7, a triangle with 7 on one side and 4 on the other is between them, and the rest
  // of 4's boundary becomes heirs.
  for (const TriangleSide& side : into.boundary) {
    if (composition.across(side) == absorbed) TFE_TRY(merge.between.push(side.triangle));
  }
  for (const TriangleSide& side : from.boundary) {
    if (composition.across(side) != absorbing) TFE_TRY(merge.heirs.push(side.triangle));
  }

  // From here a triangle between the two shows the absorbing component on both sides.
  for (const TriangleSide& side : from.boundary) composition.at_triangle[side.triangle][side.side] = absorbing;
  TFE_TRY(into.boundary.append(from.boundary));
  into.volume += from.volume;
  // Resetting also empties the boundary and sets the domain to 0, so the later passes over all
  // components have nothing to do for this one.
  from = {.kind = ComponentKind::Merged};
  return kOk;
}

int merge_neighbours(const tfe_mesh_t& mesh, tfe_domcomp_t& composition, List<Merge>& merges) {
  const auto& components = composition.components;
  for (int f = 1; f <= mesh.triangles.count; ++f) {
    // These are copies, so the swap below leaves the table alone. Since each merge rewrites the
    // table, one scan follows chains: once 1 has gone into 2, a triangle between 1 and 3 reads 2
    // and 3.
    auto [absorbed, absorbing] = composition.at_triangle[f];
    if (absorbed == 0 || absorbing == 0 || absorbed == absorbing) continue;
    if (!belong_together(components[absorbed], components[absorbing])) continue;
    // The smaller volume is absorbed; with equal volumes it is the component on side 0.
    if (components[absorbed].volume > components[absorbing].volume) std::swap(absorbed, absorbing);
    TFE_TRY(merges.push({}));
    TFE_TRY(tfe_domcomp_merge_components(mesh, composition, absorbed, absorbing, merges.back()));
  }
  tfe_mesh_log(mesh, kVerboseStages, "Domain composition merged %d components\n", merges.count());
  return kOk;
}

// Each further piece of a domain gets a record of its own, with the same tag.
int separate_pieces(tfe_mesh_t& mesh, tfe_domcomp_t& composition) {
  tfe_intset_t taken;
  int splits = 0;
  for (Component& component : composition.components) {
    if (component.domain == 0) continue;
    // The first piece keeps the number and each later one gets a new record: three pieces of
    // domain 5 end up as 5 and two new domains. The old number is copied because the call
    // overwrites `component.domain`.
    if (const int whole = component.domain; taken.contains(whole)) {
      TFE_TRY(tfe_tags_add_composite_domain(mesh, std::array{whole}, component.domain));
      (*mesh.domains)[component.domain].tag = (*mesh.domains)[whole].tag;
      ++splits;
    }
    TFE_TRY(taken.append(component.domain));
  }
  tfe_mesh_log(mesh, kVerboseStages, "Domain composition splitted %d domains\n", splits);
  tfe_mesh_log(mesh, kVerboseStages, "Domain composition prepared %d domains\n", taken.count());
  return kOk;
}

// An implicit component keeps on its boundary the domains that a wrap will close, and only those.
bool overrides_declaration(tfe_mesh_t& mesh, ComponentKind kind, const TriangleSide& side) {
  // True means that the component's domain replaces the declared one. Components of the other
  // kinds always replace it.
  if (kind != ComponentKind::Implicit && kind != ComponentKind::ExplicitImplicit) return true;
  const int declared = side.domain(mesh);
  if (!tfe_tags_is_explicit_only(mesh, declared)) return false;
  if (kind == ComponentKind::Implicit) {
    return !mesh.params.wrap.outside_component && !tfe_tags_second_option(mesh, declared);
  }
  // The far side is read as it stands at this moment, so it may already hold what an earlier
  // component wrote there.
  return !tfe_tags_any_artificial(mesh, side.opposite().domain(mesh));
}

void write_side_domains(tfe_mesh_t& mesh, const tfe_domcomp_t& composition) {
  // Cleared for all records first, so that only domains still held by a component end up in use.
  for (Domain& domain : *mesh.domains) domain.in_use = false;
  for (const Component& component : composition.components) {
    for (const TriangleSide& side : component.boundary) {
      if (overrides_declaration(mesh, component.kind, side)) side.domain(mesh) = component.domain;
    }
    if (component.domain != 0) (*mesh.domains)[component.domain].in_use = true;
  }
}

int remove_merged_triangles(tfe_mesh_t& mesh, tfe_recovery_t& state, const List<Merge>& merges) {
  tfe_intset_t merged;
  int composed = 0;
  for (const Merge& merge : merges) {
    for (const int f : merge.between) {
      TFE_TRY(merged.insert(f));
      // With too many heirs the tags are not handed on, but the triangle is already in `merged`
      // and is retired all the same.
      if (merge.heirs.count() > kSuspiciousBoundary) {
        tfe_mesh_log(mesh, kVerboseStages, "  Suspicious compositon of %d triangles ignored\n", merge.heirs.count());
        continue;
      }
      for (const int heir : merge.heirs) TFE_TRY(tfe_mesh_merge_face_tags(mesh, heir, f));
      // Counts transfers, not distinct triangles: two triangles between and three heirs add 6.
      composed += merge.heirs.count();
    }
  }
  // Retiring waits until every merge has handed on its tags, since an heir of one merge can lie
  // between the components of a later one and must pass its tags on first.
  for (int entry = merged.count(); entry >= 1; --entry) {
    tfe_recover_mark_triangle_composed(mesh, state, merged.key(entry));
  }
  tfe_mesh_log(mesh, kVerboseStages, "Domain composition merged %d triangles and composed %d triangles\n",
               merged.count(), composed);
  return kOk;
}

void remove_inner_triangles(tfe_mesh_t& mesh, tfe_recovery_t& state, const tfe_domcomp_t& composition) {
  int removed = 0;
  for (const int f : LiveIds(mesh.triangles)) {
    const auto [front, back] = composition.at_triangle[f];
    // The same component on both sides means that the triangle separates nothing. Those in a
    // component without a domain stay.
    if (front == 0 || front != back || composition.components[front].domain == 0) continue;
    tfe_recover_mark_triangle_composed(mesh, state, f);
    ++removed;
  }
  tfe_mesh_log(mesh, kVerboseStages, "Domain composition removed %d triangles\n", removed);
}

// Outside and merged components are in none of the four counts, so the total covers only
// components that make up domains.
void report_kinds(const tfe_mesh_t& mesh, const tfe_domcomp_t& composition) {
  const auto count = [&](ComponentKind kind) {
    return static_cast<int>(std::count_if(composition.components.begin(), composition.components.end(),
                                          [&](const Component& component) { return component.kind == kind; }));
  };
  const std::array n{count(ComponentKind::Explicit), count(ComponentKind::Implicit),
                     count(ComponentKind::ExplicitImplicit), count(ComponentKind::Artificial)};
  tfe_mesh_log(mesh, kVerboseStages,
               "Domain composition finalized %d domains (%d explicit, %d implicit,  %d explicit-implicit and %d "
               "artificial)\n",
               n[0] + n[1] + n[2] + n[3], n[0], n[1], n[2], n[3]);
}

}  // namespace

int tfe_domcomp_run(tfe_mesh_t& mesh, tfe_recovery_t& state) {
  if (!has_something_to_compose(mesh)) return kOk;
  tfe_domcomp_t composition;
  List<Merge> merges;
  TFE_TRY(tfe_domcomp_find_components(mesh, composition));
  TFE_TRY(tfe_domcomp_resolve_components(mesh, composition));
  // Merging must come before separating: two touching pieces given different numbers would no
  // longer count as belonging together.
  TFE_TRY(merge_neighbours(mesh, composition, merges));
  TFE_TRY(separate_pieces(mesh, composition));

  write_side_domains(mesh, composition);
  TFE_TRY(remove_merged_triangles(mesh, state, merges));
  remove_inner_triangles(mesh, state, composition);
  report_kinds(mesh, composition);
  return kOk;
}

}  // namespace tfe
