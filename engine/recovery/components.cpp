/*
 * Divides the tetrahedra of a mesh into connected components and decides which domain each belongs
 * to. The first entry point floods from tetrahedra not yet taken, and notes for both sides of a
 * surface triangle which component lies there. The second needs these notes: it settles what it
 * can from the domains declared on a component's own boundary, then lets unresolved components
 * take over an explicit domain, or else the outside, from their neighbours. Components that are
 * still unresolved get new domains. Component ids start at 1, and 0 stands for no component.
 */
#include "recovery/components.h"

#include "kernel/domains/colouring.h"
#include "kernel/domains/domain_table.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

using Component = tfe_domcomp_component_t;

int add_component(const tfe_mesh_t& mesh, const tfe_intlist_t& tetras, tfe_domcomp_t& composition) {
  TFE_TRY(composition.components.push({}));
  Component& component = composition.components.back();
  for (const int t : tetras) {
    const Tetra& corners = mesh.tetras.vertices[t];
    // Six tetrahedra at most fill a parallelepiped, which is what the determinant measures: a
    // value of 3 adds a volume of 0.5. The sum is signed.
    component.volume += tfe_geom_orient3d(mesh, corners) / 6;
    for (int face = 3; face >= 0; --face) {
      if (mesh.vertices.kind(corners[face]) == VertexKind::CubeCorner) component.touches_cube = true;
      const std::optional<TriangleSide> side = side_at_face(mesh, t, face);
      if (!side) continue;
      // The component was pushed just before, so the count is its own id. The same triangle may be
      // noted from its other side by another component, or by this one.
      composition.at_triangle[side->triangle][side->side] = composition.components.count();
      TFE_TRY(component.boundary.push(*side));
    }
  }
  return kOk;
}

// What the triangles of a component's boundary declare, in the order met.
struct Declarations {
  // As a set it holds a domain once, however many triangles declare it, so the counts below are of
  // domains and not of triangles.
  tfe_intset_t own;
  tfe_intlist_t artificial;
  int explicit_count = 0;
  int wrapped_count = 0;  // explicit domains whose constraint asks for a wrap of their own
  int implicit_count = 0;
  int best_explicit = 0;
  bool faces_artificial = false;
};

// The lowest id wins, but never at the cost of a domain that is to be kept.
bool is_preferred(const tfe_mesh_t& mesh, int domain, int current) {
  return current == 0 || (domain < current && (tfe_tags_any_kept(mesh, domain) || !tfe_tags_any_kept(mesh, current)));
}

int read_declarations(tfe_mesh_t& mesh, const Component& component, Declarations& declared) {
  for (const TriangleSide& side : component.boundary) {
    if (side.domain(mesh) != 0) TFE_TRY(declared.own.insert(side.domain(mesh)));
    if (tfe_tags_any_artificial(mesh, side.opposite().domain(mesh))) declared.faces_artificial = true;
  }
  for (const int domain : declared.own) {
    if (tfe_tags_any_implicit(mesh, domain)) ++declared.implicit_count;
    if (tfe_tags_any_artificial(mesh, domain)) TFE_TRY(declared.artificial.push(domain));
    if (!tfe_tags_is_explicit_only(mesh, domain)) continue;
    ++declared.explicit_count;
    if (tfe_tags_second_option(mesh, domain)) ++declared.wrapped_count;
    if (is_preferred(mesh, domain, declared.best_explicit)) declared.best_explicit = domain;
  }
  return kOk;
}

// One domain stands for itself; several get a composite record and tag.
int unite(tfe_mesh_t& mesh, const tfe_intlist_t& domains, int& united) {
  united = domains.front();
  if (domains.count() == 1) return kOk;
  int tag = 0;
  // The tag is folded up pair by pair: starting from 0, it is combined with the tag of the first
  // domain, the result with that of the second, and so on.
  for (const int domain : domains) TFE_TRY(tfe_tags_composite_of_pair(mesh, tag, (*mesh.domains)[domain].tag, tag));
  TFE_TRY(tfe_tags_add_composite_domain(mesh, domains, united));
  (*mesh.domains)[united].tag = tag;
  return kOk;
}

int tfe_domcomp_identify_component(tfe_mesh_t& mesh, Component& component) {
  Declarations declared;
  TFE_TRY(read_declarations(mesh, component, declared));
  // With nothing declared on its own sides, a component can be told by its surroundings alone.
  // Touching the cube overrides an artificial domain across the boundary, so the order of the two
  // lines matters.
  if (declared.own.empty()) {
    if (declared.faces_artificial) component.kind = ComponentKind::Implicit;
    if (component.touches_cube) component.kind = ComponentKind::Outside;
    return kOk;
  }

  const bool leaks = declared.explicit_count > 0 && component.touches_cube;
  if (leaks) {
    tfe_mesh_log(mesh, kVerboseStages,
                 " Potential leak detected from %d explicit domain(s) and %d implicit domain(s) to outside\n",
                 declared.explicit_count, declared.implicit_count);
  }
  // A leak is what a wrap closes: the outer wrap, or the own wraps of all the leaking domains. Like implicit domains,
  // such a component is left to it.
  const bool left_to_wraps =
      leaks && (mesh.params.wrap.outside_component || declared.wrapped_count == declared.explicit_count);
  // One explicit and two implicit domains are left to the wrap if the component reaches the cube.
  // Two leaking explicit domains with one wrap between them, no implicit domain and no outer wrap
  // match no branch below, and the kind stays as it was for the later reductions.
  if ((declared.implicit_count > 0 && (leaks || declared.explicit_count == 0)) || left_to_wraps) {
    component.kind = ComponentKind::Implicit;
  } else if (declared.explicit_count == 0) {
    component.kind = ComponentKind::Artificial;
    TFE_TRY(unite(mesh, declared.artificial, component.domain));
  } else if (!leaks) {
    // Of several explicit domains just the preferred one is kept, and the artificial ones are
    // united with it. Without artificial domains the list has one entry and no composite is made.
    tfe_intlist_t members;
    TFE_TRY(members.push(declared.best_explicit));
    TFE_TRY(members.append(declared.artificial));
    TFE_TRY(unite(mesh, members, component.domain));
    component.kind =
        tfe_tags_second_option(mesh, component.domain) ? ComponentKind::ExplicitImplicit : ComponentKind::Explicit;
  }
  return kOk;
}

void tfe_domcomp_reduce_explicit(const tfe_mesh_t& mesh, const tfe_domcomp_t& composition, Component& component) {
  for (const TriangleSide& side : component.boundary) {
    const int neighbour = composition.across(side);
    const int domain = neighbour == 0 ? 0 : composition.components[neighbour].domain;
    if (domain == 0 || !tfe_tags_is_explicit_only(mesh, domain) || tfe_tags_second_option(mesh, domain)) continue;
    // The lowest domain among the neighbours wins, whatever the order of the triangles. Neighbours
    // whose domain has the second option are passed over.
    if (component.domain == 0 || domain < component.domain) component.domain = domain;
    component.kind = ComponentKind::Explicit;
  }
}

void reduce_outside(const tfe_mesh_t& /*mesh*/, const tfe_domcomp_t& composition, Component& component) {
  for (const TriangleSide& side : component.boundary) {
    const int neighbour = composition.across(side);
    if (neighbour != 0 && composition.components[neighbour].kind == ComponentKind::Outside) {
      component.kind = ComponentKind::Outside;
    }
  }
}

int count_unresolved(const tfe_domcomp_t& composition) {
  return static_cast<int>(std::count_if(composition.components.begin(), composition.components.end(),
                                        [](const Component& c) { return c.kind == ComponentKind::Unresolved; }));
}

template <typename Rule>
void apply_while_it_helps(const tfe_mesh_t& mesh, tfe_domcomp_t& composition, Rule rule, const char* name) {
  int left = count_unresolved(composition);
  // Starting one above the count lets the first pass run. Counts of 5, 3, 2 and 2 mean three
  // passes, the last of which gained nothing. Components settled within a pass can already help
  // later ones in it.
  for (int before = left + 1; left > 0 && left < before; left = count_unresolved(composition)) {
    before = left;
    for (Component& component : composition.components) {
      if (component.kind == ComponentKind::Unresolved) rule(mesh, composition, component);
    }
  }
  tfe_mesh_log(mesh, kVerboseStages, "Domain composition could not reduce %d components %s\n", left, name);
}

}  // namespace

int tfe_domcomp_find_components(tfe_mesh_t& mesh, tfe_domcomp_t& composition) {
  IdArray<bool> taken;
  TFE_TRY(taken.assign(mesh.tetras.count, false));
  TFE_TRY(composition.at_triangle.assign(mesh.triangles.count, {}));
  tfe_intlist_t tetras;
  for (const int seed : LiveIds(mesh.tetras)) {
    if (taken[seed]) continue;
    TFE_TRY(tetras.assign(1, seed));
    TFE_TRY(tfe_mesh_flood_fill_tetra(mesh, tetras));
    for (const int t : tetras) taken[t] = true;
    TFE_TRY(add_component(mesh, tetras, composition));
  }
  tfe_mesh_log(mesh, kVerboseStages, "Domain composition identified %d components for %d domains\n",
               composition.components.count(), tfe_tags_domain_count(mesh));
  return kOk;
}

int tfe_domcomp_resolve_components(tfe_mesh_t& mesh, tfe_domcomp_t& composition) {
  for (Component& component : composition.components) TFE_TRY(tfe_domcomp_identify_component(mesh, component));
  tfe_mesh_log(mesh, kVerboseStages, "Domain composition identified %d components to reduce\n",
               count_unresolved(composition));
  // The explicit rule runs to its end first, so a component between an explicit domain and the
  // outside takes the domain. What it cannot settle may then become outside.
  apply_while_it_helps(mesh, composition, tfe_domcomp_reduce_explicit, "(explicit reduction) ");
  apply_while_it_helps(mesh, composition, reduce_outside, "(outside reduction)");

  tfe_mesh_log(mesh, kVerboseStages, "Domain composition created new domains for %d components\n",
               count_unresolved(composition));
  for (Component& component : composition.components) {
    if (component.kind != ComponentKind::Unresolved) continue;
    TFE_TRY(tfe_tags_add_domain(mesh, component.domain));
    component.kind = ComponentKind::Explicit;
  }
  return kOk;
}

}  // namespace tfe
