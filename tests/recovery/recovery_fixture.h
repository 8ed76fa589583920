// A start mesh that holds the vertices of a surface and is ready for the recovery operators:
//
//   Recovery run(twisted(3));
//   ASSERT_EQ(tfe_recover_edge_swap(run.mesh, run.missing_edges()[0], run.params, run.state, present), kOk);
//   EXPECT_TRUE(run.is_intact());
#pragma once

#include <stdexcept>
#include <vector>

#include "api/surfaces.h"
#include "insertion/surface_vertices.h"
#include "kernel/domains/tags.h"
#include "kernel/search/tetra_search.h"
#include "operators/missing_entities.h"
#include "recovery/bookkeeping.h"
#include "recovery/strategy.h"
#include "recovery/surface_recovery.h"
#include "support/mesh_validity.h"
#include "support/start_mesh.h"

namespace tfe::test {

// The ids in the mesh of vertices of the surface, which counts them from 1.
template <std::size_t N>
constexpr std::array<int, N> in_mesh(std::array<int, N> ids) {
  for (int& id : ids) id = vertex_of_point(id - 1);
  return ids;
}

// A row of a table of operators.
template <typename Entity>
struct NamedOperator {
  const char* name;
  RecoveryOperator<Entity> recover;
  bool at_resolution = false;
};

struct RecoveryOptions {
  double length = 0.1;  // the spacing of the points; a hundredth of it is the numerical resolution
  int iteration = 11;   // of the pass, which sets the strategy
  bool at_resolution = false;
  bool intersection_phase = false;
};

// Edges and triangles keep their positions in the surface as ids and input ids. It throws when it cannot be built.
struct Recovery {
  TestMesh owner;
  tfe_mesh_t& mesh = *owner;
  tfe_recovery_t state;
  RecoveryStrategy strategy;
  tfe_recover_params_t& params = strategy.params;
  Snapshot before;

  explicit Recovery(const HostMesh& surface, const RecoveryOptions& options = {}) {
    mesh.params.enforce_numerical_resolution = options.at_resolution;
    mesh.params.resilient_insertion = params.intersection_phase = options.intersection_phase;
    require(build_start_mesh(mesh, surface.points, options.length));
    // Before the triangles, which the insertion would keep: the operators are to find much that is missing.
    require(tfe_insert_surface_vertices(mesh));
    for (const Element<2>& edge : surface.edges) {
      enter(mesh.edges, add_edge(mesh, in_mesh(edge.vertices), edge.tag), EdgeFlag::Input);
    }
    for (const Element<3>& triangle : surface.triangles) {
      enter(mesh.triangles, add_triangle(mesh, in_mesh(triangle.vertices), triangle.tag), TriangleFlag::Input);
    }
    require(tfe_tags_build_tag_system(mesh));
    require(tfe_recover_prepare_mesh(mesh));
    if (options.intersection_phase) require(tfe_recover_prepare_splitting(mesh));
    require(tfe_recover_collect_missing(mesh, state.missing));
    tfe_recover_change_strategy(mesh, state.missing, options.iteration, strategy);
    before = snapshot_of(mesh);
  }

  testing::AssertionResult is_intact() const { return is_valid(mesh, before); }

  bool has(const Edge& edge) const {
    int t = 0;
    require(tfe_mesh_find_tetra_of_edge(mesh, edge, /*global=*/false, t));
    return t != 0;
  }
  bool has(const Triangle& triangle) const {
    int t = 0;
    require(tfe_mesh_find_tetra_of_triangle(mesh, triangle, /*global=*/false, t));
    return t != 0;
  }

  // As the mesh stands, whatever the state says.
  std::vector<Edge> missing_edges() const { return missing(mesh.edges, 0); }
  std::vector<Triangle> missing_triangles() const { return missing(mesh.triangles, 1); }

  int steiner_vertices() const { return tfe_mesh_count_vertices_of_kind(mesh, VertexKind::Steiner); }

  static void require(int status) {
    if (status != kOk) throw std::runtime_error("the recovery fixture failed");
  }

 private:
  template <typename Store, typename Flag>
  static void enter(Store& store, int id, Flag input) {
    store.set(id, input);
    require(store.input_id.set(id, id));
  }

  template <typename Store>
  std::vector<typename decltype(Store::vertices)::value_type> missing(const Store& store, int list) const {
    std::array<tfe_intlist_t, 2> ids;
    require(tfe_recover_list_missing(mesh, ids[0], ids[1]));
    std::vector<typename decltype(Store::vertices)::value_type> entities;
    for (const int id : ids[list]) entities.push_back(store.vertices[id]);
    return entities;
  }
};

}  // namespace tfe::test
