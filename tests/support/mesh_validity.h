// The one check of a tetrahedral mesh: EXPECT_TRUE(is_valid(mesh, before)), with before = snapshot_of(mesh).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kernel/mesh/mesh.h"

namespace tfe::test {

// What an operation must keep. It holds points and no ids, so it outlives a compaction.
struct Snapshot {
  using Face = std::array<std::array<double, 3>, 3>;

  double volume = 0;           // the true volume, not the six-fold one
  std::vector<Face> boundary;  // the faces that have one tetrahedron, sorted
};

Snapshot snapshot_of(const tfe_mesh_t& mesh);

// Tetrahedra join live vertices and have volumes positive both rounded and exactly, no two lie on the same side of a
// face, and the counts of deleted entities are right. So are the neighbours, incident tetrahedra, cached volumes,
// hashes and incidence lists, whichever exist.
testing::AssertionResult is_valid(const tfe_mesh_t& mesh);

// An operation that may split, swap or slide the outer faces keeps only the volume.
enum class Keep { VolumeAndBoundary, Volume };

// Valid, and filling the same space as before.
testing::AssertionResult is_valid(const tfe_mesh_t& mesh, const Snapshot& before, Keep keep = Keep::VolumeAndBoundary);

// Every live triangle is a face of a live tetrahedron, and every live edge an edge of one.
testing::AssertionResult holds_its_surface(const tfe_mesh_t& mesh);

}  // namespace tfe::test
