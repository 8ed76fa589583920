// How much of the volume of a domain a change of the surface takes from it or gives to it. Private to this folder.
#pragma once

#include <span>

#include "kernel/containers/list.h"
#include "kernel/containers/tuple_set.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// The volume of the live tetrahedra of each domain, by domain id (0 outside every domain), in the mesh's frame.
[[nodiscard]] int tfe_smo_measure_domains(const tfe_mesh_t& mesh, List<double>& volumes);

// Whether, with v at x, the triangles at v (`triangles`, but those that also hold `kept`, which a collapse of v onto
// `kept` removes) sweep more than `share` of the volume of a domain beside them into it or out of it. Each triangle
// sweeps the tetrahedron between it and its place after the change, which goes to the domain on one side and from the
// domain on the other, as the tetrahedra on its sides tell. `volumes` are the domains' as measured; a domain past them
// has no bound. v is at its place on entry and on return.
[[nodiscard]] int tfe_smo_sweeps_a_share(tfe_mesh_t& mesh, int v, const Vec3& x, const tfe_intset_t& triangles,
                                         int kept, std::span<const double> volumes, double share, bool& sweeps);

}  // namespace tfe
