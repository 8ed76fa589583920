// Finding the components of the volume across the leaves of a run.
//
// A region is a set of tetrahedra of one leaf that are connected through faces that are no triangle. A component is the
// regions that meet at the interfaces between leaves. Both are numbered from 1 over the whole run, with 0 for the
// outside. Meanwhile the domain of each tetrahedron holds its region, and then its component.
#pragma once

#include "pipeline/subdomain.h"

namespace tfe {

constexpr int kOutside = 0;

struct Region {
  int former_domain = 0;  // the record that its tetrahedra had in the leaf's domain table
  int component = kOutside;
};

// A face on which a leaf ends without a triangle.
struct InterfaceFace {
  Triangle input_ids{};
  int region = kOutside;
};

// Appends the leaf's regions, in the order of their first tetrahedra, and its interface faces. A region that touches
// the start cube or the outer armor is the outside.
[[nodiscard]] int tfe_subdomain_collect_interface_faces(tfe_subdomain_t& leaf, IdList<Region>& regions,
                                                        List<InterfaceFace>& faces);

// Gives each region its component, and tells how many there are. They are numbered in the order of their first regions.
[[nodiscard]] int tfe_subdomain_join_components(IdList<Region>& regions, std::span<const InterfaceFace> faces,
                                                int& component_count);

// Replaces the region of each tetrahedron by its component.
void tfe_subdomain_remap_domains(tfe_subdomain_t& leaf, const IdList<Region>& regions);

}  // namespace tfe
