/*
 * Checks the gathering of a vertex's ball, the tetrahedra round it and the vertices they join it
 * to, against a plain scan of small lattice meshes. Each case puts a centre, limits and state bits
 * into a tfe_ball_t, collects, and reads lists and bits back from the same object. The stamp and
 * mark counters, which give out values above those already stored, are tested where they run out.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "kernel/mesh/ball.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

using testing::UnorderedElementsAreArray;

std::vector<int> to_vector(std::span<const int> ids) { return {ids.begin(), ids.end()}; }

bool collect(tfe_mesh_t& mesh, tfe_ball_t& ball) {
  bool collected = false;
  EXPECT_EQ(tfe_mesh_collect_ball(mesh, ball, collected), kOk);
  return collected;
}

TEST(VertexBall, AgreesWithAScanOfTheMesh) {
  TestMesh owner = make_lattice({.cells = 3});
  tfe_mesh_t& mesh = *owner;
  ASSERT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
  tfe_ball_t ball;
  ball.state = BALL_OPEN_ALLOWED;

  for (const int v : LiveIds(mesh.vertices)) {
    std::vector<int> tetras;
    std::set<int> link;
    for (const int t : LiveIds(mesh.tetras)) {
      if (!holds(mesh.tetras.vertices[t], v)) continue;
      tetras.push_back(t);
      link.insert(mesh.tetras.vertices[t].begin(), mesh.tetras.vertices[t].end());
    }
    link.erase(v);

    // BALL_OPEN_ALLOWED is set once before the loop, so reset() has to keep it; without it the
    // ball of a vertex on the outside is refused.
    ball.reset();
    ball.centre = v;
    ASSERT_TRUE(collect(mesh, ball));
    EXPECT_THAT(to_vector(ball.tetras), UnorderedElementsAreArray(tetras));
    EXPECT_THAT(to_vector(ball.vertices), UnorderedElementsAreArray(link));
    // vertex_tetras runs parallel to vertices: entry i names a tetrahedron that holds vertex i of
    // the link.
    for (int i = 0; i < ball.vertices.count(); ++i) {
      EXPECT_TRUE(holds(mesh.tetras.vertices[ball.vertex_tetras[i]], ball.vertices[i]));
    }
    EXPECT_EQ(ball.has(BALL_OPEN), mesh.vertices.is_surface(v));
    EXPECT_TRUE(ball.has(BALL_COMPLETE));

    tfe_intlist_t interior;
    ASSERT_EQ(tfe_mesh_collect_interior_ball(mesh, v, interior), kOk);
    EXPECT_EQ(to_vector(interior), ball.has(BALL_OPEN) ? std::vector<int>() : to_vector(ball.tetras));
  }
}

TEST(VertexBall, StopsAtTheOutsideAnotherColourOrTheIdLimit) {
  const Lattice lattice;
  TestMesh owner = make_lattice(lattice);
  tfe_mesh_t& mesh = *owner;
  tfe_ball_t ball;
  ball.centre = 1;
  EXPECT_FALSE(collect(mesh, ball));

  ball.centre = lattice.vertex(1, 1, 1);
  ball.start_tetra = 1;
  // Eight cells of six tetrahedra make 48, and the last one touches the middle vertex, so a limit
  // of 47 stops the collection.
  ball.max_tetra = 47;
  EXPECT_FALSE(collect(mesh, ball));
  ball.max_tetra = 48;
  EXPECT_TRUE(collect(mesh, ball));

  ASSERT_EQ(tfe_mesh_alloc_tetra_mark(mesh), kOk);
  ball.colour = 3;
  // Colours the six tetrahedra of the first cell. The ball of that colour ends at the other cells
  // and so needs BALL_OPEN_ALLOWED.
  mesh.tetras.mark.fill(6, 3);
  EXPECT_FALSE(collect(mesh, ball));
  ball.state |= BALL_OPEN_ALLOWED;
  EXPECT_TRUE(collect(mesh, ball));
  EXPECT_EQ(ball.tetras.count(), 6);
  EXPECT_FALSE(ball.has(BALL_COMPLETE));
}

TEST(VertexBall, IsIncompleteAtAnInterfaceOrWhenAnEdgeLeavesIt) {
  for (const bool interface : {false, true}) {
    TestMesh mesh = make_lattice();
    ASSERT_EQ(tfe_mesh_build_vertex_edges(*mesh), kOk);
    if (interface) {
      mesh->vertices.set(1, VertexFlag::Interface);
    } else {
      // Vertex 27 is in no tetrahedron round vertex 1, so this edge leaves the ball.
      add_edge(*mesh, {1, 27});
    }
    tfe_ball_t ball;
    ball.centre = 1;
    ball.state = BALL_OPEN_ALLOWED;
    EXPECT_TRUE(collect(*mesh, ball));
    EXPECT_FALSE(ball.has(BALL_COMPLETE));
  }
}

TEST(Stamps, AFreshValueIsAboveAllThatTheArrayHolds) {
  TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  mesh.tetras.stamp[6] = mesh.tetras.stamp.counter = kHighestStamp - 3;
  // Four values do not fit above kHighestStamp - 3, so the stamps are cleared and 1 to 4 reserved;
  // the next is 5.
  EXPECT_EQ(tfe_mesh_reserve_stamps(mesh.tetras, 4), 1U);
  EXPECT_EQ(mesh.tetras.stamp[6], 0U);
  EXPECT_EQ(tfe_mesh_next_tet_stamp(mesh), 5U);

  EXPECT_EQ(tfe_mesh_next_tetra_mark(mesh), 0);
  // 300 rounds outrun the 255 nonzero values of a byte, so the colour can keep rising above the
  // stored mark only if the marks are cleared in between.
  for (int round = 0; round < 300; ++round) {
    for (int call = 0; call <= round % 7; ++call) ASSERT_EQ(tfe_mesh_alloc_tetra_mark(mesh), kOk);
    const std::uint8_t colour = tfe_mesh_next_tetra_mark(mesh);
    ASSERT_GT(colour, mesh.tetras.mark[6]);
    mesh.tetras.mark[6] = colour;
  }
}

}  // namespace
}  // namespace tfe::test
