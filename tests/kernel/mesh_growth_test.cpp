/*
 * Checks that the arrays of a mesh grow, shrink, shift and move without losing data, also when
 * memory runs out. Reserving changes the capacity, preparing opens free slots in the middle of the
 * vertex range, and relocation puts arrays into fresh blocks. Most results are judged by comparing
 * the mesh with a snapshot taken beforehand. The failure cases repeat one long sequence of
 * operations and let a later allocation fail each time, until the sequence ends undisturbed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/tetra_measures.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

TEST(MeshGrowth, GrowsByATenthOrToTheNeed) {
  struct Case {
    int capacity, count, more, expected;
  };
  // With capacity 1000 and 995 in use, 5 more fit exactly. Another 10 need 1005, so a tenth is
  // added, giving 1100. Another 200 need 1195, which is more than a tenth gives, so the need
  // decides. A negative request changes nothing.
  for (const Case& c : {Case{0, 0, 5, 11000}, Case{0, 0, 20000, 20000}, Case{1000, 995, 5, 1000},
                        Case{1000, 995, 10, 1100}, Case{1000, 995, 200, 1195}, Case{0, 0, -1, 0}}) {
    TestMesh mesh;
    ASSERT_EQ(tfe_mesh_realloc(*mesh, {.vertices = c.capacity}), kOk);
    mesh->vertices.count = c.count;
    EXPECT_EQ(tfe_mesh_reserve_vertices(*mesh, c.more), kOk);
    EXPECT_EQ(mesh->vertices.capacity, c.expected);
  }

  TestMesh mesh = make_lattice();
  // The count plus this request exceeds the range of int; the call has to report a lack of memory
  // and not wrap round to a small number.
  EXPECT_EQ(tfe_mesh_reserve_tetra(*mesh, std::numeric_limits<int>::max()), kNoMemory);
  // The capacity also has to cover the watermark, which here outweighs the 200 vertices asked for.
  EXPECT_EQ(tfe_mesh_realloc(*mesh, {.vertices = 200, .box_watermark = 20000}), kOk);
  EXPECT_EQ(mesh->vertices.capacity, 20100);
}

TEST(MeshGrowth, AReusedSlotForgetsItsEarlierEntity) {
  TestMesh owner = make_lattice();
  tfe_mesh_t& mesh = *owner;
  const int v = mesh.vertices.count;
  const int t = mesh.tetras.count;
  ASSERT_EQ(tfe_mesh_set_vertex_tag(mesh, v, 5), kOk);
  ASSERT_EQ(tfe_mesh_set_element_global_id(mesh, t, 9), kOk);
  mesh.vertices.set(v, VertexFlag::Required);
  mesh.tetras.set(t, TetraFlag::Excluded);
  // Fills the quality cache, so that a value left in the slot would be noticed below.
  ASSERT_GT(tfe_quality_tet_cached(mesh, t), 0);

  tfe_mesh_delete_vertex(mesh, v);
  tfe_mesh_delete_tetra(mesh, t);
  // Deleting the last entity lowers the count and leaves no hole, so nothing is counted as deleted
  // and the next new entity gets the same id.
  EXPECT_EQ(mesh.vertices.deleted + mesh.tetras.deleted, 0);

  ASSERT_EQ(tfe_mesh_new_vertex(mesh, VertexKind::Steiner), v);
  EXPECT_EQ(mesh.vertices.flags[v], static_cast<int>(VertexKind::Steiner));
  EXPECT_EQ(mesh.vertices.tag[v], 0);
  EXPECT_EQ(mesh.vertices.tetra[v], 0);
  EXPECT_EQ(mesh.vertices.size[v], 0);

  ASSERT_EQ(tfe_mesh_append_tet(mesh), t);
  // An appended tetrahedron counts as deleted until it is given corners.
  EXPECT_TRUE(mesh.tetras.is_deleted(t));
  EXPECT_FALSE(mesh.tetras.is_excluded(t));
  EXPECT_EQ(mesh.tetras.input_id[t], 0);
  EXPECT_EQ(mesh.tetras.quality[t], kUnsetQuality);
}

TEST(MeshGrowth, OpensSlotsAboveTheWatermarkAndEveryReferenceFollows) {
  TestMesh owner = make_lattice();
  tfe_mesh_t& mesh = *owner;
  const Snapshot before = snapshot_of(mesh);
  mesh.vertices.box_watermark = 8;
  mesh.frame = {.offset = {1, 2, 3}, .scale = 2};
  mesh.last_step_done = 3;
  mesh.cfd_box_corners = {9, 27};
  ASSERT_EQ(tfe_mesh_set_vertex_tag(mesh, 9, 4), kOk);
  // Arrays without spare room force the opening of slots to reallocate them, the optional tag
  // array included.
  ASSERT_EQ(mesh.vertices.tag.trim(), kOk);
  ASSERT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
  ASSERT_EQ(tfe_mesh_fit_arrays(mesh), kOk);

  ASSERT_EQ(tfe_mesh_prepare_memory(mesh, 3, 10, 20), kOk);

  EXPECT_TRUE(is_valid(mesh, before));
  EXPECT_TRUE(holds_its_surface(mesh));
  // Three slots open right above watermark 8, as 9 to 11. The old vertex 9 becomes 12 with its
  // tag, 27 becomes 30, and unused box corners stay 0.
  EXPECT_EQ(mesh.vertices.box_watermark, 11);
  EXPECT_EQ(mesh.vertices.tag[9], 0);
  EXPECT_EQ(mesh.vertices.tag[12], 4);
  EXPECT_EQ(mesh.cfd_box_corners, (std::array<int, 8>{12, 30}));
  EXPECT_EQ(mesh.triangles.capacity, mesh.triangles.count + 20);
  EXPECT_EQ(mesh.last_step_done, 0);

  ASSERT_EQ(tfe_mesh_add_scaled_vertex(mesh, {1, 1, 1}, 5), 9);
  // Input is multiplied by the scale and then shifted by the offset: 1 * 2 + {1, 2, 3} gives {3,
  // 4, 5}. The size is only scaled, from 5 to 10.
  EXPECT_EQ(mesh.point(9), (Vec3{3, 4, 5}));
  EXPECT_EQ(mesh.vertices.scalar_size[9], 10);
  EXPECT_TRUE(mesh.vertices.is_surface(9) && mesh.vertices.has(9, VertexFlag::Input));
  EXPECT_EQ(tfe_mesh_add_scaled_vertex(mesh, {}, 1), 10);
}

TEST(MeshAttributes, MetricsAreScaledAndFollowTheirObjects) {
  TestMesh owner = make_lattice({.cells = 1, .metric = MetricKind::Anisotropic});
  tfe_mesh_t& mesh = *owner;
  mesh.frame.scale = 2;
  tfe_mesh_set_vertex_size_from_input(mesh, 1, Tensor{4, 0, 8, 0, 0, 12});
  // A metric tensor holds inverse squared lengths, so scale 2 divides the entries by 4.
  EXPECT_EQ(mesh.vertices.metric[1].tensor, (Tensor{1, 0, 2, 0, 0, 3}));

  mesh.vertices.metric[2] = mesh.vertices.metric[1];
  // Before the objects go, their tensors are written to the plain array, so the metric of vertex 2
  // is not lost.
  tfe_mesh_free_vertex_metric_objects(mesh);
  EXPECT_EQ(mesh.vertices.tensor[2], (Tensor{1, 0, 2, 0, 0, 3}));
}

TEST(MeshAttributes, AnInputIdSpreadsOverItsComplex) {
  TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  int pyramid = 0;
  ASSERT_EQ(tfe_complex_store_create(mesh), kOk);
  ASSERT_EQ(tfe_complex_add(mesh, ComplexType::Pyramid, std::array{1, 2, 4, 3, 8}, pyramid), kOk);
  ASSERT_EQ(tfe_complex_set_tetras(mesh, pyramid, std::array{1, 2}), kOk);

  // Tetrahedra 1 and 2 make up the pyramid, so the id set on one reaches the other, while 3 is
  // outside.
  ASSERT_EQ(tfe_mesh_set_element_global_id(mesh, 2, 7), kOk);
  EXPECT_EQ(mesh.tetras.input_id[1], 7);
  EXPECT_EQ(mesh.tetras.input_id[3], 0);
}

// Grows, shrinks and renumbers every kind of entity.
int rework(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_fit_arrays(mesh));
  TFE_TRY(tfe_mesh_reserve_tetra(mesh, 100));
  TFE_TRY(tfe_mesh_alloc_tetra_spheres(mesh));
  // The array is released first so that the next call really has to allocate it.
  mesh.tetras.neighbours.release();
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  TFE_TRY(tfe_mesh_build_edge_tetra_lists(mesh));
  TFE_TRY(tfe_mesh_set_vertex_tag(mesh, 20, 1));
  tfe_mesh_new_modified_sets(mesh);
  TFE_TRY(tfe_mesh_mark_face_modified(mesh, mesh.triangles.vertices[1]));
  TFE_TRY(tfe_mesh_prepare_memory(mesh, 2, 5, 5));
  tfe_mesh_delete_face(mesh, 1);
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_build_volume_connectivity(mesh));
  return tfe_mesh_compact_and_rescale(mesh);
}

TEST(MeshGrowth, AnyFailedAllocationLeavesAUsableMeshAndLeaksNothing) {
  const std::int64_t blocks = live_allocations();
  for (const auto mode : {FailingAllocation::Mode::Once, FailingAllocation::Mode::FromThenOn}) {
    bool failed = true;
    // Fails the n-th allocation for n = 1, 2, 3 and so on. The round in which no failure happens
    // has covered the whole sequence and ends the loop.
    for (int n = 1; failed; ++n) {
      SCOPED_TRACE(n);
      TestMesh mesh = make_lattice();
      const Snapshot before = snapshot_of(*mesh);
      {
        // The inner block ends the failures before the checks, which may need memory themselves.
        const FailingAllocation failure(n, mode);
        const int status = rework(*mesh);
        failed = failure.happened();
        // Success is accepted despite a failed allocation, since some steps, such as relocation,
        // can do without the memory.
        ASSERT_TRUE(status == kOk || (failed && status == kNoMemory)) << status;
      }
      ASSERT_TRUE(is_valid(*mesh, before));
      // The same mesh must pass through the whole sequence once memory is back, not merely look
      // valid.
      ASSERT_EQ(rework(*mesh), kOk);
      ASSERT_TRUE(is_valid(*mesh, before));
    }
  }
  EXPECT_EQ(live_allocations(), blocks);
}

// Relocation moves each array and no value, and an array that cannot move stays where it is, whole.
TEST(MeshGrowth, RelocatedArraysHoldTheSameValuesInFreshBlocks) {
  TestMesh mesh = make_lattice();
  ASSERT_EQ(tfe_mesh_alloc_tetra_neighbours(*mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_vertex_edges(*mesh), kOk);
  ASSERT_EQ(tfe_mesh_set_vertex_tag(*mesh, 20, 3), kOk);
  const Snapshot before = snapshot_of(*mesh);
  const std::vector<Vec3> points(&mesh->vertices.point[1], &mesh->vertices.point[1] + mesh->vertices.count);
  const std::vector<Tetra> tetras(&mesh->tetras.vertices[1], &mesh->tetras.vertices[1] + mesh->tetras.count);

  const std::int64_t blocks = live_allocations();
  // Each round lets another array fail to move; the call returns no status, and the mesh must
  // remain complete.
  for (int n = 1; n <= 3; ++n) {
    const FailingAllocation failure(n);
    tfe_mesh_relocate_arrays(*mesh);
    EXPECT_TRUE(failure.happened());
  }
  const Vec3* const old_points = &mesh->vertices.point[1];
  tfe_mesh_relocate_arrays(*mesh);
  EXPECT_NE(&mesh->vertices.point[1], old_points);
  // Each moved array gives up its old block, so the number of live blocks is unchanged.
  EXPECT_EQ(live_allocations(), blocks);

  EXPECT_TRUE(std::equal(points.begin(), points.end(), &mesh->vertices.point[1]));
  EXPECT_TRUE(std::equal(tetras.begin(), tetras.end(), &mesh->tetras.vertices[1]));
  EXPECT_EQ(mesh->vertices.tag[20], 3);
  EXPECT_TRUE(is_valid(*mesh, before));
}

}  // namespace
}  // namespace tfe::test
