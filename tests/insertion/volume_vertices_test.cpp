/*
 * Tests the filling of a volume with vertices, from its single steps up to the complete call. The
 * steps are the candidate point over a front face, the filter that turns candidates into vertices,
 * the marks for tetrahedra whose edges already have the right length, and the thinning and
 * cleaning of what is there. They mostly work on a jittered lattice cube with a known number of
 * inner vertices, so expected counts follow from the number of cells. The tests of the steps
 * prepare marks or search structures themselves, while those of the complete call check that it
 * builds and releases its own.
 */
#include "insertion/volume_vertices.h"

#include <gtest/gtest.h>

#include "insertion/cleaning.h"
#include "insertion/complying_marks.h"
#include "insertion/front_candidate.h"
#include "insertion/front_filter.h"
#include "insertion/vertex_thinning.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/selection.h"
#include "sizing/point_filter.h"
#include "support/failing_allocator.h"
#include "support/host_size_function.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

constexpr double kSpacing = 1000;
constexpr FillMarks kMarks{.base = 1, .transient = 2, .done = 3};

// A jittered cube whose surface has the size of the spacing, as the boundary recovery leaves it.
TestMesh make_cube(int cells, MetricKind metric = MetricKind::Isotropic) {
  TestMesh mesh = make_lattice({.cells = cells, .spacing = kSpacing, .jitter = 0.1, .metric = metric});
  const double side = cells * kSpacing;
  mesh->input_box = {{}, {side, side, side}};
  mesh->parts = {.first = 1, .middle = 1, .last = 1, .total = 1};
  // The limit is twice the side of the cube, too large to take effect. A gradation of 1 has the
  // logarithm 0, and the two fields are set together so that they agree.
  mesh->params.max_size = 2 * side;
  mesh->params.gradation = 1;
  mesh->params.log_gradation = 0;
  return mesh;
}

// The same with nothing inside but what the cleaning cannot remove.
TestMesh make_hollow_cube(int cells, MetricKind metric = MetricKind::Isotropic) {
  TestMesh mesh = make_cube(cells, metric);
  EXPECT_EQ(tfe_clean_volume_vertices(*mesh), kOk);
  return mesh;
}

int count_in_mesh(const tfe_mesh_t& mesh, VertexKind kind) {
  int count = 0;
  // A live vertex without a tetrahedron is stored but not part of the mesh, so it is not counted.
  for (const int v : LiveIds(mesh.vertices)) count += mesh.vertices.kind(v) == kind && mesh.vertices.tetra[v] != 0;
  return count;
}

void mark_all_to_fill(tfe_mesh_t& mesh) {
  // The marks must exist before they are reset. A failed ASSERT leaves only this helper, and the
  // calling test goes on.
  ASSERT_EQ(tfe_mesh_alloc_tetra_mark(mesh), kOk);
  tfe_volins_reset_marks(mesh, kMarks);
}

// An equilateral face of this side in the middle of a cube of 4 cells, with its normal along z.
Triangle add_face(tfe_mesh_t& mesh, double side) {
  const auto corner = [&](double x, double y) {
    return add_vertex(mesh, {2000 + x * side, 2000 + y * side, 2000}, VertexKind::Volume, kSpacing);
  };
  // The height of an equilateral triangle of side 1. Shifting the corners by a third of it puts
  // the centroid, not the base, at the middle of the cube.
  const double height = std::sqrt(0.75);
  return {corner(-0.5, -height / 3), corner(0.5, -height / 3), corner(0, 2 * height / 3)};
}

TEST(FrontCandidate, CompletesATetrahedronOfTheWantedSize) {
  TestMesh owner = make_cube(4);
  tfe_mesh_t& mesh = *owner;
  Vec3 point;
  tfe_point_size_t size;
  const Triangle regular = add_face(mesh, kSpacing);
  ASSERT_TRUE(tfe_frontal_candidate_point(mesh, regular, point, size));
  // The apex of a regular tetrahedron of side 1000 is about 816.5 above the centroid of its base.
  EXPECT_LT(distance(point, {2000, 2000, 2000 + kSpacing * std::sqrt(2.0 / 3)}), 1e-9);
  EXPECT_EQ(size.size, kSpacing);

  // Over a small face the first guess has edges of 0.85, and the corrections lift it.
  const Triangle small = add_face(mesh, 0.4 * kSpacing);
  ASSERT_TRUE(tfe_frontal_candidate_point(mesh, small, point, size));
  // At that same height of 816.5 over a face of side 400, whose corners are 230.9 from the
  // centroid, the edges would be about 849. Reaching 1000 takes a height of about 973.
  EXPECT_NEAR(distance(point, mesh.point(small[0])), kSpacing, 0.02 * kSpacing);

  // The length and its square are stored separately and must be changed together. Without the
  // limit the edges would be 1000, so a result below 850 shows that it was applied.
  mesh.params.max_edge_length = {.length = 800, .squared = 800 * 800};
  ASSERT_TRUE(tfe_frontal_candidate_point(mesh, regular, point, size));
  EXPECT_LT(distance(point, mesh.point(regular[0])), 850);

  HostSizeFunction host(mesh, [](const Vec3&) { return kSpacing; });
  // The size function would still return a usable size, so the refusal can only come from the
  // status.
  host.status = kFailure;
  EXPECT_FALSE(tfe_frontal_candidate_point(mesh, regular, point, size));
}

TEST(FrontFilter, TheFaceVisitedFirstKeepsItsPoint) {
  TestMesh owner = make_cube(4);
  tfe_mesh_t& mesh = *owner;
  // The filter looks for close vertices in search structures, which have to be built before it
  // runs.
  ASSERT_EQ(tfe_volins_structures_init(mesh), kOk);
  const int old_count = mesh.vertices.count;

  // The third face touches the first, so it is decided before the second, whose point is next to its own.
  const tfe_point_size_t size{.size = 100, .from_host = true};
  Front front(mesh);
  ASSERT_EQ(front.push({.face = {1, 2, 3}, .point = {500, 500, 500}}, size), kOk);
  ASSERT_EQ(front.push({.face = {7, 8, 9}, .point = {1500, 500, 500}}, size), kOk);
  ASSERT_EQ(front.push({.face = {3, 4, 5}, .point = {1560, 500, 500}}, size), kOk);
  // This point is about 52 from the cube corner at the origin, less than its size of 100, so the
  // face is given that existing vertex.
  ASSERT_EQ(front.push({.face = {5, 6, 7}, .point = {30, 30, 30}}, size), kOk);
  FrontFilterWorkspace workspace;
  ASSERT_EQ(tfe_frontal_filter_vertices(mesh, front, workspace), kOk);

  // Four candidates make two vertices: the faces at positions 0 and 2 get new ones. The points of
  // faces 1 and 2 are 60 apart at a size of 100, so face 1 takes over the vertex of face 2.
  EXPECT_EQ(mesh.vertices.count, old_count + 2);
  EXPECT_TRUE(front[0].is_pending() && front[2].is_pending());
  EXPECT_TRUE(front[1].has(FRONT_EXISTING) && front[3].has(FRONT_EXISTING));
  EXPECT_EQ(front[1].vertex, front[2].vertex);
  EXPECT_EQ(front[3].vertex, 1);
  EXPECT_EQ(mesh.vertices.size[front[2].vertex], 100);
  // The flag comes from from_host in the size that was pushed with the face.
  EXPECT_TRUE(mesh.vertices.has(front[2].vertex, VertexFlag::GivenSize));

  // With the vertex out of the search structure nothing is near its point any more, as the lattice
  // vertices are hundreds of units away; 0 means that no close vertex was found.
  tfe_frontal_octree_remove_vertex(mesh, front[2].vertex);
  EXPECT_EQ(tfe_volins_point_too_close(mesh, front[2].point, 100), 0);
}

TEST(ComplyingMarks, FollowTheLengthsInTheSizeField) {
  struct Case {
    double length;
    bool on_surface;
    bool complies;
  };
  // Inner edges may be from about 0.7 to about 1.42 times the wanted size, and edges on the
  // surface up to twice that upper limit. The rows lie just inside and just outside these bounds.
  for (const Case& row : {Case{0.69, false, false}, Case{0.71, false, true}, Case{1.42, false, true},
                          Case{1.43, false, false}, Case{2.84, true, true}, Case{2.85, true, false}}) {
    // The corners are alternate corners of a cube of side a, so all six edges are a times the root
    // of 2, which is exactly the length of the row.
    const double a = row.length * kSpacing / std::sqrt(2.0);
    TestMesh mesh = make_mesh({{0, 0, 0}, {a, a, 0}, {0, a, a}, {a, 0, a}}, {{1, 2, 3, 4}},
                              {.boundary = row.on_surface, .size = kSpacing});
    mark_all_to_fill(*mesh);
    ASSERT_EQ(tfe_insert_mark_complying_tets(*mesh, kMarks), kOk);
    EXPECT_EQ(mesh->tetras.mark[1] == kMarks.done, row.complies) << row.length;
  }
}

TEST(Thinning, RemovesCrowdedVerticesOutsideTheDoneRegionAndKeepsTheirSlots) {
  TestMesh owner = make_cube(5);
  tfe_mesh_t& mesh = *owner;
  const Snapshot before = snapshot_of(mesh);
  const int slots = mesh.vertices.count;
  mark_all_to_fill(mesh);
  ASSERT_EQ(tfe_insert_remove_for_coarser_size(mesh, kMarks), kOk);
  // At its own spacing the lattice is not crowded, so the first run must not remove anything.
  EXPECT_EQ(mesh.vertices.deleted, 0);

  const int kept = Lattice{.cells = 5}.vertex(2, 2, 2);
  // A single done tetrahedron at the vertex is enough to protect it.
  mesh.tetras.mark[mesh.vertices.tetra[kept]] = kMarks.done;
  // At three times the spacing the edges are about a third of the wanted size, and the inner
  // vertices crowd each other.
  mesh.vertices.size.fill(slots, 3 * kSpacing);
  ASSERT_EQ(tfe_insert_remove_for_coarser_size(mesh, kMarks), kOk);
  EXPECT_TRUE(is_valid(mesh, before));
  // The cube has 4^3 = 64 inner vertices, so more than half of them must go.
  EXPECT_GT(mesh.vertices.deleted, 32);
  // Deleted slots stay in place, so the ids of the remaining vertices are still good after the
  // thinning.
  EXPECT_EQ(mesh.vertices.count, slots);
  EXPECT_FALSE(mesh.vertices.is_deleted(kept));
}

TEST(Thinning, InnerArmorGoesOnlyFromAnAnisotropicMesh) {
  for (const MetricKind metric : {MetricKind::Isotropic, MetricKind::Anisotropic}) {
    TestMesh owner = make_cube(3, metric);
    tfe_mesh_t& mesh = *owner;
    const int armor = Lattice{.cells = 3}.vertex(1, 1, 1);
    mesh.vertices.set_kind(armor, VertexKind::InnerArmor);
    mark_all_to_fill(mesh);
    ASSERT_EQ(tfe_insert_remove_internal_armor(mesh, kMarks), kOk);
    EXPECT_EQ(mesh.vertices.is_deleted(armor), metric == MetricKind::Anisotropic);
    // Of the 2^3 = 8 inner vertices one became armor. The other 7 are ordinary volume vertices,
    // which this step leaves alone for both metrics.
    EXPECT_EQ(count_in_mesh(mesh, VertexKind::Volume), 7);
    EXPECT_TRUE(is_valid(mesh));
  }
}

TEST(Cleaning, RemovesInteriorVerticesByEffort) {
  struct Case {
    Effort effort;
    int fewest_left;
    int most_left;
  };
  // There are 64 inner vertices and one of them is armor, which leaves 63 to remove. Minimal
  // effort removes none, and the stronger ones may leave a few that are hard to take out.
  for (const Case& row : {Case{Effort::Minimal, 63, 63}, Case{Effort::Light, 0, 20}, Case{Effort::Standard, 0, 2}}) {
    TestMesh owner = make_cube(5);
    tfe_mesh_t& mesh = *owner;
    const Snapshot before = snapshot_of(mesh);
    const int armor = Lattice{.cells = 5}.vertex(1, 1, 1);
    mesh.vertices.set_kind(armor, VertexKind::OuterArmor);
    mesh.params.internal_points_removal_effort = row.effort;
    ASSERT_EQ(tfe_clean_volume_vertices(mesh), kOk);
    EXPECT_TRUE(is_valid(mesh, before));
    // The armor vertex must still have a tetrahedron at each effort, and it is not part of the
    // counts below.
    EXPECT_NE(mesh.vertices.tetra[armor], 0);
    EXPECT_GE(count_in_mesh(mesh, VertexKind::Volume), row.fewest_left);
    EXPECT_LE(count_in_mesh(mesh, VertexKind::Volume), row.most_left);
  }
}

TEST(VolumeVertices, FillAHollowCubeAtEveryEffortAndReleaseWhatTheyBuilt) {
  for (const MetricKind metric : {MetricKind::Isotropic, MetricKind::Anisotropic}) {
    for (const Effort effort : {Effort::Minimal, Effort::Light, Effort::Standard, Effort::Strong, Effort::Maximal}) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(metric) << " " << static_cast<int>(effort));
      TestMesh owner = make_hollow_cube(6, metric);
      tfe_mesh_t& mesh = *owner;
      const Snapshot before = snapshot_of(mesh);
      // Building the hollow cube may leave work arrays behind. Releasing them first makes the
      // final check show what the insertion itself left.
      tfe_mesh_free_work_arrays(mesh);
      mesh.params.volume_insertion_regularity_effort = effort;
      ASSERT_EQ(tfe_volins_insert_vertices(mesh), kOk);
      EXPECT_TRUE(is_valid(mesh, before));

      // A lattice has 125 inside, and the densest packing about 180.
      EXPECT_GT(count_in_mesh(mesh, VertexKind::Volume), metric == MetricKind::Isotropic ? 110 : 70);
      EXPECT_LT(count_in_mesh(mesh, VertexKind::Volume), 230);
      EXPECT_FALSE(mesh.insertion_grid || mesh.modified || mesh.tetras.mark.exists() || mesh.vertices.metric.exists());
    }
  }
}

TEST(VolumeVertices, LeaveExcludedTetrahedraAndRefusedPointsAlone) {
  TestMesh owner = make_cube(4);
  tfe_mesh_t& mesh = *owner;
  // Half the spacing asks for many new vertices, so the exclusion and the filter have something to
  // hold back.
  mesh.vertices.size.fill(mesh.vertices.count, kSpacing / 2);
  const int old_count = mesh.vertices.count;
  const auto is_low = [&](int v) { return mesh.point(v).z < 2500; };
  for (const int t : LiveIds(mesh.tetras)) {
    // The jitter is a tenth of the spacing, so the lattice layers up to 2000 stay below 2500 and
    // the next one above it. Tetrahedra with all corners in the lower layers are excluded.
    mesh.tetras.set(t, TetraFlag::Excluded, std::ranges::all_of(mesh.tetras.vertices[t], is_low));
  }
  // Returning true refuses the point.
  mesh.vertex_filter.function = [](const Vec3& p, std::span<const double>, void*) { return p.x > 3000; };
  ASSERT_EQ(tfe_volins_insert_vertices(mesh), kOk);
  EXPECT_TRUE(is_valid(mesh));

  // The cube starts with 3^3 = 27 inner vertices, so the count also proves that many were added
  // outside the excluded part.
  EXPECT_GT(count_in_mesh(mesh, VertexKind::Volume), 100);
  for (const int t : LiveIds(mesh.tetras)) {
    for (const int v : mesh.tetras.vertices[t]) {
      // Ids above the old count belong to new vertices. Old ones may lie in excluded tetrahedra or
      // beyond x = 3000.
      EXPECT_TRUE(v <= old_count || (!mesh.tetras.is_excluded(t) && mesh.point(v).x <= 3000)) << v;
    }
  }
}

TEST(VolumeVertices, AnInterruptInTheFirstPassIsNotLostInTheSecond) {
  TestMesh owner = make_hollow_cube(3);
  tfe_mesh_t& mesh = *owner;
  const HostSizeFunction host(mesh, [](const Vec3&) { return kSpacing; });
  mesh.on_interrupt = {[](int* stop, void* data) {
                         *stop = !static_cast<tfe_mesh_t*>(data)->params.size_function;
                         return kOk;
                       },
                       &mesh};
  EXPECT_EQ(tfe_volins_insert_vertices(mesh), kInterrupted);
  // The switch must be restored on the interrupted path too, and the search grid released.
  EXPECT_TRUE(mesh.params.size_function);
  EXPECT_FALSE(mesh.insertion_grid);
}

TEST(VolumeVertices, EveryFailingAllocationEndsInAStatusAndAValidMesh) {
  const std::int64_t blocks = live_allocations();
  for (int n = 1;; ++n) {
    TestMesh owner = make_cube(2);
    // The smaller size makes the call insert vertices, so the allocations on that path are reached
    // as well.
    owner->vertices.size.fill(owner->vertices.count, kSpacing / 2);
    owner->vertices.set(Lattice{}.vertex(1, 1, 1), VertexFlag::Input);
    owner->params.volume_insertion_regularity_effort = Effort::Maximal;
    const Snapshot before = snapshot_of(*owner);
    int status = kOk;
    {
      const FailingAllocation failure(n);
      status = tfe_volins_insert_vertices(*owner);
      // The loop ends at the first n that is larger than the number of allocations made, when each
      // of them has failed once.
      if (!failure.happened()) break;
    }
    ASSERT_TRUE(status == kNoMemory || status == kOk) << n;
    // The failing allocator is out of scope here, so the check can use memory itself. The mesh has
    // to be valid even after kNoMemory.
    ASSERT_TRUE(is_valid(*owner, before)) << n;
  }
  EXPECT_EQ(live_allocations(), blocks);
}

}  // namespace
}  // namespace tfe::test
