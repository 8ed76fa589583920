// Which side of a cut each tetrahedron of the parent goes to.
#pragma once

#include "parallel/cut_zone.h"

namespace tfe {

struct Sides {
  IdArray<Side> of_tetra;
  IdArray<Side> of_surface_complex;
};

// By the centroids.
[[nodiscard]] int tfe_tsplit_assign_sides(const tfe_subdomain_t& subdomain, const tfe_cut_plane_t& plane, Sides& sides);

// The sides whose tetrahedra use each vertex.
[[nodiscard]] int tfe_tsplit_vertex_sides(const tfe_mesh_t& mesh, const Sides& sides, IdArray<Side>& of_vertex);

// For each vertex: kOnInterface, one more for each layer of tetrahedra between it and the interface, or 0 beyond.
using InterfaceLevels = IdArray<std::uint8_t>;
constexpr std::uint8_t kOnInterface = 1;

[[nodiscard]] int tfe_tsplit_mark_interface_vertices(const tfe_mesh_t& mesh, const Sides& sides, int layers,
                                                     InterfaceLevels& levels, int& interface_vertices);

// Lists the tetrahedra within some layers of the plane that lie in the model, as far as can be told yet.
[[nodiscard]] int tfe_tsplit_mark_layers(const tfe_subdomain_t& subdomain, const tfe_cut_plane_t& plane, int layers,
                                         tfe_intlist_t& tetras);

// Shrinks the interface by moving balls of vertices across, within some layers of where it is. Then it puts the balls
// outside the band back on their side, so that no pending triangle finds the interface in its way.
[[nodiscard]] int tfe_tsplit_smooth_interface(tfe_subdomain_t& subdomain, const CutZone& zone, int layers,
                                              Sides& sides);

// Keeps each complex whole, and on one side with the surface complexes on its faces.
[[nodiscard]] int tfe_tsplit_align_hybrid_sides(tfe_mesh_t& mesh, Sides& sides);

}  // namespace tfe
