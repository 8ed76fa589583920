/*
 * Tests the plane that cuts a subdomain in two, and the grid oriented along a given axis. The
 * plane is made in two steps: the first finds the axis and centre from the spread of the surface,
 * the second shifts the plane until the wanted share lies on its first side. The input is a
 * stretched sphere whose long axis and centre are known, so both can be compared with exact
 * values.
 */
#include "parallel/cut_plane.h"

#include "api/host.h"
#include "parallel/oriented_grid.h"
#include "pipeline/life_cycle.h"

namespace tfe::test {
namespace {

// A unit vector, as 4 + 9 + 36 = 49. The stretch below relies on that.
constexpr Vec3 kSlant{2.0 / 7, -3.0 / 7, 6.0 / 7};
constexpr Vec3 kCentre{10, 20, 30};

// A sphere drawn out to four times its length along the slant.
HostMesh spindle() {
  // The part of p along the slant is added three more times, which makes four in all, while the
  // part across it stays as it was.
  return moved(sphere(6), [](const Vec3& p) { return kCentre + p + 3 * dot(p, kSlant) * kSlant; });
}

Owned<tfe_subdomain_t> root_of(const Host& host) {
  Owned<tfe_subdomain_t> root;
  EXPECT_EQ(tfe_subdomain_create_root(*host.session, root), kOk);
  tfe_subdomain_shift_boundary_ids(*root);
  return root;
}

TEST(CutPlane, LiesAcrossTheLongestDirectionWithTheWantedShareOnItsFirstSide) {
  const HostMesh surface = spindle();
  const Host host(surface);
  const Owned<tfe_subdomain_t> root = root_of(host);

  for (const double share : {0.5, 0.6, 2.0 / 3}) {
    tfe_cut_plane_t plane;
    ASSERT_EQ(tfe_inertia_axis(*root, plane), kOk);
    // The absolute value is taken because the axis may point either way along the line.
    EXPECT_NEAR(std::abs(dot(plane.axis, kSlant)), 1, 1e-6);
    EXPECT_LT(distance(plane.centre, kCentre), 1e-9);

    ASSERT_EQ(tfe_inertia_tune_plane(*root, share, plane), kOk);
    const auto first =
        std::ranges::count_if(surface.points, [&](const Vec3& p) { return plane.side_of(p) == kFirstSide; });
    // The share is met to within two vertices, since the plane can only divide whole vertices.
    EXPECT_NEAR(static_cast<double>(first), share * surface.vertex_count(), 2) << share;
  }
}

TEST(CutPlane, WithoutTrianglesGoesByTheVerticesAndWithoutASpreadByTheXAxis) {
  const Host host(spindle());
  const Owned<tfe_subdomain_t> root = root_of(host);
  root->pending.triangles.clear();

  // The counts must fall from one case to the next, because the same list is cut shorter each
  // time. One point or none has no spread, which leaves the x axis.
  for (const auto& [points, axis] : {std::pair{root->pending.points.count(), kSlant}, {1, {1, 0, 0}}, {0, {1, 0, 0}}}) {
    root->pending.points.truncate(points);
    tfe_cut_plane_t plane;
    ASSERT_EQ(tfe_inertia_axis(*root, plane), kOk);
    ASSERT_EQ(tfe_inertia_tune_plane(*root, 0.5, plane), kOk);
    EXPECT_NEAR(std::abs(dot(plane.axis, axis)), 1, 1e-6) << points;
    // With no points at all, an average would divide by zero, so the centre has to be checked as
    // well.
    EXPECT_TRUE(is_finite(plane.centre)) << points;
  }
}

TEST(OrientedGrid, TakesItsCellsFromTheMeanWeightAndCopesWithFlatOrTinyExtents) {
  using Index = tfe_xgrid_t::Index;
  // The first count belongs to the given axis, here z: the points in one layer get 7 there. Their
  // tiny weights would ask for some 1e30 cells in the other directions, where the count stops at
  // 128.
  const struct {
    const char* name;
    std::vector<PendingPoint> points;
    Index counts;
    Index of_far_point;
  } cases[] = {
      {"three times finer across", {{{0, 0, 0}, 1}, {{20, 10, 8}, 3}}, {12, 7, 10}, {11, 6, 9}},
      {"no weight", {{{0, 0, 0}, 0}, {{1, 1, 1}, 0}}, {11, 11, 11}, {10, 10, 10}},
      {"no point", {}, {1, 1, 1}, {0, 0, 0}},
      {"one point", {{{1, 2, 3}, 1}}, {7, 7, 7}, {0, 0, 0}},
      {"in one layer", {{{0, 0, 5}, 1e-30}, {{1, 1, 5}, 1e-30}}, {7, 128, 128}, {0, 127, 127}},
  };
  for (const auto& c : cases) {
    IdList<PendingPoint> points;
    for (const PendingPoint& point : c.points) ASSERT_EQ(points.push(point), kOk);
    tfe_xgrid_t grid;
    ASSERT_EQ(grid.build({0, 0, 1}, points), kOk);
    EXPECT_EQ(grid.cell_counts(), c.counts) << c.name;
    // Points far outside are drawn to the last cell of the extent, such as 11 of 12. Where the
    // extent is zero that is cell 0, although 7 cells are counted.
    EXPECT_EQ(grid.index_of({1e30, 1e30, 1e30}), c.of_far_point) << c.name;
    EXPECT_EQ(grid.index_of({-1e30, -1e30, -1e30}), Index{}) << c.name;
  }
}

}  // namespace
}  // namespace tfe::test
