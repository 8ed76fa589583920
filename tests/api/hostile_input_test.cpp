// The smallest surfaces that once gave a broken mesh as a success. Each must end in a sound mesh or an error.
#include <algorithm>

#include "api/host.h"

namespace tfe::test {
namespace {

HostMesh with_point(HostMesh surface, int v, const Vec3& position) {
  surface.points.resize(std::max(v, surface.vertex_count()));
  surface.points[v - 1] = position;
  return surface;
}

// The vertex nearest to the point, from 1.
int nearest_vertex(const HostMesh& surface, const Vec3& p) {
  int nearest = 0;
  for (int v = 1; v <= surface.vertex_count(); ++v) {
    if (nearest == 0 || squared_distance(surface.point(v), p) < squared_distance(surface.point(nearest), p))
      nearest = v;
  }
  return nearest;
}

// Two nested spheres, the inner one open where a triangle is missing and another names a wrong vertex, and with a
// triangle squeezed to no area: its third vertex lies on the line of the other two, within rounding.
HostMesh open_with_flat_triangle() {
  HostMesh surface = nested(2);
  const int a = nearest_vertex(surface, {0.25, 0.1545084971874737, 0.4045084971874737});
  const int b = nearest_vertex(surface, {0.42532540417601994, 0.0, 0.2628655560595668});
  auto& triangles = surface.triangles;
  for (auto& triangle : triangles) {
    const auto& v = triangle.vertices;
    const bool holds_ab = std::ranges::count(v, a) + std::ranges::count(v, b) == 2;
    if (!holds_ab) continue;
    const int third = v[0] != a && v[0] != b ? v[0] : v[1] != a && v[1] != b ? v[1] : v[2];
    surface.points[third - 1] = surface.point(a) + 0.0075 * (surface.point(b) - surface.point(a));
    break;
  }
  triangles.erase(triangles.begin() + static_cast<long>(triangles.size()) - 1);
  triangles.front().vertices[1] = surface.vertex_count();
  return surface;
}

TEST(HostileInput, EndsInASoundMeshOrAnError) {
  constexpr double kFar = 1732050807568.8772;
  const HostMesh far_prism = scaled(prism(3, 1, 0), 1, {kFar, kFar, kFar});
  HostMesh pinched = prism(3, 1, 0);
  pinched.points[4] = {1.0000000106506433, 8.2488812643794986e-09, 1.000000015769245};
  pinched.points[5] = {1.0000000053253042, 4.1244377049969021e-09, 1.0000000078846294};
  pinched.edges = {{{2, 6}, 5}};
  HostMesh foils = moved(joined(box(1), tagged(scaled(box(1), 1, {0, 0.25, 1}), 7)), [](const Vec3& p) {
    return Vec3{p.x, 1e-12 * p.y, p.z};
  });
  foils.triangles[9].vertices[1] = 5;
  foils.points[9] = {0.5, 2.5e-13, 1.75};
  const struct {
    const char* name;
    HostMesh surface;
    Settings settings;
  } cases[] = {
      {"a tetrahedron that is positive only within rounding", pinched, {}},
      {"vertices with only the corners of the outer cube to merge into",
       scaled(box(1), 1, {1e15, 1e15, 1e15}),
       {{"resilient_insertion", "yes"}, {"enforce_numerical_resolution", "yes"}, {"numerical_resolution", "1e-9"}}},
      {"renumbered vertices of a small body far away",
       with_point(with_point(far_prism, 1, far_prism.point(4)), 7, {kFar - 0.5, 1732050807569.3101, kFar + 0.75}),
       {{"resilient_insertion", "yes"}, {"resilient_insertion_move_surface_entities", "yes"}}},
      {"renumbered vertices of thin bodies", foils, {{"resilient_insertion", "yes"}, {"numerical_resolution", "1e-4"}}},
      {"an open surface with a triangle without area", open_with_flat_triangle(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, c.settings);
    host.set({{"surface_insertion_effort", "minimal"}});
    if (const int status = host.compute(); status >= 0) {
      EXPECT_TRUE(is_sound(host.result()));
    } else {
      EXPECT_EQ(status, TESSIVA_STATUS_ERROR);
      EXPECT_NE(host.errors(), "");
    }
  }
}

}  // namespace
}  // namespace tfe::test
