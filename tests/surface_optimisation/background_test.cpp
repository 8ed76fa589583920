// The background tessellation of a cube: its patches, curves and corners, the projection of a moved vertex back onto
// the part of the surface it belongs to, and the walk through the tetrahedra to the facing surface.
#include "surface_optimisation/background.h"

#include <gtest/gtest.h>

#include "kernel/geometry/proximity.h"
#include "kernel/mesh/optional_arrays.h"
#include "surface_optimisation/background_projection.h"
#include "surface_optimisation/embedded_cube.h"
#include "surface_optimisation/surface_operations.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

using test::kSpacing;

struct Background : testing::Test {
  test::EmbeddedCube cube;
  tfe_mesh_t& mesh = cube.mesh;
  Owned<tfe_so_point_t> query = tfe_so_query_new(mesh);

  void SetUp() override {
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(tfe_so_background_build(mesh), kOk);
    ASSERT_EQ(tfe_so_background_octrees(mesh), kOk);
  }
  void TearDown() override { tfe_so_background_free(mesh); }

  // Where the vertex would go from `offset` beside its place, in lattice cells.
  Vec3 projected(int v, const Vec3& offset, SoProjection expected) {
    tfe_so_point_reset(*query);
    tfe_so_point_set_vertex(mesh, *query, v);
    query->point = mesh.point(v) + kSpacing * offset;
    Vec3 target;
    bool move = false;
    EXPECT_EQ(tfe_so_project_on_background(mesh, *query, target, move), kOk);
    EXPECT_EQ(query->outcome, expected);
    EXPECT_EQ(move, expected == SoProjection::Found);
    return target / kSpacing;
  }
};

TEST_F(Background, SplitsACubeIntoItsSidesEdgesAndCorners) {
  const BackgroundTessellation& background = mesh.background;
  EXPECT_EQ(background.faces.count(), 6);
  EXPECT_EQ(background.curves.count(), 12);
  EXPECT_EQ(background.corners.count(), 8);
  // The copy holds what the triangles touch: the 26 lattice points of the cube's surface, and their sides.
  tfe_intset_t points;
  tfe_pairset_t sides;
  for (const int f : LiveIds(mesh.triangles)) {
    for (const int v : mesh.triangles.vertices[f]) ASSERT_EQ(points.insert(v), kOk);
    for (const Edge& side : sides_of(mesh.triangles.vertices[f])) ASSERT_EQ(sides.insert(side), kOk);
  }
  EXPECT_EQ(points.count(), 26);
  EXPECT_EQ(background.points.count(), points.count());
  EXPECT_EQ(background.edges.count(), sides.count());
  EXPECT_EQ(background.triangles.count(), mesh.triangles.count - mesh.triangles.deleted);

  // A second build starts afresh.
  ASSERT_EQ(tfe_so_background_build(mesh), kOk);
  EXPECT_EQ(mesh.background.faces.count(), 6);
  EXPECT_EQ(mesh.background.corners.count(), 8);
}

TEST_F(Background, ProjectsAVertexOntoThePartItBelongsTo) {
  constexpr double kTolerance = 1e-9;
  const auto expect_near = [&](const Vec3& got, const Vec3& wanted) { EXPECT_LT(distance(got, wanted), kTolerance); };
  // Inside the side z = 1: back onto that side, not onto the nearer side x = 1.
  expect_near(projected(cube.vertex(2, 2, 1), {-0.7, 0.1, 0.2}, SoProjection::Found), {1.3, 2.1, 1});
  // On the edge y = z = 1: back onto that edge line.
  expect_near(projected(cube.vertex(2, 1, 1), {0.1, 0.2, 0.3}, SoProjection::Found), {2.1, 1, 1});
  // A corner goes to its corner.
  expect_near(projected(cube.vertex(1, 1, 1), {0.2, 0.1, -0.1}, SoProjection::Found), {1, 1, 1});
  // Within a hundredth of the search radius it stays.
  projected(cube.vertex(2, 2, 1), {0.001, 0, 0.001}, SoProjection::OnBackground);
}

// Another tag on the half x < 2 of the side z = min: that side becomes two patches, the line between them a curve, and
// the two cube edges that it meets two curves each, with a corner at either end of the line.
TEST_F(Background, ATagBoundaryMakesACurveWithCornersWhereItMeetsOthers) {
  const auto in_left_half = [&](int f) {
    const Vec3 centre = centroid_of(mesh, mesh.triangles.vertices[f]) / kSpacing;
    return centre.z == 1 && centre.x < 2;
  };
  for (const int f : LiveIds(mesh.triangles)) {
    if (in_left_half(f)) {
      ASSERT_EQ(mesh.triangles.tag.set(f, 2), kOk);
    }
  }
  ASSERT_EQ(tfe_so_background_build(mesh), kOk);
  ASSERT_EQ(tfe_so_background_octrees(mesh), kOk);
  EXPECT_EQ(mesh.background.faces.count(), 7);
  EXPECT_EQ(mesh.background.curves.count(), 15);
  EXPECT_EQ(mesh.background.corners.count(), 10);
  EXPECT_EQ(mesh.vertices.background_link[cube.vertex(2, 2, 1)], 0) << "inside the line";
  EXPECT_NE(mesh.vertices.background_link[cube.vertex(2, 1, 1)], 0);

  constexpr double kTolerance = 1e-9;
  // On the line between the tags: back onto the line, not into either half.
  EXPECT_LT(distance(projected(cube.vertex(2, 2, 1), {0.3, 0.1, 0.2}, SoProjection::Found), {2, 2.1, 1}), kTolerance);
  // Where the line meets the cube's edge: back onto that corner.
  EXPECT_LT(distance(projected(cube.vertex(2, 1, 1), {0.2, 0.1, -0.1}, SoProjection::Found), {2, 1, 1}), kTolerance);
}

// The triangles and edges that an operation makes in place of others lie where those lay: a vertex put into the cube's
// edge y = z = 1 goes back onto that edge, as the edge's old vertices do.
TEST_F(Background, WhatReplacesAPartOfTheSurfaceStaysOnIt) {
  const int a = cube.vertex(2, 1, 1);
  const int b = cube.vertex(3, 1, 1);
  const int v = test::add_vertex(mesh, (mesh.point(a) + mesh.point(b)) / 2, VertexKind::Surface, kSpacing);
  int t = 0;
  ASSERT_EQ(tfe_mesh_find_tetra_of_edge(mesh, {a, b}, true, t), kOk);
  Owned<tfe_smo_t> smo = tfe_smo_new();
  ASSERT_NE(smo, nullptr);
  tfe_smo_reset(*smo);
  tfe_smo_set_tolerance(*smo, 1e-8);
  bool done = false;
  ASSERT_EQ(
      tfe_smo_split_edge(mesh, *smo, v, t, std::abs(tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], {a, b})), done),
      kOk);
  ASSERT_TRUE(done);
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    for (const int f : tfe_mesh_edge_faces(mesh, e)) EXPECT_NE(mesh.triangles.background_link[f], 0);
  }
  EXPECT_LT(distance(projected(v, {0.1, 0.2, 0.3}, SoProjection::Found), {2.6, 1, 1}), 1e-9);
}

TEST_F(Background, ProjectsWithinTheRadiusThatItIsGiven) {
  // A corner finds no corner within a tenth of a cell, and stays.
  tfe_so_point_reset(*query);
  tfe_so_point_set_vertex(mesh, *query, cube.vertex(1, 1, 1));
  query->point += kSpacing * Vec3{0.5, 0, 0};
  query->radius = 0.1 * kSpacing;
  Vec3 target{-1, -1, -1};
  bool move = true;
  ASSERT_EQ(tfe_so_project_on_background(mesh, *query, target, move), kOk);
  EXPECT_EQ(query->outcome, SoProjection::NoCandidate);
  EXPECT_FALSE(move);
  EXPECT_EQ(target, (Vec3{-1, -1, -1}));

  // A point that stands for no vertex goes to the nearest triangle, of whatever patch.
  tfe_so_point_reset(*query);
  query->point = kSpacing * Vec3{0.8, 2.2, 2.1};
  query->radius = 0.5 * kSpacing;
  ASSERT_EQ(tfe_so_project_on_background(mesh, *query, target, move), kOk);
  EXPECT_EQ(query->outcome, SoProjection::Found);
  EXPECT_TRUE(move);
  EXPECT_LT(distance(target / kSpacing, {1, 2.2, 2.1}), 1e-9);
}

// The walk goes from a face of a tetrahedron along a direction and stops at the first surface triangle.
TEST(VolumeLayerWalk, MeetsTheFacingSideAndNothingBeyondTheMesh) {
  test::EmbeddedCube cube;
  tfe_mesh_t& mesh = cube.mesh;
  ASSERT_EQ(tfe_mesh_alloc_tetra_stamp(mesh), kOk);
  const auto start_on_bottom = [&](bool inside) {
    for (const int t : LiveIds(mesh.tetras)) {
      for (int face = 0; face < 4; ++face) {
        if (tfe_so_tetra_face_triangle(mesh, t, face) == 0) continue;
        const bool is_inside = centroid_of(mesh, mesh.tetras.vertices[t]).z > kSpacing;
        const Vec3 centre = centroid_of(mesh, outward_face(mesh.tetras.vertices[t], face));
        if (centre.z == kSpacing && is_inside == inside) return std::pair{t, face};
      }
    }
    return std::pair{0, 0};
  };

  // Up and aslant from the bottom side through the cube: the triangle of the top side that the ray crosses.
  const auto [t, face] = start_on_bottom(true);
  ASSERT_NE(t, 0);
  const Vec3 origin = centroid_of(mesh, outward_face(mesh.tetras.vertices[t], face));
  const Vec3 direction = Vec3{0.15, 0.1, 1} / norm(Vec3{0.15, 0.1, 1});
  SoWalkHit hit = tfe_so_walk_to_surface(mesh, t, face, origin, direction, 3 * kSpacing);
  ASSERT_NE(hit.tetra, 0);
  const int met = tfe_so_tetra_face_triangle(mesh, hit.tetra, hit.face);
  ASSERT_NE(met, 0);
  const Triangle& corners = mesh.triangles.vertices[met];
  const Vec3 crossing = origin + (2 * kSpacing / direction.z) * direction;
  Vec3 closest;
  EXPECT_LT(tfe_geom_point_triangle_distance(crossing, mesh.point(corners[0]), mesh.point(corners[1]),
                                             mesh.point(corners[2]), &closest),
            1e-9 * kSpacing * kSpacing);
  EXPECT_DOUBLE_EQ(hit.point.z, 3 * kSpacing);

  // Too short to get there: the target lies in a tetrahedron.
  EXPECT_EQ(tfe_so_walk_to_surface(mesh, t, face, origin, direction, 0.5 * kSpacing).tetra, 0);

  // Down from the bottom side, outside the cube: out of the mesh without a hit.
  const auto [below, below_face] = start_on_bottom(false);
  ASSERT_NE(below, 0);
  const Vec3 under = centroid_of(mesh, outward_face(mesh.tetras.vertices[below], below_face));
  hit = tfe_so_walk_to_surface(mesh, below, below_face, under, {0, 0, -1}, 5 * kSpacing);
  EXPECT_EQ(hit.tetra, 0);
}

}  // namespace
}  // namespace tfe
