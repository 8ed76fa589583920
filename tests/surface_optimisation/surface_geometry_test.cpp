#include "surface_optimisation/surface_geometry.h"

#include <gtest/gtest.h>

#include "kernel/containers/tuple_set.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/local_numbering.h"
#include "support/mesh_fixtures.h"
#include "surface_optimisation/value_sort.h"

namespace tfe {
namespace {

TEST(SurfaceGeometry, TriangleQuality) {
  EXPECT_NEAR(tfe_geom_triangle_quality({0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}), 1.0, 1e-12);
  EXPECT_EQ(tfe_geom_triangle_quality({0, 0, 0}, {1, 0, 0}, {2, 0, 0}), 0.0);
  // A right isosceles triangle: area 1/2, longest side sqrt 2, perimeter 2 + sqrt 2.
  EXPECT_NEAR(tfe_geom_triangle_quality({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
              0.5 / (std::sqrt(3.0) / 12 * std::sqrt(2.0) * (2 + std::sqrt(2.0))), 1e-12);
}

TEST(SurfaceGeometry, InPlaneNormalPointsToTheThirdCorner) {
  const Vec3 w = tfe_geom_edge_inplane_normal({0, 0, 0}, {2, 0, 0}, {1, -3, 0});
  EXPECT_NEAR(w.x, 0, 1e-15);
  EXPECT_NEAR(w.y, -1, 1e-15);
}

TEST(SurfaceGeometry, AdjacentPairs) {
  test::TestMesh owner;
  tfe_mesh_t& mesh = *owner;
  mesh.params.boundary_layer.ridge_angle = 30;
  const int p = test::add_vertex(mesh, {0, 0, 0});
  const int q = test::add_vertex(mesh, {1, 0, 0});
  const int r = test::add_vertex(mesh, {0.5, 1, 0});
  const int flat = test::add_vertex(mesh, {0.5, -1, 0});
  const int bent = test::add_vertex(mesh, {0.5, -1, 1});
  const int folded = test::add_vertex(mesh, {0.5, 1, 0.001});
  const Triangle first{p, q, r};
  EXPECT_FALSE(tfe_smo_check_adjacent_pair(mesh, first, {q, p, flat}));
  EXPECT_TRUE(tfe_smo_check_adjacent_pair(mesh, first, {q, p, bent}));
  EXPECT_TRUE(tfe_smo_check_adjacent_pair(mesh, first, {q, p, folded}));  // folded back, normals all but parallel
  EXPECT_FALSE(tfe_smo_check_adjacent_pair(mesh, first, {flat, bent, folded}));
  EXPECT_NEAR(tfe_geom_dihedral_angle(mesh, first, {q, p, flat}), 0, 1e-12);
  EXPECT_NEAR(tfe_geom_dihedral_angle(mesh, first, {q, p, bent}), 45, 1e-9);
}

// A plate 1 x 1 x 0.01 whose corner (0, 1, 0.01) was taken down onto (0, 1, 0): its top now slopes into that corner.
// Taking (0, 0, 0) up onto (0, 0, 0.01) as well removes the two sides at x = 0, and the bottom triangle at that vertex
// comes to lie on the sloping top triangle across the edge between them. Taking (1, 0, 0.01) down onto (1, 0, 0) joins
// triangles too, but at right angles, as the first collapse did.
TEST(SurfaceGeometry, ACollapseIsJudgedOnTheTrianglesThatItJoins) {
  test::TestMesh owner;
  tfe_mesh_t& mesh = *owner;
  const double h = 0.01;
  std::vector<int> id;
  for (const Vec3& p :
       {Vec3{0, 0, h}, Vec3{0, 1, 0}, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{1, 1, 0}, Vec3{1, 1, h}, Vec3{1, 0, h}}) {
    id.push_back(test::add_vertex(mesh, p, VertexKind::Surface));
  }
  enum { kTop0 = 0, kLow1 = 1, kLow0 = 2, kLowX = 3, kLowXY = 4, kTopXY = 5, kTopX = 6 };
  const std::vector<std::array<int, 3>> corners{
      {kTop0, kLow1, kLow0},  {kLowX, kLowXY, kTopXY}, {kLowX, kTopXY, kTopX}, {kLowX, kTopX, kTop0},
      {kLowX, kTop0, kLow0},  {kLow1, kTopXY, kLowXY}, {kLow1, kLowXY, kLowX}, {kLow1, kLowX, kLow0},
      {kTop0, kTopX, kTopXY}, {kTop0, kTopXY, kLow1}};
  for (const auto& c : corners) test::add_triangle(mesh, {id[c[0]], id[c[1]], id[c[2]]});
  ASSERT_EQ(tfe_mesh_ensure_volume_connectivity(mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_edge_faces(mesh), kOk);

  struct Case {
    int removed;
    int kept;
    bool folds;
  };
  for (const Case& c : {Case{kLow0, kTop0, true}, Case{kTopX, kLowX, false}}) {
    const int v = id[c.removed];
    tfe_intset_t at_v;
    for (const int f : LiveIds(mesh.triangles)) {
      if (holds(mesh.triangles.vertices[f], v)) {
        ASSERT_EQ(at_v.insert(f), kOk);
      }
    }
    EXPECT_EQ(tfe_smo_sharpens_a_fold(mesh, v, mesh.point(id[c.kept]), at_v, id[c.kept], FoldRule::Strict), c.folds)
        << c.removed;
  }
}

// A strip of three triangles: (a, b, p) between (a, p, q) and (p, b, r), its outer corners q and r raised. Collapsing a
// onto b removes the first, and (b, p, q) then meets (p, b, r) across (b, p): at 66 degrees where (a, b, p) met it at
// 114 when r stands high, under a right angle; at 103 where it met it at 151 when r stands low.
TEST(SurfaceGeometry, ACollapseIsJudgedByTheTrianglesThatComeToMeet) {
  for (const auto& [height, sharpens] : {std::pair{2.0, true}, std::pair{0.5, false}}) {
    test::TestMesh owner;
    tfe_mesh_t& mesh = *owner;
    const int a = test::add_vertex(mesh, {0, 0, 0}, VertexKind::Surface);
    const int b = test::add_vertex(mesh, {1, 0, 0}, VertexKind::Surface);
    const int p = test::add_vertex(mesh, {0.5, 1, 0}, VertexKind::Surface);
    const int q = test::add_vertex(mesh, {-0.5, 1, 1}, VertexKind::Surface);
    const int r = test::add_vertex(mesh, {1.5, 1, height}, VertexKind::Surface);
    tfe_intset_t at_a;
    for (const Triangle& corners : {Triangle{a, b, p}, Triangle{a, p, q}}) {
      ASSERT_EQ(at_a.insert(test::add_triangle(mesh, corners)), kOk);
    }
    test::add_triangle(mesh, {p, b, r});
    ASSERT_EQ(tfe_edgehash_create(mesh, 8), kOk);
    for (const Edge& side : {Edge{a, b}, Edge{b, p}, Edge{p, a}, Edge{p, q}, Edge{q, a}, Edge{b, r}, Edge{r, p}}) {
      tfe_edgehash_insert(mesh, test::add_edge(mesh, side));
    }
    ASSERT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
    ASSERT_EQ(tfe_mesh_build_edge_faces(mesh), kOk);
    EXPECT_EQ(tfe_smo_sharpens_a_fold(mesh, a, mesh.point(b), at_a, b, FoldRule::Strict), sharpens) << height;
    EXPECT_EQ(mesh.point(a), (Vec3{0, 0, 0}));
  }
}

TEST(SurfaceGeometry, OrientLike) {
  EXPECT_EQ(tfe_smo_orient_like({1, 2, 3}, {2, 1, 4}), (Triangle{2, 1, 4}));
  EXPECT_EQ(tfe_smo_orient_like({1, 2, 3}, {1, 2, 4}), (Triangle{1, 4, 2}));
  EXPECT_FALSE(tfe_smo_orient_like({1, 2, 3}, {4, 5, 6}));
  EXPECT_FALSE(tfe_smo_orient_like({1, 2, 3}, {3, 2, 1}));
}

TEST(SurfaceGeometry, MetricAverageCountsInfiniteTermsAsZero) {
  const Tensor mean = tfe_metric_average({kInfinity, 2, 4, 0, 0, 6}, {4, 2, 0, 0, 0, 2});
  EXPECT_EQ(mean, (Tensor{2, 2, 2, 0, 0, 4}));
}

TEST(ValueSort, IsStableAndCarriesTheIds) {
  tfe_so_lists_t lists;
  ASSERT_EQ(lists.values.assign(std::span<const double>({3.0, 1.0, 2.0, 1.0})), kOk);
  ASSERT_EQ(lists.ids.assign(std::span<const int>({10, 20, 30, 40})), kOk);
  ASSERT_EQ(tfe_so_sort_merge(lists, 0, 3), kOk);
  EXPECT_EQ(std::vector<double>(lists.values.begin(), lists.values.end()), (std::vector<double>{1, 1, 2, 3}));
  EXPECT_EQ(std::vector<int>(lists.ids.begin(), lists.ids.end()), (std::vector<int>{20, 40, 30, 10}));
}

}  // namespace
}  // namespace tfe
