// The implicit domains of an engine mesh as a polyhedral body: one volume per implicit domain that has a boundary,
// bounded by faces that are patches of triangles of one tag, with body edges where patches meet along mesh edges and
// body vertices where they meet at points. Points are in input units; a face's triangles turn their normals out of
// the volume that lists it with +1.
#pragma once

#include <vyr/polyhedral.h>

#include "kernel/mesh/mesh.h"
#include "parallel/input_points.h"

namespace tfe {

// Needs the volume connectivity, the triangles round each edge and the domains of the tetrahedra. The body is the
// caller's, null when no domain is implicit. The tag map, when there is one, receives the tag of each face, of each
// edge and of the vertices at their ends. Builds the neighbours of the tetrahedra when it must, and frees them again;
// changes nothing else. On a failure the body is null. The host's own vertices take their coordinates from `given`.
[[nodiscard]] int tfe_polybody_build_for_domains(tfe_mesh_t& mesh, const InputPoints& given, VyrPolyCellTagMap* tag_map,
                                                 VyrPolyBody*& body);

}  // namespace tfe
