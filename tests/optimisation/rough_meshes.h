// Valid meshes of poor shape, and what the optimiser's tests ask of a mesh afterwards.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/quality/tetra_quality.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {

constexpr double kSpacing = Lattice{}.spacing;

// A lattice whose inner vertices are thrown about as far as it stays valid, which leaves slivers.
inline TestMesh make_rough_lattice(int cells, MetricKind metric = MetricKind::Isotropic) {
  constexpr double kThrow = 0.7 * kSpacing;
  constexpr int kThrows = 4;
  TestMesh owner = make_lattice({.cells = cells, .metric = metric});
  tfe_mesh_t& mesh = *owner;
  std::mt19937 random(1);
  const auto shift = [&] { return kThrow * (2.0 * random() / std::mt19937::max() - 1); };
  for (const int v : LiveIds(mesh.vertices)) {
    for (int i = 0; i < kThrows && !mesh.vertices.is_surface(v); ++i) {
      const Vec3 before = mesh.point(v);
      mesh.vertices.point[v] += Vec3{shift(), shift(), shift()};
      for (const int t : LiveIds(mesh.tetras)) {
        const Tetra& corners = mesh.tetras.vertices[t];
        if (holds(corners, v) && tfe_geom_orient3d(mesh, corners) <= 1) mesh.vertices.point[v] = before;
      }
    }
  }
  return owner;
}

// Measured afresh, without the caches.
inline double shape_of(const tfe_mesh_t& mesh, int t) {
  const Tetra& corners = mesh.tetras.vertices[t];
  return tfe_quality_tetra_plain(mesh, corners, tfe_geom_orient3d(mesh, corners));
}

inline double worst_shape(const tfe_mesh_t& mesh) {
  double worst = 1;
  for (const int t : LiveIds(mesh.tetras)) worst = std::min(worst, shape_of(mesh, t));
  return worst;
}

inline int live_vertices(const tfe_mesh_t& mesh) { return mesh.vertices.count - mesh.vertices.deleted; }

// Live vertices that no tetrahedron holds.
inline int orphans(const tfe_mesh_t& mesh) {
  std::set<int> used;
  for (const int t : LiveIds(mesh.tetras)) used.insert(mesh.tetras.vertices[t].begin(), mesh.tetras.vertices[t].end());
  return live_vertices(mesh) - static_cast<int>(used.size());
}

// Tetrahedra by their points, which outlive a renumbering.
using Cells = std::set<std::set<std::array<double, 3>>>;

template <typename Wanted>
Cells cells_of(const tfe_mesh_t& mesh, Wanted wanted) {
  Cells cells;
  for (const int t : LiveIds(mesh.tetras)) {
    if (!wanted(t)) continue;
    Cells::value_type cell;
    for (const int v : mesh.tetras.vertices[t]) cell.insert(to_array(mesh.point(v)));
    cells.insert(cell);
  }
  return cells;
}

inline Cells cells_of(const tfe_mesh_t& mesh) {
  return cells_of(mesh, [](int) { return true; });
}

inline bool has_cells(const tfe_mesh_t& mesh, const Cells& cells) {
  return std::ranges::includes(cells_of(mesh), cells);
}

constexpr int kRegion = 7;

// Gives kRegion to the tetrahedra whose centroid lies below this x, and returns the others.
inline Cells colour_below(tfe_mesh_t& mesh, double x) {
  EXPECT_EQ(tfe_mesh_alloc_tetra_mark(mesh), kOk);
  for (const int t : LiveIds(mesh.tetras)) {
    mesh.tetras.mark[t] = centroid_of(mesh, mesh.tetras.vertices[t]).x < x ? kRegion : kRegion - 1;
  }
  return cells_of(mesh, [&](int t) { return mesh.tetras.mark[t] != kRegion; });
}

inline int times_said(const TestMesh& mesh, std::string_view fragment) {
  return static_cast<int>(std::ranges::count_if(
      mesh.messages(), [&](const HostMessage& m) { return m.text.find(fragment) != m.text.npos; }));
}

}  // namespace tfe::test
