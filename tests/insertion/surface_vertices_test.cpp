/*
 * Drives tfe_insert_surface_vertices on start meshes built from point lists, and checks the
 * status, the messages, the validity of the mesh and the final positions. Most of the tests share
 * one set of five points, in which the last repeats the first, so that the twin cannot simply go
 * in where it is. Depending on flags and parameters set between building and inserting, the twin
 * is then reported, nudged aside, given room by an armor point, or merged with its triangles. An
 * interrupt and a lack of memory have to come back as a status.
 */
#include "insertion/surface_vertices.h"

#include <gtest/gtest.h>

#include <random>

#include "insertion/uninserted_vertices.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/messages.h"
#include "support/failing_allocator.h"
#include "support/mesh_validity.h"
#include "support/start_mesh.h"

namespace tfe::test {
namespace {

std::vector<Vec3> points_on_sphere(int count) {
  // The fixed seed gives the same points in each run, which the expectations about this mesh rely
  // on.
  std::mt19937 random(5);
  std::normal_distribution<double> coordinate;
  std::vector<Vec3> points(count);
  for (Vec3& p : points) {
    p = {coordinate(random), coordinate(random), coordinate(random)};
    // Normally distributed coordinates have no preferred direction, so the points spread evenly
    // over the sphere once their length is set to 1.
    p = p / norm(p);
  }
  return points;
}

// Every four of them in a row or a square are collinear or cocircular.
std::vector<Vec3> lattice_on_cube(int cells) {
  std::vector<Vec3> points;
  for (int i = 0; i <= cells; ++i) {
    for (int j = 0; j <= cells; ++j) {
      for (int k = 0; k <= cells; ++k) {
        // The remainder is 0 just for 0 and for cells, which keeps the points on the faces: for 8
        // cells, 9^3 - 7^3 = 386.
        if (i % cells == 0 || j % cells == 0 || k % cells == 0) points.push_back(Vec3{1.0 * i, 1.0 * j, 1.0 * k});
      }
    }
  }
  return points;
}

TestMesh make_start_mesh(const std::vector<Vec3>& points, double length) {
  TestMesh mesh;
  // An ASSERT cannot be used in a function that returns a value, so a failed build is recorded
  // here and the caller goes on.
  EXPECT_EQ(build_start_mesh(*mesh, points, length), kOk);
  // The tests look for progress messages by their text, so the detailed output has to be on before
  // the insertion.
  mesh->params.verbose = kVerboseDetails;
  return mesh;
}

// The corners of a tetrahedron, and a twin of the first.
constexpr int kA = vertex_of_point(0);
constexpr int kB = vertex_of_point(1);
constexpr int kC = vertex_of_point(2);
constexpr int kD = vertex_of_point(3);
constexpr int kTwin = vertex_of_point(4);
const std::vector<Vec3> kTwinned{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

using Report = std::vector<std::pair<int, std::vector<int>>>;

Report numbered_messages(const TestMesh& mesh) {
  Report report;
  for (const HostMessage& message : mesh.messages()) {
    // Progress messages are left out, so a report holds the numbered errors and warnings in the
    // order in which they were sent.
    if (message.number != kMessageInformation) report.emplace_back(message.number, message.integers);
  }
  return report;
}

TEST(SurfaceVertices, AllGoInWhereTheyAre) {
  const std::pair<std::vector<Vec3>, double> cases[] = {{points_on_sphere(3400), 0.01}, {lattice_on_cube(8), 1}};
  for (const auto& [points, length] : cases) {
    const TestMesh mesh = make_start_mesh(points, length);
    const Snapshot before = snapshot_of(*mesh);
    ASSERT_EQ(tfe_insert_surface_vertices(*mesh), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    EXPECT_EQ(mesh->tetras.deleted, 0);
    // The 3400 points of the sphere are above the limit of 3333 and the 386 of the lattice are
    // below it, so both sides are covered.
    EXPECT_EQ(mesh.said("Gravity center inserted"), points.size() > 3333);
    for (int i = 0; i < std::ssize(points); ++i) {
      ASSERT_FALSE(tfe_vertex_is_free(*mesh, vertex_of_point(i)));
      // The comparison is exact: a point that was nudged, even by one rounding, would fail it.
      ASSERT_EQ(mesh->point(vertex_of_point(i)), mesh->frame.from_input(points[i]));
    }
  }
}

TEST(SurfaceVertices, ATwinIsAnErrorOnlyWhenTheRunNeedsIt) {
  const Report error{{-8411, {kTwin}}, {5105, {kTwin, kA}}, {-8480, {}}};
  const Report warning{{8411, {kTwin}}, {8480, {}}};
  struct Case {
    bool insert_surface;
    bool required;
    bool surface_optimisation;
    const Report& report;
  };
  // The twin is an error if the surface is to be inserted, or if it is required and no surface
  // optimisation follows; otherwise the same codes come as warnings, with a positive sign.
  for (const Case& c : {Case{true, false, false, error}, Case{false, false, false, warning},
                        Case{false, true, false, error}, Case{false, true, true, warning}}) {
    const TestMesh mesh = make_start_mesh(kTwinned, 1);
    mesh->params.insert_surface = c.insert_surface;
    mesh->params.surface_optimisation = c.surface_optimisation;
    mesh->vertices.set(kTwin, VertexFlag::Required, c.required);
    // Case refers to one of the two reports instead of copying it, so comparing addresses tells
    // which outcome is expected.
    EXPECT_EQ(tfe_insert_surface_vertices(*mesh), &c.report == &error ? kFailure : kOk);
    EXPECT_EQ(numbered_messages(mesh), c.report);
    EXPECT_TRUE(mesh.said("insertion 18 : 0 - 1 : 1 remaining (5) \n"));
    EXPECT_TRUE(is_valid(*mesh));
  }
}

TEST(SurfaceVertices, AnArmorPointInTheWayIsMoved) {
  const TestMesh mesh = make_start_mesh(kTwinned, 1);
  mesh->vertices.set_kind(kA, VertexKind::InnerArmor);
  mesh->vertices.set(kA, VertexFlag::Input);
  mesh->vertices.set_kind(kTwin, VertexKind::Volume);
  mesh->vertices.set(kTwin, VertexFlag::Input);
  const Vec3 place = mesh->point(kTwin);

  ASSERT_EQ(tfe_insert_surface_vertices(*mesh), kOk);
  EXPECT_TRUE(mesh.said("last conservative chance : 1 - 0 : 0 remaining (5) \n"));
  EXPECT_TRUE(is_valid(*mesh));
  // The volume vertex gets exactly the place it asked for, and the armor point that held it gives
  // way by a short distance.
  EXPECT_EQ(mesh->point(kTwin), place);
  EXPECT_LT(distance(mesh->point(kA), place), 0.2);
}

TEST(SurfaceVertices, ANonConformalRunNudgesATwinIn) {
  const TestMesh mesh = make_start_mesh(kTwinned, 1);
  mesh->params.non_conformal_insertion = true;
  ASSERT_EQ(tfe_insert_surface_vertices(*mesh), kOk);
  EXPECT_TRUE(mesh.said("last non-conformal chance : : 1 - 0 : 0 remaining (5) \n"));
  EXPECT_TRUE(is_valid(*mesh));
  EXPECT_LT(distance(mesh->point(kA), mesh->point(kTwin)), 0.2);
}

TEST(SurfaceVertices, AnInterruptEndsTheStep) {
  const TestMesh mesh = make_start_mesh(lattice_on_cube(1), 1);
  // The request to stop is made through the pointer; the callback itself returns 0, so the
  // interrupt does not come from its return value.
  mesh->on_interrupt.function = [](int* stop, void*) {
    *stop = 1;
    return 0;
  };
  EXPECT_EQ(tfe_insert_surface_vertices(*mesh), kInterrupted);
}

// A surface in which the twin stands in for the first corner, in a triangle of its own and in one that it flattens.
void add_twinned_surface(tfe_mesh_t& mesh) {
  mesh.params.resilient_insertion = true;
  // These four triangles close the tetrahedron. Once kTwin becomes kA, the one with tag 2 repeats
  // the first of them and the one with tag 3 has two equal corners, so 6 triangles shrink to 4.
  for (const Triangle& f : {Triangle{kA, kC, kB}, {kA, kB, kD}, {kA, kD, kC}, {kB, kC, kD}}) add_triangle(mesh, f, 1);
  add_triangle(mesh, {kTwin, kC, kB}, 2);
  add_triangle(mesh, {kA, kTwin, kD}, 3);
  add_edge(mesh, {kA, kTwin});
}

TEST(CloseEntities, ATwinMergesAndTakesItsTrianglesAlong) {
  const TestMesh mesh = make_start_mesh(kTwinned, 1);
  add_twinned_surface(*mesh);
  const int vertices = mesh->vertices.count;
  const Snapshot before = snapshot_of(*mesh);

  ASSERT_EQ(tfe_insert_surface_vertices(*mesh), kOk);
  EXPECT_TRUE(is_valid(*mesh, before));
  EXPECT_TRUE(numbered_messages(mesh).empty());
  EXPECT_TRUE(mesh.said("Merged 1 vertices with max distance = 0.0"));
  EXPECT_EQ(mesh->vertices.count, vertices - 1);
  EXPECT_EQ(mesh->vertices.tag[kA], 3);
  ASSERT_EQ(mesh->triangles.count, 4);
  for (int f = 1; f <= 4; ++f) {
    const Triangle& corners = mesh->triangles.vertices[f];
    // The twin has the highest id of the five points, so no corner above kD means that no triangle
    // still refers to it.
    EXPECT_LE(std::ranges::max(corners), kD);
    // The triangle without kD is the one that had a copy with another tag; the two tags are
    // combined into a new one, and the others keep theirs.
    const bool was_doubled = !holds(corners, kD);
    EXPECT_EQ(mesh->triangles.tag[f] != 1 && mesh->triangles.tag[f] != 2, was_doubled);
  }
}

TEST(CloseEntities, ARequiredVertexPullsItsPartnerUnlessThatIsRequiredToo) {
  for (const bool both_required : {false, true}) {
    const TestMesh mesh = make_start_mesh(kTwinned, 1);
    // One representable step in x keeps the two points apart for an exact comparison, so the final
    // place of kA tells which of them moved.
    mesh->vertices.point[kTwin].x = std::nextafter(mesh->point(kA).x, kInfinity);
    mesh->params.enforce_numerical_resolution = true;
    add_twinned_surface(*mesh);
    mesh->vertices.set(kTwin, VertexFlag::Required);
    mesh->vertices.set(kA, VertexFlag::Required, both_required);
    // The place is read before the insertion, since a merge removes kTwin.
    const Vec3 expected = mesh->point(both_required ? kA : kTwin);

    EXPECT_EQ(tfe_insert_surface_vertices(*mesh), both_required ? kFailure : kOk);
    EXPECT_EQ(mesh->point(kA), expected);
    // If both are required neither may move, so nothing merges: all 6 triangles stay and the twin
    // is reported as an error.
    EXPECT_EQ(mesh->triangles.count, both_required ? 6 : 4);
    const Report failure{{-8480, {}}, {-8411, {kTwin}}, {5105, {kTwin, kA}}};
    EXPECT_EQ(numbered_messages(mesh), both_required ? failure : Report{});
  }
}

TEST(SurfaceVertices, EveryFailedAllocationEndsInAStatus) {
  // The count is taken before a mesh exists, so each round must come back to it once its mesh is
  // gone.
  const std::int64_t live = live_allocations();
  for (std::int64_t n = 1;; ++n) {
    {
      const TestMesh mesh = make_start_mesh(kTwinned, 1);
      add_twinned_surface(*mesh);
      mesh->params.verbose = 0;
      // The mesh is built before this object, so n counts the allocations of the insertion alone.
      // It is also destroyed before the mesh, which is then released with allocation working
      // again.
      const FailingAllocation failure(n, FailingAllocation::Mode::FromThenOn);
      const int status = tfe_insert_surface_vertices(*mesh);
      // A failed allocation may still end in kOk, but kNoMemory is accepted only if one really
      // failed.
      ASSERT_TRUE(status == kOk || (failure.happened() && status == kNoMemory)) << "allocation " << n;
      if (!failure.happened()) break;
    }
    ASSERT_EQ(live_allocations(), live) << "allocation " << n;
  }
}

}  // namespace
}  // namespace tfe::test
