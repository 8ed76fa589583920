/*
 * Drives the meshing steps and the life cycle of a sub-domain, from import to the finished mesh.
 * Tests of single steps transfer the pending surface themselves and then call the pipeline on the
 * mesh; tests of the life cycle call the final mesh and finish functions on the sub-domain in that
 * order. Interrupt functions are used to end a run at a known point.
 */
#include "pipeline/steps.h"

#include "input_fixtures.h"
#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_slots.h"
#include "pipeline/pending_transfer.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

// A vertex that came from the host has a non-zero input id, so 0 marks one made by the mesher.
int count_new_vertices(const tfe_mesh_t& mesh) {
  int count = 0;
  for (const int v : LiveIds(mesh.vertices)) count += mesh.vertices.input_id[v] == 0 ? 1 : 0;
  return count;
}

TEST(Steps, AnInterruptedRunGoesOnWhereItStopped) {
  Root root(corner_surface());
  ASSERT_EQ(root.import(), kOk);
  ASSERT_EQ(tfe_subdomain_transfer_pending(*root.subdomain), kOk);
  tfe_mesh_t& mesh = root.mesh();
  // Passes last_step_done as the stop flag: 0 lets the first step run, and 1 stops the run after
  // it.
  const auto stop_after_first_step = [](int* stop, void* data) {
    *stop = static_cast<const tfe_mesh_t*>(data)->last_step_done;
    return 0;
  };
  tfe_subdomain_set_interrupt(*root.subdomain, stop_after_first_step, &mesh);

  EXPECT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::Boundary), kInterrupted);
  EXPECT_EQ(mesh.last_step_done, 1);
  // The start step is already done, so asking for it succeeds although the interrupt function
  // would still ask to stop.
  EXPECT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::Start), kOk);

  tfe_subdomain_set_interrupt(*root.subdomain, nullptr, nullptr);
  // Goes on from step 1 to step 3 once the interrupt function is removed.
  EXPECT_EQ(tfe_pipeline_run_steps(mesh, MeshingStep::Boundary), kOk);
  EXPECT_EQ(mesh.last_step_done, 3);
  EXPECT_TRUE(is_valid(mesh));
  EXPECT_TRUE(holds_its_surface(mesh));
}

TEST(Steps, TheVertexFilterIsGoneHoweverTheRunEnded) {
  Root root(corner_surface());
  ASSERT_EQ(root.import(), kOk);
  tfe_subdomain_set_interrupt(
      *root.subdomain, [](int* stop, void*) { return *stop = 1, 0; }, nullptr);
  const auto reject_all = [](const Vec3&, std::span<const double>, void*) { return true; };
  EXPECT_EQ(tfe_mesh_run_with_vertex_filter(root.mesh(), reject_all, nullptr), kInterrupted);
  // The filter belongs to one run and must be removed on the interrupted path as well.
  EXPECT_FALSE(root.mesh().vertex_filter);
  EXPECT_EQ(root.mesh().params.optimisation_level, OptimisationLevel::None);
}

TEST(LifeCycle, AFinishedLeafFillsItsSurfaceInInputUnits) {
  for (const bool internal_points : {true, false}) {
    SCOPED_TRACE(internal_points);
    // Legs of 6 with a size of 1 leave room for interior vertices, so whether any appear depends
    // on internal_points alone.
    Root root(corner_surface(6),
              {{"max_size", "1"}, {"optimisation", "no"}, {"internal_points", internal_points ? "yes" : "no"}});
    ASSERT_EQ(root.import(), kOk);
    ASSERT_EQ(tfe_subdomain_final_mesh(*root.subdomain), kOk);
    ASSERT_EQ(tfe_subdomain_finish(*root.subdomain), kOk);

    EXPECT_TRUE(is_valid(root.mesh()));
    const Snapshot result = snapshot_of(root.mesh());
    // The volume is 6 * 6 * 6 / 6 = 36 in the host's units, which shows that finishing has undone
    // the scaling of the frame.
    EXPECT_NEAR(result.volume, 36, 1e-9);
    // The four given sides are still whole; none was split.
    EXPECT_EQ(result.boundary.size(), 4U);
    EXPECT_EQ(count_new_vertices(root.mesh()) > 0, internal_points);

    tfe_intlist_t ids;
    ASSERT_EQ(tfe_subdomain_vertex_input_ids(*root.subdomain, ids), kOk);
    ASSERT_EQ(ids.count(), root.mesh().vertices.count);
    // The list counts from zero and the vertices from one, hence the + 1. Input point 4 is (0, 0,
    // 6).
    EXPECT_EQ(root.mesh().point(ids.find(4) + 1), (Vec3{0, 0, 6}));
  }
}

TEST(LifeCycle, AVolumeInputKeepsItsTags) {
  // Three tetrahedra round an edge. The two of tag 9 share no face.
  Input input{.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
              .tetrahedra = {{{1, 3, 4, 2}, 9}, {{1, 4, 5, 2}, 7}, {{1, 5, 6, 2}, 9}}};
  Input with_skin = input;
  // The closed skin of the three: 12 faces less the two shared pairs leaves 8 triangles.
  with_skin.triangles = {{{2, 3, 4}}, {{2, 4, 5}}, {{2, 5, 6}}, {{1, 4, 3}},
                         {{1, 5, 4}}, {{1, 6, 5}}, {{1, 3, 2}}, {{1, 2, 6}}};
  for (const Input* given : {&input, &with_skin}) {
    SCOPED_TRACE(given->triangles.size());
    Root root(*given);
    ASSERT_EQ(root.import(), kOk);
    ASSERT_EQ(tfe_subdomain_final_mesh(*root.subdomain), kOk);
    ASSERT_EQ(root.mesh().tetras.count, 3);
    for (int t = 1; t <= 3; ++t) EXPECT_EQ(tfe_mesh_tetra_domain_tag(root.mesh(), t), input.tetrahedra[t - 1].tag) << t;
  }
}

TEST(LifeCycle, AnUpdateTakesTheSizesThatTheHostHasAnOpinionOn) {
  Input input = corner_surface();
  // The tetrahedron makes this a volume input, so its vertices are in the mesh as 1 to 4 without a
  // transfer.
  input.tetrahedra = {{{1, 2, 3, 4}, 1}};
  Root root(input);
  ASSERT_EQ(root.import(), kOk);
  const tfe_mesh_t& mesh = root.mesh();
  // One old size serves for comparison with all of vertices 2 to 4, which start out equal.
  const double old_size = mesh.vertices.size[2];

  constexpr int kHostFailure = 42;
  root.session.size_functions.size_at_vertex = {[](int id, double* size, void*) {
    *size = std::array{0.5, -1.0, std::nan(""), 0.5}[id - 1];
    return id == 4 ? kHostFailure : 0;
  }};
  // The host's own code comes back unchanged, and the size set before the failure stays.
  EXPECT_EQ(tfe_subdomain_refresh_vertex_sizes(*root.subdomain), kHostFailure);
  EXPECT_EQ(mesh.vertices.size[1], 0.5 * mesh.frame.scale);
  // A new size moves no vertex, so each stays an input vertex.
  for (int v = 1; v <= 4; ++v) {
    EXPECT_EQ(mesh.vertices.has(v, VertexFlag::GivenSize), v == 1);
    EXPECT_TRUE(mesh.vertices.has(v, VertexFlag::Input));
    EXPECT_EQ(mesh.vertices.size[v] == old_size, v != 1);
  }
}

}  // namespace
}  // namespace tfe::test
