// The regions that the triangles cut the tetrahedra into, and the domain that each belongs to.
#pragma once

#include "kernel/mesh/triangle_sides.h"

namespace tfe {

enum class ComponentKind {
  Unresolved,
  Merged,  // absorbed by another
  Outside,
  Explicit,
  Implicit,
  ExplicitImplicit,  // explicit, of a constraint with its second option
  Artificial,
};

struct tfe_domcomp_component_t {
  ComponentKind kind = ComponentKind::Unresolved;
  int domain = 0;
  double volume = 0;
  bool touches_cube = false;
  List<TriangleSide> boundary;  // the sides that it sees
};

struct tfe_domcomp_t {
  IdList<tfe_domcomp_component_t> components;
  IdArray<std::array<int, 2>> at_triangle;  // the component on each side, 0 for none

  int across(const TriangleSide& side) const { return at_triangle[side.triangle][1 - side.side]; }
};

[[nodiscard]] int tfe_domcomp_find_components(tfe_mesh_t& mesh, tfe_domcomp_t& composition);

// Leaves none unresolved: a component takes what its own boundary declares, else an explicit neighbour's domain, else
// it is outside when a neighbour is, else it gets a new domain.
[[nodiscard]] int tfe_domcomp_resolve_components(tfe_mesh_t& mesh, tfe_domcomp_t& composition);

}  // namespace tfe
