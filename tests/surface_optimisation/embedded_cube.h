// A cube of 2^3 lattice cells, bounded by a closed surface of tag 1 and embedded in a lattice of 4^3 cells, so that
// every surface vertex has a closed ball, as in the start cube of a run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/search/tetra_search.h"
#include "support/mesh_fixtures.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe::test {

constexpr double kSpacing = 1000;

struct EmbeddedCube {
  Lattice lattice{.cells = 4, .spacing = kSpacing, .boundary = false};
  TestMesh owner = make_lattice(lattice);
  tfe_mesh_t& mesh = *owner;

  EmbeddedCube() {
    const auto inside = [](const Vec3& p) {
      return std::min({p.x, p.y, p.z}) > kSpacing && std::max({p.x, p.y, p.z}) < 3 * kSpacing;
    };
    const auto on_boundary = [](const Vec3& p) {
      const double lo = kSpacing;
      const double hi = 3 * kSpacing;
      return std::min({p.x, p.y, p.z}) >= lo && std::max({p.x, p.y, p.z}) <= hi &&
             (p.x == lo || p.x == hi || p.y == lo || p.y == hi || p.z == lo || p.z == hi);
    };
    for (const int t : LiveIds(mesh.tetras)) {
      const Tetra corners = mesh.tetras.vertices[t];
      if (!inside(centroid_of(mesh, corners))) continue;
      for (int face = 0; face < 4; ++face) {
        const Triangle f = outward_face(corners, face);
        const Vec3 centre = centroid_of(mesh, f);
        const bool in_a_side = on_boundary(mesh.point(f[0])) && on_boundary(mesh.point(f[1])) &&
                               on_boundary(mesh.point(f[2])) && !inside(centre) && on_boundary(centre);
        if (in_a_side) add_triangle(mesh, f, 1);
      }
    }
    EXPECT_EQ(tfe_mesh_ensure_volume_connectivity(mesh), kOk);
    EXPECT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
    EXPECT_EQ(tfe_mesh_build_edge_faces(mesh), kOk);
  }

  int vertex(int i, int j, int k) const { return lattice.vertex(i, j, k); }

  // A tetrahedron that holds the edge, and the edge's signed local number there.
  std::pair<int, int> edge(int a, int b) const {
    int t = 0;
    EXPECT_EQ(tfe_mesh_find_tetra_of_edge(mesh, {a, b}, true, t), kOk);
    return {t, t == 0 ? 0 : tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], {a, b})};
  }
};

// An optimiser's context on the mesh with its defaults and every triangle to work on; null when the triangle marks or
// the context cannot be made.
inline Owned<tfe_so_t> optimiser_on_every_triangle(tfe_mesh_t& mesh) {
  if (tfe_mesh_alloc_face_mark(mesh) != kOk) return nullptr;
  Owned<tfe_so_t> so = tfe_so_new(mesh);
  if (so == nullptr) return so;
  tfe_so_set_defaults(mesh, *so);
  for (const int f : LiveIds(mesh.triangles)) tfe_so_stamp_triangle(mesh, *so, f);
  return so;
}

}  // namespace tfe::test
