#include "surface_optimisation/surface_operations.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/quality/tetra_measures.h"
#include "kernel/search/tetra_search.h"
#include "support/mesh_validity.h"
#include "surface_optimisation/background.h"
#include "surface_optimisation/embedded_cube.h"
#include "surface_optimisation/escalation.h"
#include "surface_optimisation/surface_geometry.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

using test::EmbeddedCube;
using test::kSpacing;

// Six times the volume that the surface encloses, and whether every side of a triangle borders exactly one other.
double enclosed_volume(const tfe_mesh_t& mesh) {
  double volume = 0;
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle& c = mesh.triangles.vertices[f];
    volume += tfe_geom_orient3d(Vec3{}, mesh.point(c[0]), mesh.point(c[1]), mesh.point(c[2]));
  }
  return volume;
}

testing::AssertionResult is_closed(const tfe_mesh_t& mesh) {
  tfe_ordered_pairset_t sides;
  for (const int f : LiveIds(mesh.triangles)) {
    for (const Edge& side : sides_of(mesh.triangles.vertices[f])) {
      if (sides.contains(side)) return testing::AssertionFailure() << "a side is used twice the same way";
      EXPECT_EQ(sides.insert(side), kOk);
    }
  }
  for (const Edge& side : sides) {
    if (!sides.contains({side[1], side[0]})) return testing::AssertionFailure() << "an open side";
  }
  return testing::AssertionSuccess();
}

// Valid tetrahedra over the same space, a closed surface made of their faces, and the same enclosed volume.
testing::AssertionResult keeps_the_model(const EmbeddedCube& cube, const test::Snapshot& before, double volume) {
  if (auto valid = test::is_valid(cube.mesh, before); !valid) return valid;
  if (auto held = test::holds_its_surface(cube.mesh); !held) return held;
  if (auto closed = is_closed(cube.mesh); !closed) return closed;
  const double now = enclosed_volume(cube.mesh);
  if (std::abs(now - volume) > 1e-9 * volume)
    return testing::AssertionFailure() << "enclosed " << now << " not " << volume;
  return testing::AssertionSuccess();
}

int live_count(const TriangleStore& triangles) { return triangles.count - triangles.deleted; }

// The smallest angle, in degrees, at which a triangle at v meets a triangle beside it.
double sharpest_around(const tfe_mesh_t& mesh, int v) {
  double sharpest = 180;
  for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
    for (const int f : tfe_mesh_edge_faces(mesh, e)) {
      for (const Edge& side : opposite_sides_of(mesh.triangles.vertices[f])) {
        const int g = tfe_smo_triangle_beside(mesh, f, side);
        if (g != 0) sharpest = std::min(sharpest, tfe_geom_opening_angle(mesh, f, g));
      }
    }
  }
  return sharpest;
}

struct Operators : testing::Test {
  EmbeddedCube cube;
  tfe_mesh_t& mesh = cube.mesh;
  Owned<tfe_smo_t> smo = tfe_smo_new();
  test::Snapshot before = test::snapshot_of(mesh);
  double volume = enclosed_volume(mesh);

  void SetUp() override {
    ASSERT_NE(smo, nullptr);
    ASSERT_TRUE(is_closed(mesh));
    ASSERT_GT(volume, 0);
    tfe_smo_reset(*smo);
    tfe_smo_set_tolerance(*smo, 1e-8);
  }

  int new_surface_vertex(const Vec3& point) {
    const int v = test::add_vertex(mesh, point, VertexKind::Surface, kSpacing);
    return v;
  }
};

TEST_F(Operators, CollapseMergesAFlatVertexIntoANeighbour) {
  const int a = cube.vertex(2, 2, 1);  // the middle of the side z = min
  const int b = cube.vertex(2, 1, 1);  // on the cube's edge
  const auto [t, k] = cube.edge(a, b);
  tfe_smo_set_check_sharp_angles(*smo, true);
  tfe_smo_set_max_dihedral_angle(*smo, 3);
  const int triangles = live_count(mesh.triangles);
  bool done = false;
  ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk);
  EXPECT_TRUE(done);
  EXPECT_EQ(smo->status.collapse, SmoCollapseStatus::Done);
  EXPECT_TRUE(mesh.vertices.is_deleted(a));
  EXPECT_EQ(live_count(mesh.triangles), triangles - 2);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

TEST_F(Operators, CollapseKeepsCornersAndFeatureLines) {
  struct Case {
    const char* name;
    std::array<int, 3> from;
    std::array<int, 3> to;
    SmoCollapseStatus status;
  };
  const Case cases[] = {
      {"a corner", {1, 1, 1}, {2, 1, 1}, SmoCollapseStatus::Constraint},
      {"off its feature line", {2, 1, 1}, {2, 2, 1}, SmoCollapseStatus::Constraint},
      {"into the solid, which no surface edge leads to", {2, 2, 1}, {2, 2, 2}, SmoCollapseStatus::VolumeNotRepaired},
  };
  for (const Case& c : cases) {
    tfe_smo_reset(*smo);
    tfe_smo_set_check_sharp_angles(*smo, true);
    tfe_smo_set_max_dihedral_angle(*smo, 3);
    const auto [t, k] = cube.edge(cube.vertex(c.from[0], c.from[1], c.from[2]), cube.vertex(c.to[0], c.to[1], c.to[2]));
    bool done = true;
    ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk) << c.name;
    EXPECT_FALSE(done) << c.name;
    EXPECT_EQ(smo->status.collapse, c.status) << c.name;
  }
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

// A maximal dihedral angle would refuse it: the walk compares the triangles across every edge at the vertex, feature
// edges too.
TEST_F(Operators, CollapseAlongAFeatureLine) {
  const auto [t, k] = cube.edge(cube.vertex(2, 1, 1), cube.vertex(1, 1, 1));
  tfe_smo_set_check_sharp_angles(*smo, true);
  bool done = false;
  ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk);
  EXPECT_TRUE(done);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

// The vertex in the middle of the solid carries no surface triangle: the surface tests have nothing to refuse, however
// strict, and only the volume decides.
TEST_F(Operators, CollapseOfAVolumeVertexIsLeftToTheVolume) {
  const int a = cube.vertex(2, 2, 2);
  const int b = cube.vertex(2, 2, 1);
  const auto [t, k] = cube.edge(a, b);
  tfe_smo_set_check_sharp_angles(*smo, true);
  tfe_smo_set_max_dihedral_angle(*smo, 1);
  tfe_smo_set_min_triangle_quality(*smo, 0.99);
  tfe_smo_set_min_quality_gain(*smo, 10);
  const int triangles = live_count(mesh.triangles);
  bool done = false;
  ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk);
  EXPECT_TRUE(done);
  EXPECT_TRUE(mesh.vertices.is_deleted(a));
  EXPECT_EQ(live_count(mesh.triangles), triangles);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

// A search that found nothing hands over tetrahedron 0, or a local index 0.
TEST_F(Operators, OperatorsRefuseAnEdgeThatTheyCannotName) {
  const int v = new_surface_vertex(mesh.point(cube.vertex(2, 2, 1)) + Vec3{100, 100, 0});
  bool done = true;
  ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, 0, 1, done), kOk);
  EXPECT_FALSE(done);
  ASSERT_EQ(tfe_smo_swap_edge(mesh, *smo, 1, 0, done), kOk);
  EXPECT_FALSE(done);
  ASSERT_EQ(tfe_smo_move_vertex(mesh, *smo, 1, 0, nullptr, done), kOk);
  EXPECT_FALSE(done);
  ASSERT_EQ(tfe_smo_split_edge(mesh, *smo, v, 0, 1, done), kOk);
  EXPECT_FALSE(done);
  ASSERT_EQ(tfe_smo_insert_in_triangle(mesh, *smo, v, 1, 0, done), kOk);
  EXPECT_FALSE(done);
  EXPECT_EQ(smo->status.collapse, SmoCollapseStatus::Constraint);
  EXPECT_EQ(smo->status.swap, SmoSwapStatus::Constraint);
  EXPECT_EQ(smo->status.move, SmoMoveStatus::Constraint);
  EXPECT_EQ(smo->status.split, SmoSplitStatus::Constraint);
  EXPECT_EQ(smo->status.insertion, SmoInsertionStatus::Constraint);
}

// Without a feature check a corner of the cube may go, but its triangles on the sides x = min and y = min turn over
// when it joins the middle of the side z = min: the first of them is recorded.
TEST_F(Operators, CollapseRecordsTheFirstTriangleThatTurnsOver) {
  const int a = cube.vertex(1, 1, 1);
  const int b = cube.vertex(2, 2, 1);
  const auto [t, k] = cube.edge(a, b);
  tfe_smo_set_normal_check(*smo, true);
  bool done = true;
  ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk);
  EXPECT_FALSE(done);
  EXPECT_EQ(smo->status.collapse, SmoCollapseStatus::Shape);
  ASSERT_EQ(tfe_smo_result_count(*smo), 1);
  const Triangle turned = mesh.triangles.vertices[tfe_smo_result_get(*smo, 1)];
  EXPECT_TRUE(holds(turned, a));
  EXPECT_FALSE(holds(turned, b));
  EXPECT_LT(dot(tfe_geom_triangle_normal(mesh, turned), tfe_geom_triangle_normal(mesh, with_replaced(turned, a, b))),
            0.1);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

TEST_F(Operators, SplitPutsAVertexOnASurfaceEdge) {
  const int a = cube.vertex(2, 2, 1);
  const int b = cube.vertex(3, 2, 1);
  const int v = new_surface_vertex((mesh.point(a) + mesh.point(b)) / 2);
  const auto [t, k] = cube.edge(a, b);
  const int triangles = live_count(mesh.triangles);
  tfe_smo_set_min_triangle_quality(*smo, 0.1);
  bool done = false;
  ASSERT_EQ(tfe_smo_split_edge(mesh, *smo, v, t, k, done), kOk);
  EXPECT_TRUE(done);
  EXPECT_EQ(smo->status.split, SmoSplitStatus::Done);
  EXPECT_NE(mesh.vertices.tetra[v], 0);
  EXPECT_EQ(live_count(mesh.triangles), triangles + 2);
  EXPECT_NE(tfe_mesh_find_edge(mesh, {a, v}), 0);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

TEST_F(Operators, SplitRefusesBadHalvesAndSharpEdges) {
  const int a = cube.vertex(2, 2, 1);
  const int b = cube.vertex(3, 2, 1);
  const int near_a = new_surface_vertex(mesh.point(a) + 0.01 * (mesh.point(b) - mesh.point(a)));
  const auto [t, k] = cube.edge(a, b);
  tfe_smo_set_min_triangle_quality(*smo, 0.1);
  bool done = true;
  ASSERT_EQ(tfe_smo_split_edge(mesh, *smo, near_a, t, k, done), kOk);
  EXPECT_FALSE(done);
  EXPECT_EQ(smo->status.split, SmoSplitStatus::Shape);

  const int c = cube.vertex(1, 1, 1);
  const int d = cube.vertex(2, 1, 1);
  const int middle = new_surface_vertex((mesh.point(c) + mesh.point(d)) / 2);
  const auto [t2, k2] = cube.edge(c, d);
  tfe_smo_reset(*smo);
  tfe_smo_set_max_dihedral_angle(*smo, 3);
  ASSERT_EQ(tfe_smo_split_edge(mesh, *smo, middle, t2, k2, done), kOk);
  EXPECT_FALSE(done);
  EXPECT_EQ(smo->status.split, SmoSplitStatus::DihedralAngle);
  EXPECT_EQ(mesh.vertices.tetra[middle], 0);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

// The angle is judged on the triangles as they are wound: across two that are wound against each other the surface
// folds, however flat it lies.
TEST_F(Operators, SplitJudgesTheAngleOfTrianglesAsTheyAreWound) {
  const int a = cube.vertex(2, 2, 1);
  const int b = cube.vertex(3, 2, 1);
  const int e = tfe_mesh_find_edge(mesh, {a, b});
  ASSERT_EQ(tfe_mesh_edge_faces(mesh, e).count(), 2);
  Triangle& second = mesh.triangles.vertices[tfe_mesh_edge_faces(mesh, e).item(1)];
  std::swap(second[1], second[2]);
  const int v = new_surface_vertex((mesh.point(a) + mesh.point(b)) / 2);
  const auto [t, k] = cube.edge(a, b);
  tfe_smo_set_max_dihedral_angle(*smo, 3);
  bool done = true;
  ASSERT_EQ(tfe_smo_split_edge(mesh, *smo, v, t, k, done), kOk);
  EXPECT_FALSE(done);
  EXPECT_EQ(smo->status.split, SmoSplitStatus::DihedralAngle);
}

// The face of tetrahedron t that is the surface triangle, as the corner that it faces.
int face_on(const tfe_mesh_t& mesh, int t, const Triangle& f) {
  return 1 + position_of(mesh.tetras.vertices[t], vertex_off(mesh.tetras.vertices[t], f));
}

TEST_F(Operators, InsertionSplitsATriangleInThree) {
  const int a = cube.vertex(2, 2, 1);
  const int e = tfe_mesh_find_edge(mesh, {a, cube.vertex(3, 2, 1)});
  const int f = *tfe_mesh_edge_faces(mesh, e).begin();
  const Triangle corners = mesh.triangles.vertices[f];
  int t = 0;
  ASSERT_EQ(tfe_mesh_triangle_tetra_on_side(mesh, reversed(corners), true, t), kOk);
  ASSERT_NE(t, 0);
  const int v = new_surface_vertex(centroid_of(mesh, corners));
  const int tag = mesh.triangles.tag[f];
  bool done = false;
  ASSERT_EQ(tfe_smo_insert_in_triangle(mesh, *smo, v, t, face_on(mesh, t, corners), done), kOk);
  EXPECT_TRUE(done);
  EXPECT_EQ(smo->status.insertion, SmoInsertionStatus::Done);
  EXPECT_TRUE(mesh.triangles.is_deleted(f));
  for (const Edge& side : sides_of(corners)) {
    const int part = tfe_mesh_find_face(mesh, {side[0], side[1], v});
    ASSERT_NE(part, 0);
    EXPECT_EQ(mesh.triangles.tag[part], tag);
    EXPECT_GT(
        dot(tfe_geom_triangle_normal(mesh, mesh.triangles.vertices[part]), tfe_geom_triangle_normal(mesh, corners)),
        0.99);
  }
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

TEST_F(Operators, InsertionRefusesASliverAndANonSurfaceFace) {
  const int a = cube.vertex(2, 2, 1);
  const int e = tfe_mesh_find_edge(mesh, {a, cube.vertex(3, 2, 1)});
  const int f = *tfe_mesh_edge_faces(mesh, e).begin();
  const Triangle corners = mesh.triangles.vertices[f];
  int t = 0;
  ASSERT_EQ(tfe_mesh_triangle_tetra_on_side(mesh, reversed(corners), true, t), kOk);
  const int v = new_surface_vertex(0.999 * mesh.point(corners[0]) + 0.001 * mesh.point(corners[1]));
  tfe_smo_set_min_triangle_quality(*smo, 0.1);
  bool done = true;
  ASSERT_EQ(tfe_smo_insert_in_triangle(mesh, *smo, v, t, face_on(mesh, t, corners), done), kOk);
  EXPECT_FALSE(done);
  EXPECT_EQ(smo->status.insertion, SmoInsertionStatus::Shape);

  // A face inside the model, at a vertex that is not on the surface.
  const int inner = cube.vertex(2, 2, 2);
  const int t2 = mesh.vertices.tetra[inner];
  const int inner_face = position_of(mesh.tetras.vertices[t2], inner) == 0 ? 2 : 1;
  ASSERT_EQ(tfe_smo_insert_in_triangle(mesh, *smo, v, t2, inner_face, done), kOk);
  EXPECT_EQ(smo->status.insertion, SmoInsertionStatus::Constraint);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

TEST_F(Operators, SwapTurnsTheDiagonalOfASquare) {
  // The side z = min is cut into squares along their diagonals; one of them runs from (1, 1) to (2, 2).
  int a = 0;
  int b = 0;
  for (const auto& [i, j] : {std::pair{1, 1}, std::pair{2, 1}}) {
    for (const auto& [p, q] : {std::pair{cube.vertex(i, j, 1), cube.vertex(i + 1, j + 1, 1)},
                               std::pair{cube.vertex(i + 1, j, 1), cube.vertex(i, j + 1, 1)}}) {
      if (a == 0 && tfe_mesh_find_edge(mesh, {p, q}) != 0) {
        a = p;
        b = q;
      }
    }
  }
  ASSERT_NE(a, 0);
  const auto [t, k] = cube.edge(a, b);
  tfe_smo_set_max_dihedral_angle(*smo, 3);
  bool done = false;
  ASSERT_EQ(tfe_smo_swap_edge(mesh, *smo, t, k, done), kOk);
  EXPECT_TRUE(done);
  EXPECT_EQ(smo->status.swap, SmoSwapStatus::Done);
  EXPECT_EQ(tfe_mesh_find_edge(mesh, {a, b}), 0);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

TEST_F(Operators, SwapRefusals) {
  const int a = cube.vertex(2, 2, 1);
  int b = 0;
  for (const int e : tfe_mesh_vertex_edges(mesh, a)) {
    const Edge& ends = mesh.edges.vertices[e];
    const int other = ends[0] == a ? ends[1] : ends[0];
    const Vec3 d = mesh.point(other) - mesh.point(a);
    if (d.z == 0 && d.x != 0 && d.y != 0) b = other;
  }
  ASSERT_NE(b, 0);
  const auto [t, k] = cube.edge(a, b);
  struct Case {
    const char* name;
    void (*set)(tfe_smo_t&);
    SmoSwapStatus status;
  };
  const Case cases[] = {
      {"no gain", [](tfe_smo_t& s) { tfe_smo_set_min_quality_gain(s, 1.01); }, SmoSwapStatus::Shape},
      {"another tag", [](tfe_smo_t& s) { tfe_smo_set_tag_filter(s, 0, 7); }, SmoSwapStatus::Constraint},
      {"another stamp", [](tfe_smo_t& s) { tfe_smo_set_stamps(s, 0, 9, 0); }, SmoSwapStatus::Constraint},
  };
  for (const Case& c : cases) {
    tfe_smo_reset(*smo);
    c.set(*smo);
    bool done = true;
    ASSERT_EQ(tfe_smo_swap_edge(mesh, *smo, t, k, done), kOk) << c.name;
    EXPECT_FALSE(done) << c.name;
    EXPECT_EQ(smo->status.swap, c.status) << c.name;
  }
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

TEST_F(Operators, SmoothingMovesAFlatVertexWithinItsPlane) {
  const int v = cube.vertex(2, 2, 1);
  mesh.vertices.point[v] += Vec3{300, 200, 0};
  test::make_ready(mesh);
  before = test::snapshot_of(mesh);
  volume = enclosed_volume(mesh);
  int t = mesh.vertices.tetra[v];
  const int corner = 1 + position_of(mesh.tetras.vertices[t], v);
  tfe_smo_set_min_quality_gain(*smo, 1.0);
  tfe_smo_set_check_sharp_angles(*smo, true);
  const Vec3 old = mesh.point(v);
  bool done = false;
  ASSERT_EQ(tfe_smo_move_vertex(mesh, *smo, t, corner, nullptr, done), kOk);
  EXPECT_TRUE(done);
  EXPECT_EQ(smo->status.move, SmoMoveStatus::Done);
  EXPECT_EQ(mesh.point(v).z, old.z);
  EXPECT_LT(squared_distance(mesh.point(v), cube.lattice.spacing * Vec3{2, 2, 1}),
            squared_distance(old, cube.lattice.spacing * Vec3{2, 2, 1}));
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

TEST_F(Operators, MoveRefusals) {
  const int corner_vertex = cube.vertex(1, 1, 1);
  const int t = mesh.vertices.tetra[corner_vertex];
  const int corner = 1 + position_of(mesh.tetras.vertices[t], corner_vertex);
  bool done = true;
  ASSERT_EQ(tfe_smo_move_vertex(mesh, *smo, t, corner, nullptr, done), kOk);
  EXPECT_EQ(smo->status.move, SmoMoveStatus::Constraint) << "nothing to improve";

  tfe_smo_set_min_quality_gain(*smo, 1.0);
  tfe_smo_set_check_sharp_angles(*smo, true);
  ASSERT_EQ(tfe_smo_move_vertex(mesh, *smo, t, corner, nullptr, done), kOk);
  EXPECT_EQ(smo->status.move, SmoMoveStatus::Constraint) << "a corner";

  const int flat = cube.vertex(2, 2, 1);
  const int t2 = mesh.vertices.tetra[flat];
  const Vec3 far = mesh.point(flat) + Vec3{0, 0, -0.5 * kSpacing};
  tfe_smo_reset(*smo);
  tfe_smo_set_move_single_try(*smo, true);
  tfe_smo_set_min_triangle_quality(*smo, 0.9);
  ASSERT_EQ(tfe_smo_move_vertex(mesh, *smo, t2, 1 + position_of(mesh.tetras.vertices[t2], flat), &far, done), kOk);
  EXPECT_FALSE(done);
  EXPECT_EQ(smo->status.move, SmoMoveStatus::NoPosition);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

// The whole way to the target would take the vertex through the solid: a move with shorter steps allowed takes the
// longest tenth of the way that the tetrahedra can follow, without any repair.
TEST_F(Operators, MoveTowardATargetTakesTheLongestStepThatTheVolumeFollows) {
  const int v = cube.vertex(2, 2, 1);
  const Vec3 origin = mesh.point(v);
  const Vec3 target = origin + Vec3{0, 0, 1.5 * kSpacing};
  const int t = mesh.vertices.tetra[v];
  bool done = false;
  ASSERT_EQ(tfe_smo_move_vertex(mesh, *smo, t, 1 + position_of(mesh.tetras.vertices[t], v), &target, done), kOk);
  ASSERT_TRUE(done);
  EXPECT_EQ(smo->repair_step, 0);
  const double tenths = 10 * (mesh.point(v).z - origin.z) / (target.z - origin.z);
  EXPECT_NEAR(tenths, std::round(tenths), 1e-9);
  EXPECT_GE(tenths, 1);
  EXPECT_LT(tenths, 10);
  EXPECT_EQ(mesh.point(v).x, origin.x);
  EXPECT_EQ(mesh.point(v).y, origin.y);
  EXPECT_TRUE(test::is_valid(mesh, before, test::Keep::Volume));
  EXPECT_TRUE(test::holds_its_surface(mesh));
}

// Pushed out across the cube's edge, a vertex of that edge sharpens the right angle between the sides there. The move
// makes that fold unless it is told to keep the surface from folding.
TEST_F(Operators, MoveKeepsTheSurfaceFromFoldingWhenAsked) {
  const int v = cube.vertex(2, 1, 1);
  const Vec3 target = mesh.point(v) + Vec3{0, -0.5 * kSpacing, -0.5 * kSpacing};
  const auto sharpest = [&] {
    double least = 180;
    for (const int e : tfe_mesh_vertex_edges(mesh, v)) {
      const Incident faces = tfe_mesh_edge_faces(mesh, e);
      if (faces.count() != 2) continue;
      least = std::min(least, 180 - tfe_geom_dihedral_angle(mesh, mesh.triangles.vertices[faces.item(0)],
                                                            mesh.triangles.vertices[faces.item(1)]));
    }
    return least;
  };
  ASSERT_NEAR(sharpest(), 90, 1e-9);
  for (const bool keep : {true, false}) {
    tfe_smo_reset(*smo);
    tfe_smo_set_tolerance(*smo, 1e-8);
    tfe_smo_set_move_single_try(*smo, true);
    tfe_smo_set_keep_orientation(*smo, keep);
    const int t = mesh.vertices.tetra[v];
    bool done = false;
    ASSERT_EQ(tfe_smo_move_vertex(mesh, *smo, t, 1 + position_of(mesh.tetras.vertices[t], v), &target, done), kOk);
    EXPECT_EQ(done, !keep);
    EXPECT_EQ(sharpest() < 90, !keep);
    EXPECT_TRUE(test::is_valid(mesh, before, test::Keep::Volume));
  }
}

// The vertex of the cube's edge y = z = min joins the middle of the side z = min: the side y = min then leans in over
// the cube, toward the side x = min, which it meets more tightly than at a right angle.
TEST_F(Operators, CollapseKeepsTheSurfaceFromFoldingWhenAsked) {
  const int a = cube.vertex(2, 1, 1);
  const int b = cube.vertex(2, 2, 1);
  for (const bool keep : {true, false}) {
    tfe_smo_reset(*smo);
    tfe_smo_set_tolerance(*smo, 1e-8);
    tfe_smo_set_keep_orientation(*smo, keep);
    const auto [t, k] = cube.edge(a, b);
    bool done = false;
    ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk);
    EXPECT_EQ(done, !keep);
    EXPECT_EQ(smo->status.collapse, keep ? SmoCollapseStatus::Shape : SmoCollapseStatus::Done);
  }
  EXPECT_LT(sharpest_around(mesh, b), 90);
  EXPECT_TRUE(test::is_valid(mesh, before, test::Keep::Volume));
}

// The corner at the end of the cube's edge y = z = min, drawn out over both sides before the input is copied, makes
// that edge a ridge that bends at its middle vertex (by 8 degrees). The sides stay one patch each at the default ridge
// angle of 30 degrees.
struct BentRidge {
  EmbeddedCube cube;
  tfe_mesh_t& mesh = cube.mesh;
  int middle = cube.vertex(2, 1, 1);
  int corner = cube.vertex(3, 1, 1);
  test::Snapshot before;

  explicit BentRidge(bool input_at_hand) {
    mesh.vertices.point[corner] = mesh.point(corner) + Vec3{0, -0.1 * kSpacing, -0.1 * kSpacing};
    before = test::snapshot_of(mesh);
    mesh.params.boundary_layer.ridge_angle = 30;
    if (input_at_hand) {
      EXPECT_EQ(tfe_so_background_build(mesh), kOk);
    }
  }
  ~BentRidge() { tfe_so_background_free(mesh); }

  // A change at v that went through leaves the sides there meeting under a right angle, but not under 20 degrees.
  void expect_tilted_within_the_bar(int v, bool done, const char* name) const {
    if (done) {
      const double sharpest = sharpest_around(mesh, v);
      EXPECT_GT(sharpest, 20) << name;
      EXPECT_LT(sharpest, 90) << name;
    }
    EXPECT_TRUE(test::is_valid(mesh, before, test::Keep::Volume)) << name;
  }
  BentRidge(const BentRidge&) = delete;
  BentRidge& operator=(const BentRidge&) = delete;
};

// The middle vertex joining the corner leans both sides' triangles there out, so that they meet under a right angle;
// the collapse follows the ridge, and goes through. Without the input at hand the strict rule refuses it, as it does a
// collapse that takes the vertex off its ridge, or one at a ridge that bends by more than the ridge angle.
TEST(CollapseAtARidge, MayTiltTheSidesThatMeetThereOnlyAlongIt) {
  struct Case {
    const char* name;
    std::array<int, 3> to;
    bool input_at_hand;
    double ridge_angle;  // at the collapse, once the input is copied
    SmoCollapseStatus status;
  };
  const Case cases[] = {
      {"along the ridge", {3, 1, 1}, true, 30, SmoCollapseStatus::Done},
      {"along the ridge, without the input", {3, 1, 1}, false, 30, SmoCollapseStatus::Shape},
      {"along a ridge that bends by more than the ridge angle", {3, 1, 1}, true, 5, SmoCollapseStatus::Shape},
      {"off the ridge", {2, 2, 1}, true, 30, SmoCollapseStatus::Shape},
  };
  for (const Case& c : cases) {
    BentRidge ridge(c.input_at_hand);
    tfe_mesh_t& mesh = ridge.mesh;
    mesh.params.boundary_layer.ridge_angle = c.ridge_angle;
    Owned<tfe_smo_t> smo = tfe_smo_new();
    ASSERT_NE(smo, nullptr);
    tfe_smo_reset(*smo);
    tfe_smo_set_tolerance(*smo, 1e-8);
    tfe_smo_set_keep_orientation(*smo, true);
    const int b = ridge.cube.vertex(c.to[0], c.to[1], c.to[2]);
    const auto [t, k] = ridge.cube.edge(ridge.middle, b);
    bool done = false;
    ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk) << c.name;
    EXPECT_EQ(smo->status.collapse, c.status) << c.name;
    ridge.expect_tilted_within_the_bar(b, done, c.name);
  }
}

// The middle vertex sliding along the ridge toward the corner leans the sides out in the same way. A move to a target
// that a placement keeps on the input goes through; without a placement, or without the input at hand, the strict rule
// refuses it.
TEST(MoveAtARidge, MayTiltTheSidesThatMeetThereWhenPlacedOnTheInput) {
  // The target lies on the ridge already: there is nothing for the placement to change.
  const auto stays = [](const tfe_mesh_t&, void*, int, Vec3&, bool& placed) {
    placed = true;
    return kOk;
  };
  struct Case {
    const char* name;
    bool input_at_hand;
    bool placed;
    SmoMoveStatus status;
  };
  const Case cases[] = {
      {"placed on the input", true, true, SmoMoveStatus::Done},
      {"without a placement", true, false, SmoMoveStatus::NoPosition},
      {"without the input", false, true, SmoMoveStatus::NoPosition},
  };
  for (const Case& c : cases) {
    BentRidge ridge(c.input_at_hand);
    tfe_mesh_t& mesh = ridge.mesh;
    const int v = ridge.middle;
    const Vec3 target = 0.75 * mesh.point(v) + 0.25 * mesh.point(ridge.corner);
    Owned<tfe_smo_t> smo = tfe_smo_new();
    ASSERT_NE(smo, nullptr);
    tfe_smo_reset(*smo);
    tfe_smo_set_tolerance(*smo, 1e-8);
    tfe_smo_set_move_single_try(*smo, true);
    tfe_smo_set_keep_orientation(*smo, true);
    if (c.placed) tfe_smo_set_placement(*smo, {.place = stays, .user = nullptr});
    const int t = mesh.vertices.tetra[v];
    bool done = false;
    ASSERT_EQ(tfe_smo_move_vertex(mesh, *smo, t, 1 + position_of(mesh.tetras.vertices[t], v), &target, done), kOk)
        << c.name;
    EXPECT_EQ(smo->status.move, c.status) << c.name;
    ridge.expect_tilted_within_the_bar(v, done, c.name);
  }
}

// The cube at a ridge angle of its own, with the vertex of its edge y = z = min and the middle of its side z = min.
struct CubeEdgeAndSide {
  EmbeddedCube cube;
  tfe_mesh_t& mesh = cube.mesh;
  int vertex = cube.vertex(2, 1, 1);
  int middle = cube.vertex(2, 2, 1);

  explicit CubeEdgeAndSide(double ridge_angle) { mesh.params.boundary_layer.ridge_angle = ridge_angle; }
  ~CubeEdgeAndSide() { tfe_so_background_free(mesh); }
  CubeEdgeAndSide(const CubeEdgeAndSide&) = delete;
  CubeEdgeAndSide& operator=(const CubeEdgeAndSide&) = delete;

  // The status of a collapse of the edge from the vertex to b under the sharp-angle check, which may join two paths
  // of one ridge of the input when asked.
  SmoCollapseStatus collapse_checking_sharp_angles(int b, bool join_paths) {
    Owned<tfe_smo_t> smo = tfe_smo_new();
    EXPECT_NE(smo, nullptr);
    if (smo == nullptr) return SmoCollapseStatus::Constraint;
    tfe_smo_reset(*smo);
    tfe_smo_set_tolerance(*smo, 1e-8);
    tfe_smo_set_check_sharp_angles(*smo, true);
    tfe_smo_set_join_ridge_paths(*smo, join_paths);
    const auto [t, k] = cube.edge(vertex, b);
    bool done = false;
    EXPECT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk);
    EXPECT_EQ(done, smo->status.collapse == SmoCollapseStatus::Done);
    return smo->status.collapse;
  }
};

// The middle of the side z = min, pushed out once the input is copied, creases that side within its one patch: the
// side's triangles at the middle meet the vertex of the cube's edge y = z = min at a sharp fold. The fold is a feature
// edge though no ridge of the input lies there, as where the optimiser has creased the round rim of a thin fin: with
// it the vertex is a corner, which does not go, also where two paths of a ridge may be joined.
TEST(CollapseAtACrease, CountsAFoldWithinOnePatchAsAFeature) {
  for (const bool join_paths : {false, true}) {
    CubeEdgeAndSide at(20);
    tfe_mesh_t& mesh = at.mesh;
    ASSERT_EQ(tfe_so_background_build(mesh), kOk);
    mesh.vertices.point[at.middle] = mesh.point(at.middle) + Vec3{0, 0, -0.6 * kSpacing};
    const test::Snapshot before = test::snapshot_of(mesh);
    bool creased = false;
    for (const int e : tfe_mesh_vertex_edges(mesh, at.vertex)) {
      const Incident faces = tfe_mesh_edge_faces(mesh, e);
      creased = creased || (faces.count() == 2 && holds(mesh.edges.vertices[e], at.middle) &&
                            tfe_smo_check_adjacent_pair(mesh, mesh.triangles.vertices[faces.item(0)],
                                                        mesh.triangles.vertices[faces.item(1)]));
    }
    ASSERT_TRUE(creased);
    EXPECT_EQ(at.collapse_checking_sharp_angles(at.cube.vertex(3, 1, 1), join_paths), SmoCollapseStatus::Constraint)
        << join_paths;
    EXPECT_TRUE(test::is_valid(mesh, before, test::Keep::Volume));
  }
}

// The ridge angle at which the cube's edge y = z = min and the folds that `double_the_ridge` makes are ridges.
constexpr double kDoubledRidgeAngle = 16;

// Makes the input of the cube at the ridge angle above, with a second path of the ridge of its edge y = z = min: the
// middle of the side z = min, drawn to the given fraction of a spacing from the vertex, starts it; its far neighbours
// are pushed out of the side, so that the side folds sharply along the middle's edges to the ends of the vertex's
// triangles there, and nowhere else near the two. Those triangles carry one patch and every other triangle another, so
// that both paths run between the same two patches and share one end.
void double_the_ridge(CubeEdgeAndSide& at, double offset) {
  tfe_mesh_t& mesh = at.mesh;
  mesh.vertices.point[at.middle] = mesh.point(at.vertex) + Vec3{0, offset * kSpacing, 0};
  for (const std::array<int, 3> far : {std::array{1, 2, 1}, std::array{2, 3, 1}, std::array{3, 3, 1}}) {
    const int v = at.cube.vertex(far[0], far[1], far[2]);
    mesh.vertices.point[v] = mesh.point(v) + Vec3{0, 0, -0.3 * kSpacing};
  }
  ASSERT_EQ(tfe_so_background_build(mesh), kOk);
  for (const int f : LiveIds(mesh.triangles)) {
    const Triangle& corners = mesh.triangles.vertices[f];
    const bool on_the_side = std::ranges::all_of(corners, [&](int v) { return mesh.point(v).z <= kSpacing; });
    mesh.triangles.background_link[f] = on_the_side && holds(corners, at.vertex) ? 2 : 1;
  }
  for (const int e : tfe_mesh_vertex_edges(mesh, at.vertex)) {
    const Incident faces = tfe_mesh_edge_faces(mesh, e);
    const bool sharp = tfe_smo_check_adjacent_pair(mesh, mesh.triangles.vertices[faces.item(0)],
                                                   mesh.triangles.vertices[faces.item(1)]);
    const Edge& ends = mesh.edges.vertices[e];
    const Vec3 far = mesh.point(ends[0] == at.vertex ? ends[1] : ends[0]);
    ASSERT_EQ(sharp, far.y == kSpacing && far.z == kSpacing);  // only along the cube's edge
  }
}

// Two paths of one ridge between the same two patches of the input, with a sliver between them, as the optimiser leaves
// where it has doubled a ridge. The vertex may join the other path across the sliver when the collapse is asked to; not
// where the far path lies between other patches, as a collapse across a plate from one rim to the other would, nor
// where both are folds within one patch, as the creases of the round rims of a thin fin may be.
TEST(CollapseAtARidge, JoinsTwoPathsOfItAcrossTheSliverBetweenThem) {
  enum class Patches : std::uint8_t { Two, Other, One };
  struct Case {
    const char* name;
    bool join_paths;
    Patches patches;
    SmoCollapseStatus status;
  };
  const Case cases[] = {
      {"paths that share one end", true, Patches::Two, SmoCollapseStatus::Done},
      {"paths that share one end, not to be joined", false, Patches::Two, SmoCollapseStatus::Constraint},
      {"paths between other patches", true, Patches::Other, SmoCollapseStatus::Constraint},
      {"folds within one patch", true, Patches::One, SmoCollapseStatus::Constraint},
  };
  for (const Case& c : cases) {
    CubeEdgeAndSide at(kDoubledRidgeAngle);
    tfe_mesh_t& mesh = at.mesh;
    ASSERT_NO_FATAL_FAILURE(double_the_ridge(at, 0.2));
    const test::Snapshot before = test::snapshot_of(mesh);
    if (c.patches == Patches::Other) {
      // The triangles beyond the far path lie in a third patch.
      for (const int e : tfe_mesh_vertex_edges(mesh, at.middle)) {
        for (const int f : tfe_mesh_edge_faces(mesh, e)) {
          if (mesh.triangles.background_link[f] == 1) mesh.triangles.background_link[f] = 3;
        }
      }
    } else if (c.patches == Patches::One) {
      for (const int f : LiveIds(mesh.triangles)) mesh.triangles.background_link[f] = 1;
    }
    EXPECT_EQ(at.collapse_checking_sharp_angles(at.middle, c.join_paths), c.status) << c.name;
    EXPECT_TRUE(test::is_valid(mesh, before, test::Keep::Volume)) << c.name;
  }
}

// A sliver along a doubled ridge, as thin as the needle pass takes it under a raised sliver bound: the pass leaves it
// where the mode keeps the checks, and joins the two paths of the ridge across it where the mode relaxes them.
TEST(NeedlePass, JoinsTwoPathsOfARidgeOnlyWhereTheModeRelaxesTheChecks) {
  for (const int b : {1, 0}) {
    CubeEdgeAndSide at(kDoubledRidgeAngle);
    tfe_mesh_t& mesh = at.mesh;
    ASSERT_NO_FATAL_FAILURE(double_the_ridge(at, 0.2));
    const test::Snapshot before = test::snapshot_of(mesh);
    Owned<tfe_so_t> so = test::optimiser_on_every_triangle(mesh);
    ASSERT_NE(so, nullptr);
    so->surface_stats.bounds[kSliver] = 0.5;
    int count = 0;
    ASSERT_EQ(tfe_so_remove_slivers_orthogonal(mesh, *so, 0, b, count), kOk);
    EXPECT_EQ(mesh.vertices.is_deleted(at.vertex) || mesh.vertices.is_deleted(at.middle), b == 0) << b;
    EXPECT_TRUE(test::is_valid(mesh, before, test::Keep::Volume)) << b;
  }
}

TEST_F(Operators, RemovalOfAVolumeEdge) {
  const int a = cube.vertex(1, 1, 1);
  const int b = cube.vertex(2, 2, 2);  // the diagonal of a cell inside the cube
  ASSERT_NE(cube.edge(a, b).first, 0);
  bool absent = false;
  ASSERT_EQ(tfe_smo_remove_volume_edge(mesh, *smo, a, b, absent), kOk);
  EXPECT_TRUE(absent);
  EXPECT_EQ(cube.edge(a, b).first, 0);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));

  tfe_smo_reset(*smo);
  ASSERT_EQ(tfe_smo_remove_volume_edge(mesh, *smo, a, b, absent), kOk);
  EXPECT_TRUE(absent);
  EXPECT_EQ(smo->status.removal, SmoRemovalStatus::EdgeAbsent);
}

// The side z = min is cut along diagonals; the edge from its middle to the middle of its border at y = min is not one.
// Its shell cannot be re-triangulated as it stands, so the swap goes through only once the repair has loosened the
// tetrahedra on both sides of the two triangles.
TEST_F(Operators, SwapGoesThroughAfterTheRepair) {
  const auto [t, k] = cube.edge(cube.vertex(2, 2, 1), cube.vertex(2, 1, 1));
  tfe_smo_set_no_volume_repair(*smo, true);
  bool done = true;
  ASSERT_EQ(tfe_smo_swap_edge(mesh, *smo, t, k, done), kOk);
  ASSERT_EQ(smo->status.swap, SmoSwapStatus::VolumeNotRepaired) << "the fixture no longer needs the repair";

  tfe_smo_reset(*smo);
  tfe_smo_set_tolerance(*smo, 1e-8);
  ASSERT_EQ(tfe_smo_swap_edge(mesh, *smo, t, k, done), kOk);
  EXPECT_TRUE(done);
  EXPECT_EQ(smo->status.swap, SmoSwapStatus::Done);
  EXPECT_GE(smo->repair_step, 1);
  EXPECT_EQ(tfe_mesh_find_edge(mesh, {cube.vertex(2, 2, 1), cube.vertex(2, 1, 1)}), 0);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

// Changes that the tetrahedra cannot follow: a collapse under an impossible quality floor, a split point and an
// insertion point beyond the tetrahedra that they would split, a move through the solid, and the removal of an edge
// that the surface keeps. Each operator runs the five repair steps, gives up with its own status word and cleans up,
// and the mesh is as sound as before. With the repair off the collapse gives up at once.
TEST_F(Operators, EveryOperatorGivesUpAfterTheFiveRepairSteps) {
  const int middle = cube.vertex(2, 2, 1);
  const int border = cube.vertex(2, 1, 1);
  const int along = cube.vertex(3, 2, 1);
  const int beyond = new_surface_vertex(mesh.point(middle) + 1.5 * (mesh.point(along) - mesh.point(middle)));
  const int f = *tfe_mesh_edge_faces(mesh, tfe_mesh_find_edge(mesh, {middle, along})).begin();
  const Triangle corners = mesh.triangles.vertices[f];
  const int below =
      new_surface_vertex(centroid_of(mesh, corners) - 2 * kSpacing * tfe_geom_triangle_normal(mesh, corners));
  const Vec3 through = mesh.point(middle) + Vec3{0, 0, 1.5 * kSpacing};
  struct Case {
    const char* name;
    std::function<int(bool&)> run;
    std::function<int()> status;
    int volume_not_repaired;
    bool replaces_triangles;  // the two of a surface edge, which the repair beside the triangles works around
  };
  const Case cases[] = {
      {"collapse",
       [&](bool& done) {
         tfe_smo_set_volume_quality_floor(*smo, 2.0);
         const auto [t, k] = cube.edge(middle, border);
         return tfe_smo_collapse_edge(mesh, *smo, t, k, done);
       },
       [&] { return static_cast<int>(smo->status.collapse); }, 5, true},
      {"split",
       [&](bool& done) {
         const auto [t, k] = cube.edge(middle, along);
         return tfe_smo_split_edge(mesh, *smo, beyond, t, k, done);
       },
       [&] { return static_cast<int>(smo->status.split); }, 6, true},
      {"insertion",
       [&](bool& done) {
         int t = 0;
         EXPECT_EQ(tfe_mesh_triangle_tetra_on_side(mesh, reversed(corners), true, t), kOk);
         return tfe_smo_insert_in_triangle(mesh, *smo, below, t, face_on(mesh, t, corners), done);
       },
       [&] { return static_cast<int>(smo->status.insertion); }, 4, false},
      {"move",
       [&](bool& done) {
         tfe_smo_set_move_single_try(*smo, true);
         const int t = mesh.vertices.tetra[middle];
         return tfe_smo_move_vertex(mesh, *smo, t, 1 + position_of(mesh.tetras.vertices[t], middle), &through, done);
       },
       [&] { return static_cast<int>(smo->status.move); }, 5, false},
      {"removal of a volume edge",
       [&](bool& absent) { return tfe_smo_remove_volume_edge(mesh, *smo, middle, border, absent); },
       [&] { return static_cast<int>(smo->status.removal); }, 3, false},
  };
  for (const Case& c : cases) {
    tfe_smo_reset(*smo);
    tfe_smo_set_tolerance(*smo, 1e-8);
    bool done = true;
    ASSERT_EQ(c.run(done), kOk) << c.name;
    EXPECT_FALSE(done) << c.name;
    EXPECT_EQ(c.status(), c.volume_not_repaired) << c.name;
    EXPECT_EQ(smo->repair_step, 6) << c.name;
    EXPECT_EQ(smo->replaced_triangles.count(), c.replaces_triangles ? 2 : 0) << c.name;
    EXPECT_TRUE(keeps_the_model(cube, before, volume)) << c.name;
  }

  tfe_smo_reset(*smo);
  tfe_smo_set_no_volume_repair(*smo, true);
  bool done = true;
  ASSERT_EQ(cases[0].run(done), kOk);
  EXPECT_EQ(smo->status.collapse, SmoCollapseStatus::VolumeNotRepaired);
  EXPECT_EQ(smo->repair_step, 0);
  EXPECT_TRUE(smo->temporary_vertices.empty());
}

// The remedy for a tetrahedron that blocks a change reworks it, or the tetrahedra around it, and keeps the surface.
// The vertex in the middle of the solid is pushed off its place, so that the tetrahedra around it are poor.
TEST_F(Operators, TheBlockingTetrahedronRemedyKeepsTheModel) {
  const int v = cube.vertex(2, 2, 2);
  mesh.vertices.point[v] += Vec3{450, 350, 250};
  test::make_ready(mesh);
  ASSERT_TRUE(test::is_valid(mesh));
  before = test::snapshot_of(mesh);
  tfe_smo_set_tolerance(*smo, 1e-8);
  int worst = 0;
  double lowest = kInfinity;
  for (const int t : LiveIds(mesh.tetras)) {
    if (!holds(mesh.tetras.vertices[t], v)) continue;
    const double quality = tfe_quality_tet_cached(mesh, t);
    if (quality < lowest) {
      lowest = quality;
      worst = t;
    }
  }
  bool changed = false;
  ASSERT_EQ(tfe_smo_repair_blocking_tetra(mesh, *smo, worst, changed), kOk);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(keeps_the_model(cube, before, volume));

  changed = true;
  ASSERT_EQ(tfe_smo_repair_blocking_tetra(mesh, *smo, 0, changed), kOk);
  EXPECT_FALSE(changed);
}

// The repair around the vertices leaves points that wait for the repair near the edges. An operator that cannot even
// start its next try (its ball or shell cannot be had) runs no further repair and no clean, so it takes those points
// out itself.
TEST_F(Operators, AnOperatorThatCannotGoOnDropsThePointsWaitingForTheRepair) {
  ASSERT_EQ(smo->repair_vertices.insert(cube.vertex(2, 2, 1)), kOk);
  ASSERT_EQ(tfe_smo_repair_rebuild_base(mesh, *smo), kOk);
  ASSERT_GT(smo->edge_points.count(), 0);
  std::vector<int> waiting;
  for (int entry = 1; entry <= smo->edge_points.count(); ++entry) waiting.push_back(smo->edge_points.value(entry));
  for (int entry = 1; entry <= smo->triangle_points.count(); ++entry) {
    waiting.push_back(smo->triangle_points.value(entry));
  }

  const VolumeLoop loop{.remedies = kRepairOnly};
  VolumeEnd end = VolumeEnd::Done;
  ASSERT_EQ(smo_volume_loop(
                mesh, *smo, loop, [](VolumeTry&) { return kOk; }, end),
            kOk);
  EXPECT_EQ(end, VolumeEnd::NotStarted);
  EXPECT_EQ(smo->edge_points.count(), 0);
  EXPECT_EQ(smo->triangle_points.count(), 0);
  for (const int v : waiting) EXPECT_TRUE(v > mesh.vertices.count || mesh.vertices.is_deleted(v)) << v;
  EXPECT_TRUE(keeps_the_model(cube, before, volume));
}

}  // namespace
}  // namespace tfe
