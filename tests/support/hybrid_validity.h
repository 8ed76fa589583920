// The check of a mesh of hybrid elements as a host receives it, beside the tetrahedral one of mesh_validity.h.
#pragma once

#include <gtest/gtest.h>
#include <tessiva/mesh.h>

namespace tfe::test {

// The tetrahedra, pyramids, prisms and hexahedra of the mesh have positive volumes that add up to `volume`, and every
// face of one element is either on the boundary or shared by exactly one other element with the same vertices. An
// element with a warped quadrangle has no single volume: the mesh and the check may split it along different diagonals,
// and `tolerance` (relative) allows for that.
testing::AssertionResult is_valid_hybrid(const tessiva_mesh_t* mesh, double volume, double tolerance = 1e-9);

// The number of elements of each kind: tetrahedra, pyramids, prisms, hexahedra.
std::array<int, 4> hybrid_counts(const tessiva_mesh_t* mesh);

}  // namespace tfe::test
