/*
 * Tests the searches that find tetrahedra and vertices in a mesh: walks, robust searches, searches
 * for insertion, shells round an edge and balls round a vertex. Most tests run on a jittered
 * lattice from the fixture and compare with scans over all tetrahedra or vertices. A small
 * hourglass mesh, whose halves share no face, covers what a walk from neighbour to neighbour
 * cannot reach. The found and pending lists are reused between calls, and 0 stands for no
 * tetrahedron.
 */
#include <gtest/gtest.h>

#include <random>

#include "kernel/mesh/stamps.h"
#include "kernel/search/insertion_site.h"
#include "kernel/search/nearest_vertex.h"
#include "kernel/search/point_location.h"
#include "kernel/search/tetra_gathering.h"
#include "kernel/search/tetra_search.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"

namespace tfe {
namespace {

using test::TestMesh;
using Ids = std::vector<int>;

constexpr test::Lattice kLattice{.cells = 4, .jitter = 0.15};
constexpr double kSide = kLattice.cells * kLattice.spacing;

// Most searches promise a set and not an order, so their lists are sorted before they are compared
// with the rising numbers of a scan.
Ids sorted(const tfe_intlist_t& list) {
  Ids ids(list.begin(), list.end());
  std::ranges::sort(ids);
  return ids;
}

// Scans the whole mesh without using neighbours or stamps, so an error in those cannot hide itself
// in the expected answer.
Ids tetras_holding(const tfe_mesh_t& mesh, const Ids& vertices) {
  Ids found;
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    if (std::ranges::all_of(vertices, [&](int v) { return holds(mesh.tetras.vertices[t], v); })) found.push_back(t);
  }
  return found;
}

// The sub-volumes are signed: p is inside if all four are positive, and the least of them turns
// negative as soon as p passes one face.
double depth_in(const tfe_mesh_t& mesh, int t, const Vec3& p) {
  return std::ranges::min(sub_volumes(mesh, mesh.tetras.vertices[t], p));
}

// A negative result means that p is outside every tetrahedron. Otherwise some tetrahedron contains
// p or has it on its surface.
double greatest_depth(const tfe_mesh_t& mesh, const Vec3& p) {
  double depth = -kInfinity;
  for (int t = 1; t <= mesh.tetras.count; ++t) depth = std::max(depth, depth_in(mesh, t, p));
  return depth;
}

// Two tetrahedra that meet only at vertex 1, and a vertex in neither.
TestMesh make_hourglass() {
  return test::make_mesh({{0, 0, 0}, {9, 0, 0}, {0, 9, 0}, {0, 0, 9}, {-9, 0, 0}, {0, -9, 0}, {0, 0, -9}, {20, 0, 0}},
                         {{1, 2, 3, 4}, {1, 6, 5, 7}}, {.boundary = false});
}

class Location : public testing::Test {
 protected:
  Vec3 random_point(double low, double high) {
    std::uniform_real_distribution<double> coordinate(low, high);
    return {coordinate(random_), coordinate(random_), coordinate(random_)};
  }
  // The range includes 0, so the searches must also cope without a starting tetrahedron.
  int random_start() { return std::uniform_int_distribution<int>(0, mesh.tetras.count)(random_); }

  TestMesh owner = test::make_lattice(kLattice);
  // This reference is bound to the mesh of owner, so owner has to be declared first. The fixture
  // is built anew for each test, which also restarts the random sequence.
  tfe_mesh_t& mesh = *owner;
  tfe_intlist_t found;
  tfe_intlist_t pending;
  InsertionSite site{};

 private:
  std::mt19937 random_{1};
};

TEST_F(Location, EverySearchFindsTheTetrahedronOfAnInnerPoint) {
  for (int trial = 0; trial < 300; ++trial) {
    const Vec3 p = random_point(0, kSide);
    ASSERT_EQ(tfe_locate_point(mesh, p, random_start(), true, found), kOk);
    ASSERT_EQ(found.count(), 1);
    const int t = found[0];
    // The robust answer is first proved by its volumes and then serves as the reference for the
    // other searches, each from a start of its own.
    ASSERT_GT(depth_in(mesh, t, p), 0);

    EXPECT_EQ(tfe_locate_walk(mesh, p, random_start()), t);
    ASSERT_EQ(tfe_locate_point(mesh, p, random_start(), false, found), kOk);
    EXPECT_EQ(sorted(found), Ids{t});
    ASSERT_EQ(tfe_locate_for_insertion(mesh, p, random_start(), pending, found, site), kOk);
    EXPECT_EQ(site, InsertionSite::Inside);
    EXPECT_EQ(sorted(found), Ids{t});
  }
}

TEST_F(Location, OnlyTheRobustSearchPlacesAnOuterPoint) {
  for (int trial = 0; trial < 20; ++trial) {
    const Vec3 p = random_point(1, kSide) + Vec3{kSide, 0, 0};
    // The walk returns some tetrahedron even for an outer point, so a nonzero answer does not
    // prove that the point is inside.
    EXPECT_NE(tfe_locate_walk(mesh, p, random_start()), 0);
    ASSERT_EQ(tfe_locate_point(mesh, p, random_start(), false, found), kOk);
    // Finding nothing is not an error here: the status is kOk and the list is empty.
    EXPECT_TRUE(found.empty());
    ASSERT_EQ(tfe_locate_for_insertion(mesh, p, random_start(), pending, found, site), kOk);
    EXPECT_EQ(site, InsertionSite::NotFound);

    ASSERT_EQ(tfe_locate_point(mesh, p, random_start(), true, found), kOk);
    ASSERT_EQ(found.count(), 1);
    // The robust search does name a tetrahedron, but the negative depth shows that the point is
    // outside it.
    EXPECT_LT(depth_in(mesh, found[0], p), 0);
  }
}

TEST_F(Location, TheRobustSearchCrossesGapsAndReportsAPointThatIsNoNumber) {
  const TestMesh hourglass = make_hourglass();
  // The search starts in tetrahedron 2, while the point is in 1, so following neighbours alone
  // would not find it.
  ASSERT_EQ(tfe_locate_point(*hourglass, {1, 1, 1}, 2, true, found), kOk);
  EXPECT_EQ(sorted(found), Ids{1});
  ASSERT_EQ(tfe_locate_point(*hourglass, {4, 4, 4}, 2, true, found), kOk);
  // The coordinates add up to 12, beyond the face where they add up to 9, so the point is outside
  // both halves. The answer must then be the tetrahedron in which it is least far outside.
  EXPECT_EQ(depth_in(*hourglass, found[0], {4, 4, 4}), greatest_depth(*hourglass, {4, 4, 4}));

  const Vec3 nowhere{std::nan(""), 0, 0};
  // The same point is merely not found without the robust flag. With it, the search has to name a
  // tetrahedron and therefore fails with a message.
  ASSERT_EQ(tfe_locate_point(mesh, nowhere, 0, false, found), kOk);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(tfe_locate_point(mesh, nowhere, 0, true, found), kFailure);
  EXPECT_TRUE(owner.said("Input mesh probably contains bogus data"));
  EXPECT_EQ(owner.messages().back().number, -1);
}

// The far starts make the walk pass through tetrahedra that belong in the result.
TEST_F(Location, APointNearAVertexEdgeOrFaceTouchesAllItsTetrahedra) {
  // The random offset is at most 0.01 per axis, about 0.017 in length, so the points stay well
  // within this resolution of their simplex.
  mesh.params.scaled_resolution = 0.1;
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    Ids simplex;
    Vec3 sum;
    for (const int v : outward_face(mesh.tetras.vertices[t], t % 4)) {
      simplex.push_back(v);
      sum += mesh.point(v);
      // The simplex grows by one corner per pass, so p is near a vertex, then the middle of an
      // edge, then the centre of a face.
      const Vec3 p = sum / static_cast<double>(simplex.size()) + random_point(-0.01, 0.01);
      const bool outside = greatest_depth(mesh, p) < 0;
      // A point just outside the hull is searched from t, which holds the simplex; the other
      // points may start anywhere.
      ASSERT_EQ(tfe_locate_for_insertion(mesh, p, outside ? t : random_start(), pending, found, site), kOk);
      EXPECT_EQ(site, InsertionSite::Touching);
      ASSERT_EQ(sorted(found), tetras_holding(mesh, simplex)) << t << ' ' << simplex.size();
    }
  }
}

TEST_F(Location, GathersClosedAndOpenShellsInTurningOrder) {
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    const Edge edge = tetra_edge(mesh.tetras.vertices[t], t % 6);
    found.clear();
    // The call gets a fresh stamp, so marks left by earlier gathers do not count as visited.
    ASSERT_EQ(tfe_locate_gather_edge_tetras(mesh, edge, t, tfe_mesh_next_tet_stamp(mesh), found), kOk);
    ASSERT_EQ(sorted(found), tetras_holding(mesh, {edge[0], edge[1]}));
    EXPECT_EQ(found[0], t);

    int gaps = 0;
    for (int i = 0; i < found.count(); ++i) {
      // Compares each tetrahedron with the next and the last with the first. A shell closed round
      // the edge has no gap; one cut open by the hull may have one, where the list passes from one
      // end to the other.
      gaps += holds(mesh.tetras.neighbours[found[i]], found[(i + 1) % found.count()]) ? 0 : 1;
    }
    EXPECT_LE(gaps, 1);
  }
}

TEST_F(Location, GathersTheTetrahedraAroundASet) {
  const Tetra corners = mesh.tetras.vertices[tfe_locate_walk(mesh, {1900, 2100, 2300}, 0)];
  // Holding all four corners singles out the one tetrahedron that the walk found.
  const Ids given = tetras_holding(mesh, {corners.begin(), corners.end()});
  Ids expected;
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    if (std::ranges::any_of(corners, [&](int v) { return holds(mesh.tetras.vertices[t], v); })) expected.push_back(t);
  }
  tfe_pairset_t edges;
  tfe_tripleset_t faces;
  ASSERT_EQ(tfe_mesh_vertex_balls_of_tets(mesh, given, edges, faces, found), kOk);
  EXPECT_EQ(sorted(found), expected);
  EXPECT_TRUE(faces.empty());

  // Two tetrahedra on the face (1, 2, 3), and a third that joins their apexes from outside.
  const TestMesh fan = test::make_mesh({{0, 0, 0}, {9, 1, 0}, {9, 9, 0}, {9, -9, 9}, {9, -9, -9}, {-9, -9, 0}},
                                       {{1, 2, 3, 4}, {1, 3, 2, 5}, {1, 2, 4, 5}, {1, 6, 5, 4}}, {.boundary = false});
  ASSERT_EQ(tfe_mesh_vertex_balls_of_tets(*fan, Ids{1, 2}, edges, faces, found), kOk);
  EXPECT_EQ(sorted(found), (Ids{1, 2, 3, 4}));
  // Vertices 4 and 5 each belong to a given tetrahedron, but no given one holds both. The edge (4,
  // 5) and the face (1, 4, 5) therefore join known vertices without being part of the given set.
  EXPECT_TRUE(edges.count() == 1 && edges.contains({4, 5}));
  EXPECT_TRUE(faces.count() == 1 && faces.contains({1, 4, 5}));
}

TEST_F(Location, FindsTheTetrahedraOfEveryEdgeAndFace) {
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    for (int i = 0; i < 4; ++i) {
      const Triangle face = outward_face(mesh.tetras.vertices[t], i);
      int positive = 0;
      int negative = 0;
      ASSERT_EQ(tfe_mesh_triangle_tetras(mesh, face, false, positive, negative), kOk);
      // The outward face i of t has t on its negative side and neighbour i on its positive side.
      // On the hull that neighbour is 0, and so must be the answer.
      ASSERT_EQ(positive, mesh.tetras.neighbours[t][i]);
      ASSERT_EQ(negative, t);

      int holder = 0;
      ASSERT_EQ(tfe_mesh_find_tetra_of_edge(mesh, {face[0], face[1]}, false, holder), kOk);
      ASSERT_TRUE(holder != 0 && holds(mesh.tetras.vertices[holder], face[0]) &&
                  holds(mesh.tetras.vertices[holder], face[1]));
    }
  }
}

// Turning round an edge, closed inside or open on the hull, tells of each triangle what the search of the ball tells.
TEST_F(Location, TheFanOfAnEdgeHoldsWhatTheBallSearchFinds) {
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    for (int e = 0; e < 6; ++e) {
      const Edge edge = tetra_edge(mesh.tetras.vertices[t], e);
      for (int apex = 1; apex <= mesh.vertices.count; ++apex) {
        // An end of the edge as apex would not make a triangle.
        if (apex == edge[0] || apex == edge[1]) continue;
        int holder = 0;
        ASSERT_EQ(tfe_mesh_find_tetra_of_triangle(mesh, {edge[0], edge[1], apex}, false, holder), kOk);
        ASSERT_EQ(tfe_mesh_edge_fan_holds(mesh, t, edge, apex), holder != 0) << t << " " << e << " " << apex;
      }
    }
  }
}

TEST_F(Location, OnlyAGlobalSearchLeavesAnOpenBall) {
  const TestMesh hourglass = make_hourglass();
  // Ties vertex 1 to the first half. A search of the ball that starts there never meets
  // tetrahedron 2, so only the global search finds the edge and the face that belong to it.
  hourglass->vertices.tetra[1] = 1;
  for (const bool global : {false, true}) {
    int t = -1;
    ASSERT_EQ(tfe_mesh_find_tetra_of_edge(*hourglass, {1, 7}, global, t), kOk);
    EXPECT_EQ(t, global ? 2 : 0);
    ASSERT_EQ(tfe_mesh_triangle_tetra_on_side(*hourglass, {1, 6, 5}, global, t), kOk);
    EXPECT_EQ(t, global ? 2 : 0);
    // Vertex 8 is in no tetrahedron, so even a global search finds nothing, and t is still set to
    // 0.
    ASSERT_EQ(tfe_mesh_find_tetra_of_triangle(*hourglass, {8, 1, 2}, global, t), kOk);
    EXPECT_EQ(t, 0);
  }
}

TEST_F(Location, ASearchWithoutMemoryLeavesTheScratchListEmpty) {
  // Giving up the scratch memory forces the search to allocate again. The first allocation
  // succeeds and the second fails, by which time the list may already be in use.
  mesh.scratch.release();
  const test::FailingAllocation failure(2);
  int t = -1;
  EXPECT_EQ(tfe_mesh_find_tetra_of_edge(mesh, {kLattice.vertex(2, 2, 2), 1}, true, t), kNoMemory);
  EXPECT_EQ(t, 0);
  EXPECT_TRUE(mesh.scratch.empty());
}

TEST_F(Location, NearestVertexAgreesWithAScan) {
  NearestVertex nearest;
  for (int trial = 1; trial <= mesh.vertices.count; ++trial) {
    // Every fourth point is a vertex itself, at distance 0, and the others reach a quarter of the
    // side beyond the lattice.
    const Vec3 p = trial % 4 == 0 ? mesh.point(trial) : random_point(-kSide / 4, 1.25 * kSide);
    double least = kInfinity;
    for (int v = 1; v <= mesh.vertices.count; ++v) least = std::min(least, squared_distance(mesh.point(v), p));
    ASSERT_EQ(tfe_locate_nearest_vertex(mesh, p, random_start(), true, nearest), kOk);
    EXPECT_EQ(nearest.squared_distance, least);
    // Distances are compared rather than vertex numbers, because a tie may be settled either way.
    EXPECT_EQ(squared_distance(mesh.point(nearest.vertex), p), least);
  }

  ASSERT_EQ(tfe_locate_nearest_vertex(mesh, mesh.point(32) + Vec3{9, 9, 9}, 0, false, nearest), kOk);
  EXPECT_EQ(nearest.vertex, 32);
  ASSERT_EQ(tfe_locate_nearest_vertex(*make_hourglass(), {20, 0, 0}, 0, true, nearest), kOk);
  // Vertex 8 is exactly at the query point but belongs to no tetrahedron, so it is passed over for
  // vertex 2, at distance 11.
  EXPECT_EQ(nearest.vertex, 2);
}

}  // namespace
}  // namespace tfe
