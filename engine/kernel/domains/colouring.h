// Which domain each tetrahedron belongs to. Domains are held on the sides of the triangles while the volume changes
// under them, and per tetrahedron once the boundary is in place.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Moves the domains from the tetrahedra onto the sides of the triangles.
[[nodiscard]] int tfe_mesh_store_face_side_domains(tfe_mesh_t& mesh);

// Moves the domains from the sides of the triangles into the tetrahedra; each fills only the first region that sees it.
// When the tetrahedra have flags, excludes the exterior, and the enclosed components if the run wants none.
[[nodiscard]] int tfe_mesh_build_domains(tfe_mesh_t& mesh);

// Extends a list of seeds with the tetrahedra that they reach across faces that are no triangle, and leaves them all
// with the newest stamp. A tetrahedron whose domain is not the first seed's is taken, but the fill stops there.
[[nodiscard]] int tfe_mesh_flood_fill_tetra(tfe_mesh_t& mesh, tfe_intlist_t& tetras);

// Gives a new domain and tag to each region that is not excluded and has none, then notes which domains are in use.
// Needs the flags and domains of the tetrahedra, and the tag system.
[[nodiscard]] int tfe_mesh_create_domain_tags(tfe_mesh_t& mesh);

// Excludes the domains that no kept constraint reaches, deletes the triangles and edges that lie wholly among excluded
// tetrahedra, compacts, and frees the hashes. Does nothing without a domain specification.
[[nodiscard]] int tfe_mesh_drop_unwanted_domains(tfe_mesh_t& mesh);

// Flags as InTetra every surface edge and triangle that bounds a tetrahedron.
[[nodiscard]] int tfe_mesh_flag_surface_in_volume(tfe_mesh_t& mesh);

}  // namespace tfe
