/*
 * Follows a straight segment from a vertex through the mesh, one step at a time, and checks which
 * obstacle each step reports. The walk object carries the state between steps: a crossed face
 * names the tetrahedron to enter next, while a vertex or an edge in the way is reported as such.
 * The last test covers the crossing grade by itself, which the walk test uses to confirm reported
 * faces.
 */
#include "operators/segment_walk.h"

#include "kernel/mesh/element_geometry.h"
#include "operators/segment_crossing.h"
#include "shell_fixtures.h"

namespace tfe::test {
namespace {

tfe_walk_t first_step(tfe_mesh_t& mesh, int from, int to) {
  tfe_walk_t walk = tfe_walk_init(from, to);
  EXPECT_EQ(tfe_walk_step(mesh, walk), kOk);
  return walk;
}

TEST(SegmentWalk, NamesTheFirstObstacle) {
  const Lattice lattice{.cells = 2};
  const TestMesh mesh = make_lattice(lattice);
  const int centre = lattice.vertex(1, 1, 1);
  for (int attempt = 0; attempt < 8; ++attempt) {
    EXPECT_EQ(first_step(*mesh, lattice.vertex(0, 0, 0), centre).state, WalkState::Arrived);

    tfe_walk_t walk = first_step(*mesh, lattice.vertex(0, 0, 0), lattice.vertex(2, 2, 2));
    EXPECT_EQ(walk.state, WalkState::AtVertex);
    EXPECT_EQ(walk.vertex, centre);

    walk = first_step(*mesh, lattice.vertex(1, 0, 1), lattice.vertex(0, 1, 1));
    ASSERT_EQ(walk.state, WalkState::CrossingEdge);
    // The edge may be reported in either direction. The next check makes sure that the tetrahedron
    // named with it holds both ends.
    EXPECT_TRUE(match::AnyOrder::same(walk.edge, {lattice.vertex(0, 0, 1), centre}));
    EXPECT_EQ(vertex_off(walk.edge, mesh->tetras.vertices[walk.edge_tetra]), 0);
    ASSERT_EQ(tfe_walk_step(*mesh, walk), kOk);
    EXPECT_EQ(walk.state, WalkState::Stopped);
  }
  // One step is enough here, since the tetrahedron behind the shared face already holds the target
  // 5.
  EXPECT_TRUE(tfe_walk_at_target(first_step(*make_bipyramid(), 4, 5)));
}

TEST(SegmentWalk, ReportsOnlyFacesThatTheSegmentCrosses) {
  const Lattice lattice{.cells = 4, .jitter = 0.15};
  const TestMesh mesh = make_lattice(lattice);
  const int from = lattice.vertex(3, 1, 1);
  int longest = 0;
  for (const int to : LiveIds(mesh->vertices)) {
    tfe_walk_t walk = first_step(*mesh, from, to);
    while (walk.state == WalkState::CrossingFace) {
      const auto [a, b, c] = outward_face(mesh->tetras.vertices[walk.face_tetra], walk.face);
      EXPECT_EQ(tfe_geom_segment_cross_triangle(mesh->point(from), mesh->point(to), mesh->point(a), mesh->point(b),
                                                mesh->point(c)),
                1);
      // Has to be kept before the step, which moves the walk on to another tetrahedron.
      const int entered = walk.next_tetra;
      ASSERT_EQ(tfe_walk_step(*mesh, walk), kOk);
      // The walk must stop exactly when the tetrahedron just entered holds the target, neither
      // earlier nor later.
      EXPECT_EQ(walk.state == WalkState::Stopped, holds(mesh->tetras.vertices[entered], to));
    }
    longest = std::max(longest, walk.steps);
  }
  // Makes sure that some walks were long enough to test the loop above.
  EXPECT_GT(longest, 8);
}

TEST(SegmentWalk, StopsWhereNoFaceLeadsOn) {
  const TestMesh mesh = make_bipyramid();
  // The target lies below and outside the bipyramid, so the segment crosses the shared face and
  // then finds no tetrahedron behind the next one.
  tfe_walk_t walk = first_step(*mesh, 4, add_vertex(*mesh, {100, 0, -2000}));
  ASSERT_EQ(walk.state, WalkState::CrossingFace);
  ASSERT_EQ(tfe_walk_step(*mesh, walk), kOk);
  EXPECT_EQ(walk.state, WalkState::Stopped);
}

TEST(SegmentCrossing, GradesHowSurelyASegmentCrossesATriangle) {
  struct Case {
    Vec3 p;
    Vec3 q;
    double grade;
  };
  const Vec3 a{0, 0, 0};
  const Vec3 b{4, 0, 0};
  const Vec3 c{0, 4, 0};
  // A clear crossing gives 1 and a clear miss 0. Touching an edge or having an end in the plane
  // gives 0.5, and both at once 0.25. An offset of 1e-12 from an edge counts as near it: 0.75 just
  // inside, 0.25 just outside.
  for (const auto& [p, q, grade] :
       {Case{{1, 1, -1}, {1, 1, 1}, 1}, Case{{3, 3, -1}, {3, 3, 1}, 0}, Case{{1, 1, 1}, {1, 1, 2}, 0},
        Case{{1, 1, 0}, {1, 1, 1}, 0.5}, Case{{1, 0, -1}, {1, 0, 1}, 0.5}, Case{{1, 0, 0}, {1, 0, 1}, 0.25},
        Case{{1, 1e-12, -1}, {1, 1e-12, 1}, 0.75}, Case{{1, -1e-12, -1}, {1, -1e-12, 1}, 0.25},
        Case{{1, 1, 0}, {2, 1, 0}, 0.5}, Case{{5, 1, 0}, {6, 1, 0}, 0}}) {
    SCOPED_TRACE(testing::PrintToString(to_array(p)) + testing::PrintToString(to_array(q)));
    EXPECT_EQ(tfe_geom_segment_cross_triangle(p, q, a, b, c), grade);
    // Neither the direction of the segment nor the winding of the triangle may change the grade.
    // The grades are exact binary fractions, so they can be compared with ==.
    EXPECT_EQ(tfe_geom_segment_cross_triangle(q, p, a, b, c), grade);
    EXPECT_EQ(tfe_geom_segment_cross_triangle(p, q, b, a, c), grade);
  }
}

}  // namespace
}  // namespace tfe::test
