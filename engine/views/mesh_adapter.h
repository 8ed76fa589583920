// Views of an engine mesh through the host's mesh interface: all of it, the part of one domain constraint, or the
// entities of one edge, face or vertex tag. A view copies nothing; its services read the mesh when asked.
//
// Numbering, as the engine has it, gaps included: vertex v is engine vertex v; elements run over the edges 1..E, then
// the triangles E+1..E+F, then the tetrahedra E+F+1..E+F+T; domain d is engine domain d. A quadrangle or a hybrid
// element is listed once, at the index of its first triangle or tetrahedron. Excluded tetrahedra, and vertices that
// only they hold, are left out. Coordinates are in input units, and every element has orientation 0.
//
// The caller owns a view and deletes it; it gives back every service with Release(). Each new service first makes sure
// that the mesh has its surface lookups. A service reads as empty once the mesh is renumbered or gone (see MeshWatch):
// make new services after an update of the mesh.
#pragma once

#include <vyr/mesh_interface.h>

#include "kernel/mesh/mesh_watch.h"
#include "parallel/input_points.h"

namespace tfe {

// Each gives a new view, or null with a status: kFailure when the watch has ended, the status of building the surface
// lookups, or kNoMemory. The view reads the host's own coordinates of its vertices from `given`, which must live as
// long as the watched mesh.
[[nodiscard]] int tfe_adapter_new_all(const MeshWatch& watch, const InputPoints& given, VyrIMshMesh*& view);
// `constraint` is a position in the domain specification, from 1.
[[nodiscard]] int tfe_adapter_new_domain_constraint(const MeshWatch& watch, const InputPoints& given, int constraint,
                                                    VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_edge(const MeshWatch& watch, const InputPoints& given, int tag, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_face(const MeshWatch& watch, const InputPoints& given, int tag, VyrIMshMesh*& view);
[[nodiscard]] int tfe_adapter_new_vertex(const MeshWatch& watch, const InputPoints& given, int tag, VyrIMshMesh*& view);

}  // namespace tfe
