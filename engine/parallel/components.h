// Finding the components of the volume across the leaves of a run.
//
// A region is a set of tetrahedra of one leaf that are connected through faces that are no triangle. A component is the
// regions that meet at the interfaces between leaves. Both are numbered from 1 over the whole run, with 0 for the
// outside. Meanwhile the domain of each tetrahedron holds its region.
#pragma once

#include <optional>

#include "pipeline/subdomain.h"

namespace tfe {

constexpr int kOutside = 0;

struct Region {
  int former_domain = 0;  // the record that its tetrahedra had in the leaf's domain table
  int component = kOutside;
  std::optional<int> tag;  // of the description of its component, when the run keeps that
  bool described = false;
};

// The component of a tetrahedron whose domain is its region.
inline int tfe_component_of(const IdList<Region>& regions, const TetraStore& tetras, int t) {
  const int region = tetras.domain[t];
  return region == kOutside ? kOutside : regions[region].component;
}

// A face on which a leaf ends without a triangle.
struct InterfaceFace {
  Triangle input_ids{};
  int region = kOutside;
};

// Appends the leaf's regions, in the order of their first tetrahedra, and its interface faces. A region that touches
// the start cube or the outer armor is the outside.
[[nodiscard]] int tfe_subdomain_collect_interface_faces(tfe_subdomain_t& leaf, IdList<Region>& regions,
                                                        List<InterfaceFace>& faces);

// Numbers the leaf's regions, which were numbered from 1, on from `before`.
void tfe_subdomain_shift_regions(tfe_subdomain_t& leaf, int before);

// Gives each region its component, and tells how many there are. They are numbered in the order of their first regions.
[[nodiscard]] int tfe_subdomain_join_components(IdList<Region>& regions, std::span<const InterfaceFace> faces,
                                                int& component_count);

// Gives the leaf a domain for each component that it reaches, tagged with its number, in place of the regions. The
// former domains become children of the new ones, so that a constraint which named a region still finds it.
[[nodiscard]] int tfe_subdomain_remap_domains(tfe_subdomain_t& leaf, const IdList<Region>& regions);

}  // namespace tfe
