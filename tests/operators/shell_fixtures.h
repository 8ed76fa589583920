// Fixtures of the shell and face operators.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/search/tetra_search.h"
#include "operators/edge_shell.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {

constexpr tfe_shell_opts_t kAnyValidChange{
    .min_volume = 1e-8, .min_ring = 3, .max_ring = kMaxRingSize, .flags = SHELL_KEEP_CONSTRAINTS};

constexpr tfe_shell_opts_t with_flags(std::uint32_t flags, tfe_shell_opts_t opts = kAnyValidChange) {
  opts.flags = flags;
  return opts;
}

// The shell of one edge and nothing else. The edge joins the two poles, and the ring's ids follow theirs.
constexpr int kSouth = 1;
constexpr int kNorth = 2;
constexpr int ring_id(int position) { return 3 + position; }

inline std::vector<Vec3> regular_ring(int n, double radius = 1000) {
  std::vector<Vec3> ring;
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * std::numbers::pi * i / n;
    ring.push_back({radius * std::cos(angle), radius * std::sin(angle), 0});
  }
  return ring;
}

inline TestMesh make_spindle(const std::vector<Vec3>& ring, double height = 1000, bool boundary = false) {
  std::vector<Vec3> points{{0, 0, -height}, {0, 0, height}};
  points.insert(points.end(), ring.begin(), ring.end());
  const int n = static_cast<int>(ring.size());
  std::vector<Tetra> tetras;
  for (int i = 0; i < n; ++i) tetras.push_back({kSouth, kNorth, ring_id(i), ring_id((i + 1) % n)});
  return make_mesh(points, tetras, {.boundary = boundary});
}

// Two tetrahedra on the triangle (1, 2, 3), which is face 3 of the first; their apexes are 4 and 5.
inline TestMesh make_bipyramid(double height = 500, bool boundary = false) {
  std::vector<Vec3> points = regular_ring(3);
  points.insert(points.end(), {{0, 0, height}, {0, 0, -height}});
  return make_mesh(points, {{1, 2, 3, 4}, {3, 2, 1, 5}}, {.boundary = boundary});
}

// With every list that an operator has to keep current.
inline TestMesh make_listed_lattice(const Lattice& lattice) {
  TestMesh mesh = make_lattice(lattice);
  EXPECT_EQ(tfe_mesh_build_vertex_edges(*mesh), kOk);
  EXPECT_EQ(tfe_mesh_build_edge_faces(*mesh), kOk);
  EXPECT_EQ(tfe_mesh_build_edge_tetra_lists(*mesh), kOk);
  return mesh;
}

inline bool build_shell(tfe_mesh_t& mesh, tfe_shell_t& shell, const Edge& edge = {kSouth, kNorth}, int start = 0) {
  bool built = false;
  EXPECT_EQ(tfe_shell_build(mesh, shell, edge[0], edge[1], start, built), kOk);
  return built;
}

// Whether some tetrahedron has all of these vertices, found without the mesh's own links.
inline bool is_in_tetra(const tfe_mesh_t& mesh, std::initializer_list<int> vertices) {
  for (const int t : LiveIds(mesh.tetras)) {
    if (std::ranges::all_of(vertices, [&](int v) { return holds(mesh.tetras.vertices[t], v); })) return true;
  }
  return false;
}

inline int live_tetras(const tfe_mesh_t& mesh) { return mesh.tetras.count - mesh.tetras.deleted; }

}  // namespace tfe::test
