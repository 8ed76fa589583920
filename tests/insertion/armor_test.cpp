/*
 * Drives the building of the start mesh around an input: coordinates are normalised first, then
 * the primary armor fills the outer cube, and the secondary armor, the third armor or the flow box
 * goes into the mesh that results. Most tests take a mesh from one helper that runs the first two
 * steps, take a snapshot, run a single later step and check validity against the snapshot. The
 * expected counts and sizes are worked out by hand from the input box, so a change to a margin, a
 * rounding or a spacing shows up as a different number.
 */
#include "insertion/armor.h"

#include <gtest/gtest.h>

#include "insertion/armor_grid.h"
#include "insertion/flow_box.h"
#include "insertion/normalisation.h"
#include "insertion/uninserted_vertices.h"
#include "kernel/geometry/predicates.h"
#include "kernel/geometry/tensor.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

constexpr Box kUnitBox{{0, 0, 0}, {1, 1, 1}};

// The box parameter has to be set before the primary armor goes in, because the armor's density
// depends on it. The checks are EXPECT since gtest's ASSERT needs a function returning void; after
// a failure the mesh is still returned.
TestMesh make_armored(const Box& box, double create_cfd_box = 0, MetricKind metric = MetricKind::Isotropic) {
  TestMesh mesh(metric);
  // The third armor tests read lattice sizes and point counts from the messages, so the verbosity
  // must be high enough for these to be written.
  mesh->params.verbose = 10;
  mesh->params.create_cfd_box = create_cfd_box;
  EXPECT_EQ(tfe_box_normalise_coordinates(*mesh, box, 1e-4), kOk);
  EXPECT_EQ(tfe_armor_insert_primary(*mesh, 100), kOk);
  return mesh;
}

// Vertex ids start at 1, with 0 standing for none. After an insertion that placed all its points
// this is 0; otherwise it counts those left out.
int count_free_vertices(const tfe_mesh_t& mesh) {
  int count = 0;
  for (int v = 1; v <= mesh.vertices.count; ++v) count += tfe_vertex_is_free(mesh, v) ? 1 : 0;
  return count;
}

TEST(PrimaryArmor, FillsTheCubeAndSurroundsTheInput) {
  for (const Box& box : {kUnitBox, Box{{-5, 2, 3}, {40, 3, 3}}}) {
    const TestMesh mesh = make_armored(box);
    ASSERT_TRUE(is_valid(*mesh));
    // The tetrahedra must add up to the volume of the whole cube. The ratio keeps the tolerance
    // relative to its size.
    EXPECT_NEAR(snapshot_of(*mesh).volume / std::pow(mesh->outer_box.max.x, 3), 1, 1e-12);
    EXPECT_EQ(mesh->vertices.cube_corners, 8);
    EXPECT_EQ(count_free_vertices(*mesh), 0);
    EXPECT_GT(mesh->vertices.count, 100);
    // Ids 1 to 8 are the cube's corners, so the armor starts at 9.
    for (int v = 9; v <= mesh->vertices.count; ++v) {
      EXPECT_EQ(mesh->vertices.kind(v), VertexKind::OuterArmor);
      EXPECT_FALSE(mesh->input_box.contains(mesh->point(v)));
    }
  }
}

TEST(PrimaryArmor, ItsDensityFollowsTheInput) {
  const TestMesh mesh;
  ASSERT_EQ(tfe_box_normalise_coordinates(*mesh, {{0, 0, 0}, {1, 0.01, 0.01}}, 0), kOk);
  const auto armor_size = [&](int input_vertices) {
    EXPECT_EQ(tfe_armor_insert_primary(*mesh, input_vertices), kOk);
    // The first armor vertex after the eight corners. The comparisons below hold only if each call
    // lays the armor anew on the same mesh.
    return mesh->vertices.size[9];
  };
  const double coarsest = armor_size(100);
  EXPECT_DOUBLE_EQ(armor_size(60 * 19 * 19), coarsest / 2);
  // With a flow box requested, the larger vertex count no longer refines the armor.
  mesh->params.create_cfd_box = 1;
  EXPECT_DOUBLE_EQ(armor_size(60 * 19 * 19), coarsest);
}

TEST(ArmorGrid, ACellTakesTheNearestPointOfItsNeighbourhood) {
  const TestMesh mesh;
  mesh->params.log_gradation = 0.5;
  mesh->params.max_size = 9;
  tfe_armor_grid_t grid;
  ASSERT_EQ(grid.reset({{0, 0, 0}, {10, 1, 0}}, 5, /*anisotropic=*/false), kOk);
  ASSERT_EQ(grid.cell_count(), 5);
  grid.add_point({2.5, 0.5, 0}, std::array{1.0});
  grid.add_point({0, 0.5, 0}, std::array{2.0});
  grid.add_point({10, 0.5, 0}, std::array{8.0});

  // Cells are 2 wide with centres 1, 3, 5, 7, 9, and a size grows by 0.5 per unit of distance.
  // Cell 0 takes the point at 0, one away: 2 + 0.5 = 2.5, although the point at 2.5 would give the
  // smaller 1.75. Cell 2 gets 1 + 0.5 * 2.5 = 2.25 from its neighbour, and cell 3 would get 8 +
  // 0.5 * 3 = 9.5 but is capped at max_size.
  const double expected[] = {2.5, 1.25, 2.25, 9, 8.5};
  for (int cell = 0; cell < 5; ++cell) {
    EXPECT_EQ(grid.centre(cell), (Vec3{2.0 * cell + 1, 0.5, 0}));
    EXPECT_DOUBLE_EQ(grid.size_at_centre(*mesh, cell), expected[cell]);
  }
}

TEST(SecondaryArmor, SizesItsPointsFromTheInputNearby) {
  for (const MetricKind metric : {MetricKind::Isotropic, MetricKind::Anisotropic}) {
    const TestMesh mesh = make_armored({{0, 0, 0}, {1, 1, 0}}, 0, metric);
    const Snapshot before = snapshot_of(*mesh);
    const int first = mesh->vertices.count + 1;
    int resolution = 0;
    ASSERT_EQ(tfe_armor_create_secondary_grid(*mesh, 700, resolution), kOk);
    ASSERT_EQ(resolution, 4);

    const Tensor given = mesh->params.is_anisotropic() ? tfe_metric_tensor_isotropic(0.01) : Tensor{0.01};
    tfe_armor_set_secondary_size(*mesh, {0, 0, 0}, given);
    ASSERT_EQ(tfe_armor_insert_secondary(*mesh), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    // The input is flat in z, so a resolution of 4 gives 4 x 4 x 1 points.
    EXPECT_EQ(mesh->vertices.count - first + 1, 16);
    EXPECT_EQ(count_free_vertices(*mesh), 0);
    EXPECT_EQ(mesh->vertices.kind(first), VertexKind::InnerArmor);

    // An anisotropic metric stores 1 / size², hence the inverse root. Dividing by the frame's
    // scale undoes the normalisation.
    const auto size_in_input_units = [&](int v) {
      const double value = mesh->vertices.size_values(v).back();
      return (mesh->params.is_anisotropic() ? 1 / std::sqrt(value) : value) / mesh->frame.scale;
    };
    // The 4 cells span -0.01 to 1.01, each 0.255 wide, so the first centre is at -0.01 + 0.1275 =
    // 0.1175 in x and y. Its size is the given 0.01 plus the distance to the origin times
    // log(1.05).
    EXPECT_NEAR(size_in_input_units(first), 0.01 + std::hypot(0.1175, 0.1175) * std::log(1.05), 1e-9);
    // The last cell is far from the only sized point: the anisotropic case falls back to the cell
    // width, the isotropic one to 0.
    EXPECT_NEAR(size_in_input_units(mesh->vertices.count), mesh->params.is_anisotropic() ? 0.255 : 0, 1e-9);
  }
}

TEST(SecondaryArmor, ASmallInputGetsNone) {
  const TestMesh mesh = make_armored(kUnitBox);
  const int vertices = mesh->vertices.count;
  int resolution = -1;
  ASSERT_EQ(tfe_armor_create_secondary_grid(*mesh, 8, resolution), kOk);
  EXPECT_EQ(resolution, 0);
  // With a resolution of 0 there is no grid, yet both calls must still be accepted and leave the
  // mesh alone.
  tfe_armor_set_secondary_size(*mesh, {}, std::array{1.0});
  EXPECT_EQ(tfe_armor_insert_secondary(*mesh), kOk);
  EXPECT_EQ(mesh->vertices.count, vertices);
}

TEST(ThirdArmor, CopesWithAThinModelAndKeepsOffTheSymmetrySide) {
  const TestMesh mesh = make_armored({{-1, -1, -1}, {2, 1, 1}}, 2);
  const Snapshot before = snapshot_of(*mesh);
  // A model box without extent gives no lattice spacing and is refused; the same mesh must remain
  // usable for the next call.
  EXPECT_EQ(tfe_armor_insert_third(*mesh, {{1, 1, 1}, {1, 1, 1}}, 0), kFailure);

  mesh->params.create_cfd_box_symmetry = BoxSymmetry::XMax;
  ASSERT_EQ(tfe_armor_insert_third(*mesh, {{0, 0, 0}, {1, 0.11, 0.01}}, 0), kOk);
  EXPECT_TRUE(is_valid(*mesh, before));
  // The lattice spans 2.1 times the model's box, so x has 2.1 / 40 = 0.0525 per interval. In y,
  // 0.231 / 0.0525 = 4.4 gives 4, and the thin z, at 0.4, still gets 1.
  EXPECT_TRUE(mesh.said("Third armor base : 40 4 1\n"));
  // The planes lie at x = -0.55 + 0.0525 i, and those beyond 0.95 stay out.
  EXPECT_TRUE(mesh.said("Third armor vertices insertion : 290/290\n"));
  // Of 41 * 5 * 2 = 410 lattice points, the planes i = 0 to 28 hold 29 * 5 * 2 = 290; the other
  // 120 stay free.
  EXPECT_EQ(count_free_vertices(*mesh), 120);
}

// The lattice is no finer than the coarsest size of the surface, and keeps its 40 intervals where that size is smaller
// than their spacing, however much smaller.
TEST(ThirdArmor, IsNoFinerThanTheCoarsestSizeOfTheSurface) {
  // A size of 0.25 gives 2.1 / 0.25 = 8.4, hence 8 intervals. At 1e-12 the same quotient is far
  // beyond the range of an int, so the limit of 40 has to apply before any conversion.
  const struct {
    double coarsest;
    const char* base;
  } cases[] = {{0.25, "Third armor base : 8 1 1\n"},
               {0.01, "Third armor base : 40 4 1\n"},
               {1e-12, "Third armor base : 40 4 1\n"}};
  for (const auto& c : cases) {
    const TestMesh mesh = make_armored({{-1, -1, -1}, {2, 1, 1}}, 2);
    const Snapshot before = snapshot_of(*mesh);
    ASSERT_EQ(tfe_armor_insert_third(*mesh, {{0, 0, 0}, {1, 0.11, 0.01}}, c.coarsest), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    EXPECT_TRUE(mesh.said(c.base)) << c.coarsest;
  }
}

// Around the unit cube in a box grown by half a side, the lattice reaches past the box. Its points at x = -0.55 +
// 0.21 i that are beyond a side of the box, or within 0.05 of one, stay out: nine planes of eleven on each axis go in.
TEST(ThirdArmor, KeepsClearOfTheSidesOfATightBox) {
  const TestMesh mesh = make_armored({{-0.5, -0.5, -0.5}, {1.5, 1.5, 1.5}}, 1);
  const Snapshot before = snapshot_of(*mesh);
  ASSERT_EQ(tfe_armor_insert_third(*mesh, kUnitBox, 0.2), kOk);
  EXPECT_TRUE(is_valid(*mesh, before));
  EXPECT_TRUE(mesh.said("Third armor base : 10 10 10\n"));
  EXPECT_TRUE(mesh.said("Third armor vertices insertion : 729/729\n"));
  EXPECT_EQ(count_free_vertices(*mesh), 11 * 11 * 11 - 729);
}

TEST(FlowBox, EnclosesTheInputBoxWithTaggedTriangles) {
  const TestMesh mesh = make_armored({{0, 0, 0}, {3, 2, 1}}, 1);
  mesh->params.create_cfd_box_tag = 77;
  const Snapshot before = snapshot_of(*mesh);
  ASSERT_EQ(tfe_box_insert_triangles(*mesh), kOk);
  EXPECT_TRUE(is_valid(*mesh, before));
  EXPECT_EQ(count_free_vertices(*mesh), 0);
  for (const int v : mesh->cfd_box_corners) EXPECT_TRUE(mesh->vertices.is_surface(v) && mesh->vertices.is_required(v));

  ASSERT_EQ(mesh->triangles.count, 12);
  double volume = 0;
  for (int f = 1; f <= 12; ++f) {
    EXPECT_TRUE(mesh->triangles.has(f, TriangleFlag::BoxFace));
    EXPECT_EQ(mesh->triangles.tag[f], 77);
    const auto corner = [&](int i) { return mesh->frame.to_input(mesh->point(mesh->triangles.vertices[f][i])); };
    // Signed volumes of the tetrahedra from an inner point to each triangle. They add up to 3 * 2
    // * 1 = 6 only when the twelve triangles close the box and all turn the same way.
    volume += tfe_geom_orient3d({1, 1, 0.5}, corner(0), corner(1), corner(2)) / 6;
  }
  EXPECT_NEAR(volume, 6, 1e-9);
}

// A given box is part of the surface, and a created one already has its triangles: without a symmetry side there is
// nothing to do but free the lookups.
TEST(FlowBox, WithoutASymmetrySideOnlyTheLookupsAreFreed) {
  const struct {
    double ratio;
    bool given;
  } cases[] = {{0, false}, {0, true}, {2, false}};
  for (const auto& c : cases) {
    const TestMesh mesh = make_lattice();
    mesh->params.create_cfd_box = c.ratio;
    if (c.given) {
      ASSERT_EQ(mesh->params.given_cfd_box.push(2), kOk);
    }
    const Snapshot before = snapshot_of(*mesh);
    EXPECT_EQ(tfe_box_insert(*mesh), kOk);
    EXPECT_TRUE(is_valid(*mesh, before));
    // The face lookup must be gone even when no triangle was inserted.
    EXPECT_FALSE(tfe_facehash_exists(*mesh));
    EXPECT_TRUE(mesh.messages().empty());
  }
}

}  // namespace
}  // namespace tfe::test
