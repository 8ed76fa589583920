// The neighbourhood of a cut, which is meshed in the parent so that both children start from one interface.
#pragma once

#include "parallel/oriented_grid.h"

namespace tfe {

enum class PointRole : std::uint8_t {
  StaysPending,
  InZone,      // brings its edges and triangles along
  Transition,  // only grades the mesh away from the zone, or is needed by an entity of it
};

// The arrays go by the numbers of the pending records.
struct CutZone {
  tfe_cut_plane_t plane;
  tfe_xgrid_t grid;
  IdArray<PointRole> points;
  IdArray<bool> edges;
  IdArray<bool> triangles;
  bool takes_everything = false;  // layers and hybrid filling need the whole surface before any cut
  IdArray<int> vertex_of_point;   // once inserted; 0 for a point that stays pending
};

template <typename T>
int count_selected(const IdArray<T>& selection) {
  int count = 0;
  for (int i = 1; i <= selection.capacity(); ++i) count += selection[i] != T{} ? 1 : 0;
  return count;
}

[[nodiscard]] int tfe_tsplit_build_grid(const tfe_subdomain_t& subdomain, CutZone& zone);

// Selects the pending entities that cross the plane or come close to it, and flags the grid.
[[nodiscard]] int tfe_tsplit_select_crossing(const tfe_subdomain_t& subdomain, CutZone& zone);

// Moves them into the mesh. Their edge, triangle and quadrangle records go; the point records stay.
[[nodiscard]] int tfe_tsplit_insert_selection(tfe_subdomain_t& subdomain, CutZone& zone);

// Fills a band of about four sizes on either side of the plane, away from the surface that is still pending.
[[nodiscard]] int tfe_tsplit_insert_volume_vertices(tfe_subdomain_t& subdomain, CutZone& zone);

// The keys under which an input seed would lie on either side of a triangle given by references.
std::array<Triangle, 2> seed_keys_of(const tfe_subdomain_t& subdomain, const Triangle& references);

}  // namespace tfe
