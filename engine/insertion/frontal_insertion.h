// Frontal-Delaunay insertion: vertices are placed as by an advancing front, and connected by the Delaunay kernel.
#pragma once

#include "insertion/fill_marks.h"

namespace tfe {

// Fills the tetrahedra marked base, and marks done those that it accepts. With a host size function it first fills by
// the sizes of the vertices alone, then refines the whole. Points that could not be inserted stay as free vertices, and
// the tetrahedra end compacted.
//
// Needs what tfe_volins_insert_vertices prepares: neighbours, stamps, marks, a size and a tetrahedron for each vertex,
// the surface hashes and the insertion octree.
[[nodiscard]] int tfe_frontal_insert_vertices(tfe_mesh_t& mesh, const FillMarks& marks);

}  // namespace tfe
