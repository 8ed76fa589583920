// The smallest surfaces that once gave a broken mesh as a success. Each must end in a sound mesh or an error.
#include <algorithm>
#include <cmath>
#include <utility>

#include "api/host.h"

namespace tfe::test {
namespace {

HostMesh with_point(HostMesh surface, int v, const Vec3& position) {
  surface.points.resize(std::max(v, surface.vertex_count()));
  surface.points[v - 1] = position;
  return surface;
}

// Two nested spheres as another program wrote them, the inner one open where a triangle is missing and where another
// names a wrong vertex, and with a triangle squeezed to no area: its third vertex lies on the line of the other two,
// within rounding. The rounding of the coordinates and the order of the vertices are those that once gave two flat
// tetrahedra as a success.
HostMesh open_with_flat_triangle() {
  HostMesh surface = nested(2);
  for (Vec3& p : surface.points) {
    for (int axis = 0; axis < 3; ++axis) {
      if (std::abs(p[axis]) == 0.85065080835204) p[axis] = std::copysign(0.8506508083520399, p[axis]);
      if (std::abs(p[axis]) == 0.42532540417602) p[axis] = std::copysign(0.42532540417601994, p[axis]);
    }
  }
  // Vertices 43 and 45 trade places.
  std::swap(surface.points[42], surface.points[44]);
  for (auto& triangle : surface.triangles) {
    for (int& v : triangle.vertices) v = v == 43 ? 45 : v == 45 ? 43 : v;
  }
  for (auto& triangle : surface.triangles) triangle.tag = 0;  // the file had no tags
  // Vertex 70 moves onto the line of 76 and 72, beside 76, which squeezes triangle (76, 72, 70); triangle 88 names
  // vertex 80 in place of 51; triangle 131 goes.
  surface.points[69] = {0.2513016670699976, 0.15336138092232687, 0.40345689857271333};
  surface.triangles[87].vertices[1] = 80;
  surface.triangles.erase(surface.triangles.begin() + 130);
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
