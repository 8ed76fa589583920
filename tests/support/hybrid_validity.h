// The check of a mesh of hybrid elements as a host receives it, beside the tetrahedral one of mesh_validity.h.
#pragma once

#include <gtest/gtest.h>
#include <tessiva/mesh.h>

#include "support/mesh_soundness.h"

namespace tfe::test {

// The mesh is sound (mesh_soundness.h, with no boundary quadrangle met by two triangles) and its elements fill
// `volume`. An element with a warped quadrangle has no single volume: the mesh and the check may split it along
// different diagonals, and `tolerance` (relative) allows for that.
testing::AssertionResult is_valid_hybrid(const tessiva_mesh_t* mesh, double volume, double tolerance = 1e-9);

}  // namespace tfe::test
