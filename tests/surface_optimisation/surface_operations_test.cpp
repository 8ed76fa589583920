#include "surface_optimisation/surface_operations.h"

#include <gtest/gtest.h>

#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/element_relations.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/search/tetra_search.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe {
namespace {

using test::TestMesh;

constexpr double kSpacing = 1000;

// A lattice of 4^3 cells whose middle 2^3 cells are bounded by a closed surface, so that every surface vertex has a
// closed ball, as in the start cube of a run.
struct EmbeddedCube {
  test::Lattice lattice{.cells = 4, .spacing = kSpacing, .boundary = false};
  TestMesh owner = test::make_lattice(lattice);
  tfe_mesh_t& mesh = *owner;

  EmbeddedCube() {
    const auto inside = [](const Vec3& p) {
      return std::min({p.x, p.y, p.z}) > kSpacing && std::max({p.x, p.y, p.z}) < 3 * kSpacing;
    };
    const auto on_boundary = [](const Vec3& p) {
      const double lo = kSpacing;
      const double hi = 3 * kSpacing;
      return std::min({p.x, p.y, p.z}) >= lo && std::max({p.x, p.y, p.z}) <= hi &&
             (p.x == lo || p.x == hi || p.y == lo || p.y == hi || p.z == lo || p.z == hi);
    };
    for (const int t : LiveIds(mesh.tetras)) {
      const Tetra corners = mesh.tetras.vertices[t];
      if (!inside(centroid_of(mesh, corners))) continue;
      for (int face = 0; face < 4; ++face) {
        const Triangle f = outward_face(corners, face);
        const Vec3 centre = centroid_of(mesh, f);
        const bool in_a_side = on_boundary(mesh.point(f[0])) && on_boundary(mesh.point(f[1])) &&
                               on_boundary(mesh.point(f[2])) && !inside(centre) && on_boundary(centre);
        if (in_a_side) test::add_triangle(mesh, f, 1);
      }
    }
    EXPECT_EQ(tfe_mesh_ensure_volume_connectivity(mesh), kOk);
    EXPECT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
    EXPECT_EQ(tfe_mesh_build_edge_faces(mesh), kOk);
  }

  int vertex(int i, int j, int k) const { return lattice.vertex(i, j, k); }

  // A tetrahedron that holds the edge, and the edge's signed local number there.
  std::pair<int, int> edge(int a, int b) const {
    int t = 0;
    EXPECT_EQ(tfe_mesh_find_tetra_of_edge(mesh, {a, b}, true, t), kOk);
    return {t, t == 0 ? 0 : tfe_mesh_tetra_local_edge(mesh.tetras.vertices[t], {a, b})};
  }
};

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

TEST_F(Operators, OperatorsRefuseAnEdgeThatTheyCannotName) {
  bool done = true;
  ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, 0, 1, done), kOk);
  EXPECT_FALSE(done);
  ASSERT_EQ(tfe_smo_swap_edge(mesh, *smo, 1, 0, done), kOk);
  EXPECT_FALSE(done);
  ASSERT_EQ(tfe_smo_move_vertex(mesh, *smo, 1, 0, nullptr, done), kOk);
  EXPECT_FALSE(done);
  EXPECT_EQ(smo->status.collapse, SmoCollapseStatus::Constraint);
  EXPECT_EQ(smo->status.swap, SmoSwapStatus::Constraint);
  EXPECT_EQ(smo->status.move, SmoMoveStatus::Constraint);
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

// An impossible floor on the new tetrahedra makes every volume change fail: the operator then runs the five repair
// steps, gives up and cleans up, and the mesh is as sound as before.
TEST_F(Operators, VolumeRepairRunsItsStepsAndGivesUp) {
  const int a = cube.vertex(2, 2, 1);
  const int b = cube.vertex(2, 1, 1);
  const auto [t, k] = cube.edge(a, b);
  tfe_smo_set_volume_quality_floor(*smo, 2.0);
  bool done = true;
  ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk);
  EXPECT_FALSE(done);
  EXPECT_EQ(smo->status.collapse, SmoCollapseStatus::VolumeNotRepaired);
  EXPECT_EQ(smo->repair_step, 6);
  EXPECT_FALSE(smo->replaced_triangles.empty());
  EXPECT_TRUE(keeps_the_model(cube, before, volume));

  tfe_smo_reset(*smo);
  tfe_smo_set_volume_quality_floor(*smo, 2.0);
  tfe_smo_set_no_volume_repair(*smo, true);
  ASSERT_EQ(tfe_smo_collapse_edge(mesh, *smo, t, k, done), kOk);
  EXPECT_EQ(smo->status.collapse, SmoCollapseStatus::VolumeNotRepaired);
  EXPECT_EQ(smo->repair_step, 0);
}

}  // namespace
}  // namespace tfe
