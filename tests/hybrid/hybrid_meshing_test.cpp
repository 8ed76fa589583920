// Hybrid results as a host sees them: quadrangles capped by pyramids, and the cartesian core.

#include <numbers>
#include <set>
#include "api/host.h"

#include "kernel/geometry/box.h"
#include "support/hybrid_validity.h"

namespace tfe::test {
namespace {

constexpr int kPyramids = 1;
constexpr int kHexahedra = 3;

// The warning "Cannot build a conformal mesh" as the host numbers it.
constexpr int kNotConformalWarning = 9'007'490;
// The warning that a cartesian run got no core.
constexpr int kNoCoreWarning = 9'007'495;

// The unit cube, each side an n x n grid of quadrangles, but for the top when `triangle_lid`.
HostMesh quadrangle_box(int n, bool triangle_lid) {
  HostMesh surface;
  std::map<std::array<int, 3>, int> ids;
  const auto id = [&](const std::array<int, 3>& node) {
    const auto [it, added] = ids.try_emplace(node, surface.vertex_count() + 1);
    if (added) surface.points.push_back(Vec3{1.0 * node[0], 1.0 * node[1], 1.0 * node[2]} / n);
    return it->second;
  };
  for (int side = 0; side < 6; ++side) {
    const int axis = side / 2;
    const bool high = side % 2 == 1;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const auto at = [&](int a, int b) {
          std::array<int, 3> node{};
          node[axis] = high ? n : 0, node[(axis + 1) % 3] = a, node[(axis + 2) % 3] = b;
          return id(node);
        };
        std::array ring{at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
        if (!high) std::reverse(ring.begin(), ring.end());
        if (triangle_lid && side == 5) {
          surface.triangles.push_back({{ring[0], ring[1], ring[2]}, side + 1});
          surface.triangles.push_back({{ring[0], ring[2], ring[3]}, side + 1});
        } else {
          surface.quadrangles.push_back({ring, side + 1});
        }
      }
    }
  }
  return surface;
}

// A cylinder of radius 1 and height 2 whose side is `around` x `along` quadrangles, its caps fans of triangles.
HostMesh quadrangle_cylinder(int around, int along) {
  HostMesh surface;
  for (int j = 0; j <= along; ++j) {
    for (int i = 0; i < around; ++i) {
      const double angle = 2 * std::numbers::pi * i / around;
      surface.points.push_back({std::cos(angle), std::sin(angle), 2.0 * j / along});
    }
  }
  const auto id = [&](int i, int j) { return j * around + i % around + 1; };
  for (int j = 0; j < along; ++j) {
    for (int i = 0; i < around; ++i)
      surface.quadrangles.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)}, 1});
  }
  surface.points.push_back({0, 0, 0});
  surface.points.push_back({0, 0, 2});
  const int bottom = surface.vertex_count() - 1;
  const int top = surface.vertex_count();
  for (int i = 0; i < around; ++i) {
    surface.triangles.push_back({{bottom, id(i + 1, 0), id(i, 0)}, 2});
    surface.triangles.push_back({{top, id(i, along), id(i + 1, along)}, 3});
  }
  return surface;
}

// A torus of radii 1 and 0.4 as `around` x `across` quadrangles, each split into two triangles.
HostMesh torus(int around, int across) {
  constexpr double kRadius = 1;
  constexpr double kTubeRadius = 0.4;
  HostMesh surface;
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j) {
      const double u = 2 * std::numbers::pi * i / around;
      const double v = 2 * std::numbers::pi * j / across;
      const double ring = kRadius + kTubeRadius * std::cos(v);
      surface.points.push_back({ring * std::cos(u), ring * std::sin(u), kTubeRadius * std::sin(v)});
    }
  }
  const auto id = [&](int i, int j) { return (i % around) * across + j % across + 1; };
  for (int i = 0; i < around; ++i) {
    for (int j = 0; j < across; ++j) {
      surface.triangles.push_back({{id(i, j), id(i + 1, j), id(i + 1, j + 1)}, 1});
      surface.triangles.push_back({{id(i, j), id(i + 1, j + 1), id(i, j + 1)}, 1});
    }
  }
  return surface;
}

// The volume inside a surface whose quadrangles are planar.
double enclosed_volume_of_mixed(HostMesh surface) {
  for (const auto& [q, tag, required] : surface.quadrangles) {
    surface.triangles.push_back({{q[0], q[1], q[2]}, tag});
    surface.triangles.push_back({{q[0], q[2], q[3]}, tag});
  }
  return enclosed_volume(surface);
}

// Whether each quadrangle of the result is the base of a pyramid.
testing::AssertionResult caps_every_quadrangle(const tessiva_mesh_t* mesh) {
  int pyramids = 0;
  tessiva_mesh_get_pyramid_count(mesh, &pyramids);
  std::set<std::array<int, 4>> bases;
  for (int p = 1; p <= pyramids; ++p) {
    std::array<int, 5> vertices{};
    tessiva_mesh_get_pyramid_vertices(mesh, p, vertices.data());
    std::array<int, 4> base{vertices[0], vertices[1], vertices[2], vertices[3]};
    std::ranges::sort(base);
    bases.insert(base);
  }
  int quadrangles = 0;
  tessiva_mesh_get_quadrangle_count(mesh, &quadrangles);
  for (int q = 1; q <= quadrangles; ++q) {
    std::array<int, 4> face{};
    tessiva_mesh_get_quadrangle_vertices(mesh, q, face.data());
    std::ranges::sort(face);
    if (!bases.contains(face)) return testing::AssertionFailure() << "quadrangle " << q << " has no pyramid";
  }
  return testing::AssertionSuccess();
}

TEST(HybridMeshing, QuadranglesAreCappedByPyramids) {
  const struct {
    const char* name;
    HostMesh surface;
  } cases[] = {
      {"cube of six quadrangles", quadrangle_box(1, false)},
      {"box with a triangulated lid", quadrangle_box(3, true)},
      {"cylinder with quadrangle sides", quadrangle_cylinder(16, 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    EXPECT_TRUE(host.inbox.said("Forcing the number of parallel subdomains to 1."));
    EXPECT_FALSE(host.inbox.said("Cannot build a conformal mesh"));
    EXPECT_EQ(host.result().quadrangles.size(), c.surface.quadrangles.size());
    // Each quadrangle carries exactly one pyramid: its outer side has no tetrahedra.
    EXPECT_EQ(element_counts(host.mesh())[kPyramids], static_cast<int>(c.surface.quadrangles.size()));
    EXPECT_TRUE(caps_every_quadrangle(host.mesh()));
    EXPECT_TRUE(is_valid_hybrid(host.mesh(), enclosed_volume_of_mixed(c.surface)));
  }
}

TEST(HybridMeshing, WithoutFaceConformityNoPyramidIsBuilt) {
  Host host(quadrangle_box(2, false), {{"complex_enforce_face_conformity", "no"}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  EXPECT_EQ(element_counts(host.mesh())[kPyramids], 0);
  EXPECT_FALSE(host.inbox.said("Cannot build a conformal mesh"));
}

// Two quadrangles a thousandth of their side apart leave no room for an apex: the quadrangles that stay uncapped are
// given up, each as its two triangles, which is a warning and no error, and the mesh is sound.
TEST(HybridMeshing, QuadranglesThatCannotBeCappedGiveAWarning) {
  const HostMesh thin = moved(quadrangle_box(4, false), [](const Vec3& p) { return Vec3{p.x, p.y, p.z / 1e3}; });
  Host host(thin);
  ASSERT_EQ(host.compute(), 0) << host.errors();
  EXPECT_TRUE(std::ranges::any_of(host.inbox.messages, [](const HostMessage& m) {
    return m.number == kNotConformalWarning && m.text.find("Cannot build a conformal mesh") != std::string::npos;
  }));
  EXPECT_LT(element_counts(host.mesh())[kPyramids], static_cast<int>(thin.quadrangles.size()));
  EXPECT_LT(host.result().quadrangles.size(), thin.quadrangles.size());
  EXPECT_TRUE(is_valid_hybrid(host.mesh(), enclosed_volume_of_mixed(thin)));
}

// A flat quadrangle whose corner at its first vertex turns the wrong way by less than the rounding of the working
// frame, under a point that closes it, with two small tetrahedra at the corners of the box that set that frame. No
// pyramid stands on it where the input's coordinates are given back, so it is given up from the start.
TEST(HybridMeshing, AQuadrangleWithAStraightCornerIsGivenUp) {
  constexpr double kLow = 3.175 - 5;
  HostMesh surface;
  surface.points = {{1.16242, 3.175, -87.73758},
                    {19.60007, 3.175, -69.29993},
                    {27.88047, 3.175, -69.29993},
                    {27.88047, 3.175, -61.01953},
                    {15, 20, -72},
                    {0, 0, -355.6},
                    {5, 0, -355.6},
                    {0, 5, -355.6},
                    {0, 0, -350.6},
                    {350.6, kLow, -5},
                    {355.6, kLow, -5},
                    {350.6, 3.175, -5},
                    {350.6, kLow, 0}};
  surface.quadrangles = {{{2, 4, 3, 1}, 1}};
  surface.triangles = {{{1, 3, 5}, 1},    {{3, 4, 5}, 1},    {{4, 2, 5}, 1},    {{2, 1, 5}, 1},
                       {{6, 8, 7}, 2},    {{6, 7, 9}, 2},    {{7, 8, 9}, 2},    {{6, 9, 8}, 2},
                       {{10, 12, 11}, 3}, {{10, 11, 13}, 3}, {{11, 12, 13}, 3}, {{10, 13, 12}, 3}};
  for (const char* box : {"0", "1"}) {
    Host host(surface, {{"create_cfd_box", box}});
    ASSERT_EQ(host.compute(), 0) << "create_cfd_box=" << box << ": " << host.errors();
    EXPECT_TRUE(host.inbox.said("Cannot build a conformal mesh"));
    EXPECT_EQ(element_counts(host.mesh())[kPyramids], 0);
    EXPECT_TRUE(host.result().quadrangles.empty());
  }
}

// The spacing of the core's grid: the largest extent D of the surface's box over n = (int)(D / L + 1), with L the mean
// edge length of its triangles.
double grid_spacing(const HostMesh& surface) {
  Box box;
  for (const Vec3& p : surface.points) box.include(p);
  double perimeters = 0;
  for (const auto& triangle : surface.triangles) {
    const auto [a, b, c] = triangle.vertices;
    perimeters += distance(surface.point(a), surface.point(b)) + distance(surface.point(b), surface.point(c)) +
                  distance(surface.point(c), surface.point(a));
  }
  const double mean_edge = perimeters / 3 / static_cast<double>(surface.triangles.size());
  const double largest = max_component(box.extent());
  return largest / static_cast<int>(largest / mean_edge + 1.0);
}

// The largest difference between an edge of a hexahedron and the spacing.
double worst_hexahedron_edge(const tessiva_mesh_t* mesh, double spacing) {
  constexpr std::array<std::array<int, 2>, 12> kEdges{
      {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};
  const auto point = [&](int v) {
    std::array<double, 3> xyz{};
    tessiva_mesh_get_vertex_coordinates(mesh, v, xyz.data());
    return Vec3{xyz[0], xyz[1], xyz[2]};
  };
  int hexahedra = 0;
  tessiva_mesh_get_hexahedron_count(mesh, &hexahedra);
  double worst = 0;
  for (int h = 1; h <= hexahedra; ++h) {
    std::array<int, 8> corners{};
    tessiva_mesh_get_hexahedron_vertices(mesh, h, corners.data());
    for (const auto& [a, b] : kEdges) {
      worst = std::max(worst, std::abs(distance(point(corners[a]), point(corners[b])) - spacing));
    }
  }
  return worst;
}

TEST(HybridMeshing, TheCartesianCoreIsAGridOfCubes) {
  const struct {
    const char* name;
    HostMesh surface;
  } cases[] = {{"box", box(20)}, {"sphere", sphere(8)}, {"torus", torus(48, 16)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, {{"element_generation", "cartesian"}});
    ASSERT_EQ(host.compute(), 0) << host.errors();
    EXPECT_FALSE(host.inbox.said("Cannot build a conformal mesh"));
    const std::array<int, 4> counts = element_counts(host.mesh());
    EXPECT_GT(counts[kHexahedra], 0);
    EXPECT_GT(counts[kPyramids], 0);
    // The optimiser leaves the grid alone: every edge of a hexahedron keeps the spacing.
    const double spacing = grid_spacing(c.surface);
    EXPECT_LT(worst_hexahedron_edge(host.mesh(), spacing), 1e-9 * spacing);
    EXPECT_TRUE(is_valid_hybrid(host.mesh(), enclosed_volume(c.surface)));
  }
}

// The cells of the core's grid, by their lowest corner, that hold a hexahedron.
std::set<std::array<int, 3>> hexahedron_cells(const tessiva_mesh_t* mesh, const Vec3& origin, double spacing) {
  int hexahedra = 0;
  tessiva_mesh_get_hexahedron_count(mesh, &hexahedra);
  std::set<std::array<int, 3>> cells;
  for (int h = 1; h <= hexahedra; ++h) {
    std::array<int, 8> corners{};
    tessiva_mesh_get_hexahedron_vertices(mesh, h, corners.data());
    Vec3 lowest{kInfinity, kInfinity, kInfinity};
    for (const int v : corners) {
      std::array<double, 3> xyz{};
      tessiva_mesh_get_vertex_coordinates(mesh, v, xyz.data());
      lowest = min_per_axis(lowest, Vec3{xyz[0], xyz[1], xyz[2]});
    }
    const Vec3 at = (lowest - origin) / spacing;
    cells.insert({static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)),
                  static_cast<int>(std::lround(at.z))});
  }
  return cells;
}

// Grid nodes go in in grid order, when the cavity of each reaches across the tube to nodes not yet there; one that is
// refused for the star it would have then, or for the slivers of a Steiner point that recovery left on top of a
// surface vertex, must not leave a hole in the core. Every cell that lies wholly more than one spacing inside is a
// hexahedron.
TEST(HybridMeshing, TheCartesianCoreOfATorusHasNoHoleDeepInside) {
  constexpr double kTubeRadius = 0.4;  // of torus()
  // The depth of its centre, in spacings, at which a cell lies wholly more than one spacing inside.
  const double kDeep = 1 + std::sqrt(3.0) / 2;
  const HostMesh surface = torus(96, 32);
  Host host(surface, {{"element_generation", "cartesian"}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  EXPECT_TRUE(is_valid_hybrid(host.mesh(), enclosed_volume(surface)));

  Box box;
  for (const Vec3& p : surface.points) box.include(p);
  const double spacing = grid_spacing(surface);
  const std::set<std::array<int, 3>> hexahedra = hexahedron_cells(host.mesh(), box.min, spacing);
  int deep = 0;
  int holes = 0;
  const Vec3 cells = box.extent() / spacing;
  for (int i = 0; i < cells.x; ++i) {
    for (int j = 0; j < cells.y; ++j) {
      for (int k = 0; k < cells.z; ++k) {
        const Vec3 centre = box.min + spacing * Vec3{i + 0.5, j + 0.5, k + 0.5};
        const double depth = kTubeRadius - std::hypot(std::hypot(centre.x, centre.y) - 1, centre.z);
        if (depth < kDeep * spacing) continue;
        ++deep;
        holes += hexahedra.contains({i, j, k}) ? 0 : 1;
      }
    }
  }
  EXPECT_GT(deep, 100);
  EXPECT_EQ(holes, 0) << "of " << deep;
}

// A slab of 4 x 4 x 1 cubes, three triangle rows to a cube side: the grid of its mean edge length gets a single layer
// of cells inside it.
HostMesh slab() {
  std::set<std::array<int, 3>> cells;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) cells.insert({i, j, 0});
  }
  return cell_block(cells, 3);
}

// A run without a core says so once, with the reason; one with a core says nothing of the kind, nor does an update
// that keeps it.
TEST(HybridMeshing, ACoarseOrThinModelGetsNoCartesianCoreAndIsToldWhy) {
  const struct {
    const char* name;
    HostMesh surface;
    const char* reason;
  } cases[] = {{"coarse", box(1), "too coarse or too thin for a grid"},
               {"thin", plate(6), "too coarse or too thin for a grid"},
               {"one cell thick", slab(), "too thin for the band"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, {{"element_generation", "cartesian"}});
    ASSERT_EQ(host.compute(), 0) << host.errors();
    EXPECT_EQ(element_counts(host.mesh())[kHexahedra], 0);
    EXPECT_TRUE(is_valid_hybrid(host.mesh(), enclosed_volume(c.surface)));
    EXPECT_EQ(std::ranges::count(host.inbox.numbers(), kNoCoreWarning), 1);
    EXPECT_TRUE(host.inbox.said(c.reason));
  }
  Host cored(box(20), {{"element_generation", "cartesian"}, {"adaptation", "yes"}});
  ASSERT_EQ(cored.compute(), 0) << cored.errors();
  const int hexahedra = element_counts(cored.mesh())[kHexahedra];
  EXPECT_GT(hexahedra, 0);
  ASSERT_EQ(tessiva_tfe_session_update_mesh(cored.session), 0) << cored.errors();
  EXPECT_EQ(element_counts(cored.mesh())[kHexahedra], hexahedra);
  EXPECT_TRUE(is_valid_hybrid(cored.mesh(), enclosed_volume(box(20))));
  EXPECT_EQ(std::ranges::count(cored.inbox.numbers(), kNoCoreWarning), 0);
}

}  // namespace
}  // namespace tfe::test
