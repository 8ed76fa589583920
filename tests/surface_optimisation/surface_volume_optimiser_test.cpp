// The surface optimiser as a host sees it: a sound mesh of the same body, the same bytes twice, the sizes it is asked
// for, and updates of a kept run.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <vector>

#include "api/host.h"
#include "kernel/geometry/predicates.h"
#include "kernel/geometry/proximity.h"

namespace tfe::test {
namespace {

const Settings kOptimised{{"surface_optimisation", "yes"}, {"number_of_subdomains", "1"}};

TEST(SurfaceOptimisation, KeepsTheBodyAndRepeatsItself) {
  for (const HostMesh& surface : {box(3), sphere(3), nested(2)}) {
    Host plain(surface, {{"number_of_subdomains", "1"}});
    ASSERT_EQ(plain.compute(), TESSIVA_STATUS_OK) << plain.errors();
    Host first(surface, kOptimised);
    ASSERT_EQ(first.compute(), TESSIVA_STATUS_OK) << first.errors();
    const HostMesh result = first.result();
    EXPECT_TRUE(is_sound(result));
    EXPECT_NEAR(volume_of(result), volume_of(plain.result()), 0.01 * volume_of(plain.result()));

    Host second(surface, kOptimised);
    ASSERT_EQ(second.compute(), TESSIVA_STATUS_OK);
    EXPECT_EQ(second.result().points, result.points);
  }
}

// How far the result's surface strays from the input's: the greatest distance of one of its vertices to the input's
// triangles, and the sharpest angle between two of its neighbouring triangles (180 degrees where it is flat, 0 where it
// turns back on itself).
struct Fidelity {
  double farthest = 0;
  double sharpest = 180;
};

double sharpest_angle(const HostMesh& surface) {
  std::map<Edge, std::vector<Vec3>>
      sides;  // the normals of the triangles on each edge, turned as if it ran low to high
  for (const auto& triangle : surface.triangles) {
    const Vec3 p = surface.point(triangle.vertices[0]);
    const Vec3 normal = cross(surface.point(triangle.vertices[1]) - p, surface.point(triangle.vertices[2]) - p);
    for (int i = 0; i < 3; ++i) {
      const int a = triangle.vertices[i], b = triangle.vertices[(i + 1) % 3];
      sides[{std::min(a, b), std::max(a, b)}].push_back(a < b ? normal : -1.0 * normal);
    }
  }
  double sharpest = 180;
  for (const auto& [edge, normals] : sides) {
    if (normals.size() != 2) continue;
    const double cosine = -dot(normals[0], normals[1]) / (norm(normals[0]) * norm(normals[1]));
    sharpest = std::min(sharpest, 180 - std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / std::numbers::pi);
  }
  return sharpest;
}

Fidelity fidelity(const HostMesh& input, const HostMesh& result) {
  Fidelity f{.sharpest = sharpest_angle(result)};
  for (const auto& triangle : result.triangles) {
    for (const int v : triangle.vertices) {
      double nearest = kInfinity;
      for (const auto& face : input.triangles) {
        nearest = std::min(
            nearest, tfe_geom_point_triangle_distance(result.point(v), input.point(face.vertices[0]),
                                                      input.point(face.vertices[1]), input.point(face.vertices[2])));
      }
      f.farthest = std::max(f.farthest, std::sqrt(nearest));
    }
  }
  return f;
}

// Optimises the surface with the extra settings and expects the same body back: its volume within 1 %, its vertices on
// the input, and no two neighbouring triangles meeting more sharply than the input's sharpest or 20 degrees.
void expect_the_same_body(const HostMesh& surface, const Settings& extra) {
  Settings settings = kOptimised;
  settings.insert(settings.end(), extra.begin(), extra.end());
  Host host(surface, settings);
  ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
  const HostMesh result = host.result();
  EXPECT_TRUE(is_sound(result));
  EXPECT_NEAR(volume_of(result), enclosed_volume(surface), 0.01 * enclosed_volume(surface));
  const Fidelity f = fidelity(surface, result);
  EXPECT_LT(f.farthest, 1e-9);
  EXPECT_GE(f.sharpest, std::min(sharpest_angle(surface), 20.0) - 1e-6);
}

// Round edges between the mantle and the caps, thin strips along the mantle and fans of needles on the caps, as CAD
// parts come: the optimiser may rework the triangles, but the body stays what it was. With one tag the round edges are
// only geometry; with the mantle and the caps tagged apart they are also tag borders.
TEST(SurfaceOptimisation, KeepsTheShapeOfAPartWithRoundEdges) {
  const HostMesh part = prism(32, 4, 0);
  for (const HostMesh& surface : {tagged(part, 1), part}) {
    for (const Settings& extra : std::vector<Settings>{{}, {{"surface_optimisation_density", "yes"}}}) {
      expect_the_same_body(surface, extra);
    }
  }
}

// An ellipsoid whose vertices are shifted along the sphere before it is squashed: a curved input of poor triangles.
// Once density has reworked them, the quality pass splits edges that cut across the curve, whose middles lie up to 1e-3
// off the input; each new vertex goes onto the input, as every moved vertex does.
TEST(SurfaceOptimisation, PutsTheVerticesOfQualitySplitsOnACurvedInput) {
  const HostMesh ellipsoid = moved(sphere(4), [](const Vec3& p) {
    const Vec3 q = normalized(p + 0.12 * Vec3{std::sin(37 * p.y), std::sin(41 * p.z), std::sin(43 * p.x)});
    return Vec3{q.x, 0.6 * q.y, 0.3 * q.z};
  });
  expect_the_same_body(ellipsoid, {{"surface_optimisation_density", "yes"}});
}

// Every side of a thin plate is shorter than the minimal edge length asked for: its edges can only go by moving one of
// its rims onto the other, which the short-edge passes leave alone.
TEST(SurfaceOptimisation, KeepsAPlateThinnerThanTheMinimalEdgeLength) {
  expect_the_same_body(moved(box(2),
                             [](const Vec3& p) {
                               return Vec3{p.x, p.y, p.z / 100};
                             }),
                       {{"min_surface_edge_length", "0.05"}});
}

// A plate far thinner than any size: its sides are slivers that can only go by taking one face of the plate onto the
// other, which the sliver passes leave alone in every mode.
TEST(SurfaceOptimisation, KeepsAPlateThinnerThanTheSizes) {
  for (const HostMesh& surface : {plate(1), plate(3)}) expect_the_same_body(surface, {});
}

// A block 1 x 1 x 0.2 with a fin along its top, 0.002 thick and 0.3 high, whose rim is a half circle of seven facets:
// long strips along the block and the fin, and fans on its ends, as a CAD part comes. No two facets of the rim meet at
// a sharp angle, so that the fin's sides and rim make one patch of the input.
constexpr double kFinThickness = 0.002;
constexpr double kFinHeight = 0.3;

HostMesh finned_block(int strips) {
  constexpr int kFacets = 7;
  std::vector<std::array<double, 2>> profile{{0, 0}, {1, 0}, {1, 0.2}, {0.5 + kFinThickness / 2, 0.2}};
  for (int i = 0; i <= kFacets; ++i) {
    const double angle = std::numbers::pi * i / kFacets;
    profile.push_back(
        {0.5 + kFinThickness / 2 * std::cos(angle), 0.2 + kFinHeight + kFinThickness / 2 * std::sin(angle)});
  }
  profile.insert(profile.end(), {{0.5 - kFinThickness / 2, 0.2}, {0, 0.2}});
  const int n = static_cast<int>(profile.size());
  HostMesh surface;
  for (int i = 0; i <= strips; ++i) {
    for (const auto& [y, z] : profile) surface.points.push_back({1.0 * i / strips, y, z});
  }
  const auto id = [&](int i, int j) { return i * n + j % n + 1; };
  for (int i = 0; i < strips; ++i) {
    for (int j = 0; j < n; ++j) {
      surface.triangles.push_back({{id(i, j), id(i + 1, j + 1), id(i + 1, j)}});
      surface.triangles.push_back({{id(i, j), id(i, j + 1), id(i + 1, j + 1)}});
    }
  }
  // The block's end as a fan from its corner, the fin's as a fan from the middle of its rim.
  std::vector<std::array<int, 3>> end{{0, 1, 2}, {0, 2, 3}, {0, 3, n - 2}, {0, n - 2, n - 1}};
  const int middle = 4 + kFacets / 2;
  std::vector<int> fin{3};
  for (int j = 4; j <= 4 + kFacets; ++j) fin.push_back(j);
  fin.push_back(n - 2);
  for (std::size_t k = 0; k < fin.size(); ++k) {
    const int p = fin[k];
    const int q = fin[(k + 1) % fin.size()];
    if (p != middle && q != middle) end.push_back({middle, p, q});
  }
  for (const auto& [p, q, r] : end) {
    surface.triangles.push_back({{id(0, r), id(0, q), id(0, p)}});
    surface.triangles.push_back({{id(strips, p), id(strips, q), id(strips, r)}});
  }
  return surface;
}

// The fin's rim is thinner than any size, and the optimiser's collapses crease it: a crease within one patch of the
// input is then all that is left of the rim, and a step across it would cut into the fin (by 46 % of its volume when
// such creases do not count in the relaxed sliver passes).
TEST(SurfaceOptimisation, KeepsMostOfAFinThinnerThanTheSizes) {
  const HostMesh surface = finned_block(2);
  Host host(surface, kOptimised);
  ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
  const HostMesh result = host.result();
  EXPECT_TRUE(is_sound(result));
  EXPECT_NEAR(volume_of(result), enclosed_volume(surface), 0.15 * kFinThickness * kFinHeight);
}

// A sphere of 80 triangles bends by about 20 degrees at every edge, so each of its vertices is a corner of the input:
// a vertex smoothed to a point of a triangle beside it, or collapsed along a line of feature edges that turns there,
// cuts a corner off the body (1.1 to 2.4 % of the volume went so). A vertex snapped onto its neighbour leaves two
// triangles of no area, whose edges read as sharp folds; a vertex moved beside its neighbour leaves two needles.
TEST(SurfaceOptimisation, KeepsTheCornersOfACoarseSphere) {
  const HostMesh coarse = sphere(2);
  const auto with_point = [&](int v, const Vec3& position) {
    HostMesh surface = coarse;
    surface.points[v - 1] = position;
    return surface;
  };
  const struct {
    const char* name;
    HostMesh surface;
  } cases[] = {
      {"a vertex snapped onto its neighbour", with_point(41, coarse.point(40) + Vec3{1.5e-13, -1.5e-13, 1.5e-13})},
      {"a vertex moved beside its neighbour",
       with_point(13, {0.0063851296404780723, -0.5321162417596117, -0.84426567871156188})},
  };
  for (const auto& [name, surface] : cases) {
    SCOPED_TRACE(name);
    Host host(surface, kOptimised);
    ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
    const HostMesh result = host.result();
    EXPECT_TRUE(is_sound(result));
    EXPECT_NEAR(volume_of(result), enclosed_volume(surface), 5e-3 * enclosed_volume(surface));
    EXPECT_LT(fidelity(surface, result).farthest, 1e-9);
  }
}

// The lengths of the sides of the result's triangles.
Figures surface_edge_lengths(const HostMesh& mesh) {
  Figures lengths;
  for (const auto& triangle : mesh.triangles) {
    for (int i = 0; i < 3; ++i) {
      lengths.add(distance(mesh.point(triangle.vertices[i]), mesh.point(triangle.vertices[(i + 1) % 3])));
    }
  }
  return lengths;
}

TEST(SurfaceOptimisation, RefinesACoarseCubeTowardsASmallSize) {
  Settings settings = kOptimised;
  settings.push_back({"surface_optimisation_density", "yes"});
  settings.push_back({"max_size", "0.25"});
  Host host(box(1), settings);
  ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
  const HostMesh result = host.result();
  EXPECT_TRUE(is_sound(result));
  EXPECT_GT(result.triangles.size(), box(1).triangles.size());
  EXPECT_LT(surface_edge_lengths(result).greatest, 2 * 0.25);
  std::set<int> tags;
  for (const auto& triangle : result.triangles) tags.insert(triangle.tag);
  EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

// The sides of the surface's triangles at least `length` long, each counted once per triangle.
int sides_at_least(const HostMesh& mesh, double length) {
  int count = 0;
  for (const auto& triangle : mesh.triangles) {
    for (int i = 0; i < 3; ++i) {
      count += distance(mesh.point(triangle.vertices[i]), mesh.point(triangle.vertices[(i + 1) % 3])) >= length;
    }
  }
  return count;
}

// On a box twice as long as it is wide only the diagonals of the long sides are long for the size asked, 1.49 sizes.
// Split, each leaves a half of quality 0.41 under the box's edge, where the sides were 0.59: a sound triangle, and the
// split stays.
TEST(SurfaceOptimisation, DensitySplitsEdgesTooLongForTheSizes) {
  const HostMesh surface = moved(box(1), [](const Vec3& p) { return Vec3{2 * p.x, p.y, p.z}; });
  const double size = 1.5;
  Settings settings = kOptimised;
  settings.insert(settings.end(), {{"surface_optimisation_density", "yes"}, {"max_size", "1.5"}});
  Host host(surface, settings);
  ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
  const HostMesh result = host.result();
  EXPECT_TRUE(is_sound(result));
  EXPECT_GT(result.triangles.size(), surface.triangles.size());
  EXPECT_LT(sides_at_least(result, std::sqrt(2.0) * size), sides_at_least(surface, std::sqrt(2.0) * size));
}

TEST(SurfaceOptimisation, CollapsesSurfaceEdgesUpToTheMinimalLength) {
  Settings settings = kOptimised;
  settings.push_back({"min_surface_edge_length", "0.3"});
  Host host(box(4), settings);
  ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
  const HostMesh result = host.result();
  EXPECT_TRUE(is_sound(result));
  EXPECT_NEAR(volume_of(result), 1.0, 1e-9);
  // On a cube every such edge can go: inside the sides, and along the edges of the cube between its corners.
  EXPECT_GT(surface_edge_lengths(result).least, 0.3);
  EXPECT_LT(result.triangles.size(), box(4).triangles.size() / 2);
  std::set<int> tags;
  for (const auto& triangle : result.triangles) tags.insert(triangle.tag);
  EXPECT_EQ(tags, (std::set<int>{1, 2, 3, 4, 5, 6}));
}

TEST(SurfaceOptimisation, UpdatesOnlyAKeptRun) {
  Host early(box(2), kOptimised);
  EXPECT_EQ(tessiva_tfe_session_update_mesh(early.session), -1);

  Host unkept(box(2), kOptimised);
  ASSERT_EQ(unkept.compute(), TESSIVA_STATUS_OK) << unkept.errors();
  EXPECT_EQ(tessiva_tfe_session_update_mesh(unkept.session), -1);
  EXPECT_NE(unkept.mesh(), nullptr);
}

// The host asks for one size at every vertex of the kept mesh.
void ask_for_size(const Host& host, double& size) {
  const tessiva_size_at_vertex_cb_t at_vertex = [](int, double* values, void* data) {
    values[0] = *static_cast<double*>(data);
    return 0;
  };
  tessiva_sizemap_t* map = tessiva_sizemap_new(host.mesh(), TESSIVA_SIZEMAP_ISO_MESH_VERTEX,
                                               reinterpret_cast<tessiva_size_function_t>(at_vertex), &size);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(tessiva_tfe_session_set_sizemap(host.session, map), 0);
  tessiva_sizemap_delete(map);
}

std::vector<Vec3> surface_points(const HostMesh& mesh) {
  std::set<int> ids;
  for (const auto& triangle : mesh.triangles) ids.insert(triangle.vertices.begin(), triangle.vertices.end());
  std::vector<Vec3> points;
  for (const int v : ids) points.push_back(mesh.point(v));
  std::ranges::sort(points, [](const Vec3& p, const Vec3& q) { return to_array(p) < to_array(q); });
  return points;
}

// The update of a kept run takes the sizes that the host now gives at its vertices. A run kept only for its views is
// updated in the units it was meshed in, so that the bounds of the sizes hold as given.
TEST(SurfaceOptimisation, AnUpdateFollowsTheHostsNewSizes) {
  enum class Surface { Refined, Kept, Either };
  const struct {
    const char* name;
    Settings settings;
    Surface surface;
  } cases[] = {
      {"adaptation",
       {{"adaptation", "yes"}, {"surface_optimisation", "yes"}, {"surface_optimisation_density", "yes"}},
       Surface::Refined},
      {"the volume alone",
       {{"adaptation", "yes"}, {"adaptation_volume_only", "yes"}, {"surface_optimisation_density", "yes"}},
       Surface::Kept},
      {"a run kept for its views", {{"extract_polybody", "yes"}, {"min_size", "0.01"}}, Surface::Either},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(box(3), c.settings);
    host.set({{"number_of_subdomains", "1"}});
    ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
    const HostMesh before = host.result();

    double size = 0.08;
    ask_for_size(host, size);
    ASSERT_EQ(tessiva_tfe_session_update_mesh(host.session), TESSIVA_STATUS_OK) << host.errors();
    const HostMesh after = host.result();
    ASSERT_TRUE(is_sound(after));
    EXPECT_NEAR(volume_of(after), 1.0, 1e-9);
    EXPECT_LT(edge_lengths(after).mean, 0.6 * edge_lengths(before).mean);
    EXPECT_LT(edge_lengths(after).mean, 2 * size);
    if (c.surface == Surface::Kept) {
      EXPECT_EQ(surface_points(after), surface_points(before));
    } else if (c.surface == Surface::Refined) {
      EXPECT_GT(after.triangles.size(), 4 * before.triangles.size());
    }
  }
}

// Each side of the box lies `ratio` times the model's half extent beyond its bounding box.
TEST(SurfaceOptimisation, ABoxAroundTheModelKeepsItsCornersAndItsTag) {
  constexpr int kBoxTag = 7;
  const HostMesh surface = sphere(3);
  Vec3 low = surface.points.front(), high = low;
  for (const Vec3& p : surface.points) {
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = std::min(low[axis], p[axis]);
      high[axis] = std::max(high[axis], p[axis]);
    }
  }
  const double half_extent = 0.5 * std::max({high.x - low.x, high.y - low.y, high.z - low.z});
  for (const char* ratio : {"1", "2.5"}) {
    Host host(surface, {{"create_cfd_box", ratio}, {"create_cfd_box_tag", "7"}, {"number_of_subdomains", "1"}});
    ASSERT_EQ(host.compute(), TESSIVA_STATUS_OK) << host.errors();
    const HostMesh result = host.result();
    ASSERT_TRUE(is_sound(result)) << ratio;

    const double reach = std::stod(ratio) * half_extent;
    const Vec3 box_low = low - Vec3{reach, reach, reach}, box_high = high + Vec3{reach, reach, reach};
    const auto on_box = [&](const Vec3& p) {
      for (int axis = 0; axis < 3; ++axis) {
        if (std::abs(p[axis] - box_low[axis]) < 1e-9 || std::abs(p[axis] - box_high[axis]) < 1e-9) return true;
      }
      return false;
    };
    int box_triangles = 0;
    for (const auto& triangle : result.triangles) {
      const bool is_box = std::ranges::all_of(triangle.vertices, [&](int v) { return on_box(result.point(v)); });
      EXPECT_EQ(triangle.tag == kBoxTag, is_box) << ratio;
      box_triangles += is_box ? 1 : 0;
    }
    EXPECT_GE(box_triangles, 12) << ratio;
    for (const int corner : {0, 1, 2, 3, 4, 5, 6, 7}) {
      const Vec3 at{(corner & 1) != 0 ? box_high.x : box_low.x, (corner & 2) != 0 ? box_high.y : box_low.y,
                    (corner & 4) != 0 ? box_high.z : box_low.z};
      EXPECT_TRUE(std::ranges::any_of(result.points, [&](const Vec3& p) { return distance(p, at) < 1e-9; })) << ratio;
    }

    // The space between is the domain that reaches the box.
    int between_tag = 0;
    for (const auto& tetra : result.tetrahedra) {
      if (std::ranges::any_of(tetra.vertices, [&](int v) { return on_box(result.point(v)); })) between_tag = tetra.tag;
    }
    const double between = volume_by_tag(result)[between_tag];
    const Vec3 side = box_high - box_low;
    const double box_volume = side.x * side.y * side.z;
    EXPECT_NEAR(between, box_volume - enclosed_volume(surface), 1e-9 * box_volume) << ratio;
  }
}

}  // namespace
}  // namespace tfe::test
