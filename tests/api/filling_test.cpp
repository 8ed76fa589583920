// The filling through the C interface. A mistake there leaves a valid mesh, so these look at lengths and shapes.

#include <tessiva/tessiva.h>

#include <functional>

#include "api/host.h"

namespace tfe::test {
namespace {

// Writes the size or the metric at a point, and returns the host's status.
using SizeLaw = std::function<int(const Vec3& p, double* values)>;

HostMesh mesh_of(const HostMesh& surface, const Settings& settings, SizeLaw law = {},
                 int type = TESSIVA_SIZEMAP_ISO_POINT) {
  Host host(surface, settings);
  if (law) {
    const tessiva_size_at_point_cb_t ask = [](const double* p, double* values, void* data) {
      return (*static_cast<SizeLaw*>(data))(to_vec3(p), values);
    };
    tessiva_sizemap_t* map =
        tessiva_sizemap_new(host.input, type, reinterpret_cast<tessiva_size_function_t>(ask), &law);
    EXPECT_EQ(tessiva_tfe_session_set_sizemap(host.session, map), 0);
    tessiva_sizemap_delete(map);
  }
  EXPECT_EQ(host.compute(), 0) << host.errors();
  HostMesh result = host.result();
  EXPECT_TRUE(fills(result, surface));
  EXPECT_NEAR(volume_of(result), enclosed_volume(surface), 1e-9);
  return result;
}

Figures lengths_within(const HostMesh& mesh, const Vec3& centre, double radius) {
  return edge_lengths(
      mesh, [&](const Vec3& p, const Vec3& q) { return distance(p, centre) < radius && distance(q, centre) < radius; });
}

double spacing_of(const HostMesh& surface) {
  Figures lengths;
  for (const Element<3>& triangle : surface.triangles) {
    lengths.add(distance(surface.point(triangle.vertices[0]), surface.point(triangle.vertices[1])));
  }
  return lengths.mean;
}

TEST(Filling, WithoutGradationCarriesTheSurfaceSpacingInsideAndRepeatsItself) {
  const HostMesh surface = sphere(6);
  const HostMesh mesh = mesh_of(surface, {{"gradation", "1"}});
  const double spacing = spacing_of(surface);
  const Figures inside = lengths_within(mesh, {}, 0.8);
  EXPECT_NEAR(inside.mean / spacing, 1, 0.12);
  EXPECT_GT(inside.least / spacing, 0.5);
  EXPECT_LT(inside.greatest / spacing, 1.8);
  EXPECT_GT(shapes(mesh).mean, 0.84);
  EXPECT_GT(shapes(mesh).least, 0.3);
  EXPECT_TRUE(mesh == mesh_of(surface, {{"gradation", "1"}}));
}

TEST(Filling, TheBoundsOfTheSizeSetTheEdgeLengthsInside) {
  struct Case {
    Settings settings;
    double length;
  };
  for (const Case& row :
       {Case{{{"gradation", "2"}, {"max_size", "0.2"}}, 0.2}, Case{{{"gradation", "2"}, {"max_size", "0.12"}}, 0.12},
        Case{{{"gradation", "1"}, {"min_size", "0.4"}}, 0.4}}) {
    const HostMesh mesh = mesh_of(sphere(5), row.settings);
    EXPECT_NEAR(lengths_within(mesh, {}, 0.7).mean / row.length, 1.05, 0.15) << row.length;
  }
}

// A shape measure alone would rather have the twelve tetrahedra of the corners than any point inside. The slivers on
// the large faces still go.
TEST(Filling, TheOptimiserKeepsTheSizeAskedForInACubeOfTwelveTriangles) {
  const HostMesh surface = box(1);
  ASSERT_EQ(surface.triangles.size(), 12U);
  const HostMesh mesh = mesh_of(surface, {{"max_size", "0.2"}});
  const Figures inside = lengths_within(mesh, {0.5, 0.5, 0.5}, 0.4);
  EXPECT_GT(inside.count, 200);
  EXPECT_NEAR(inside.mean / 0.2, 1, 0.2);
  EXPECT_GT(shapes(mesh).mean, shapes(mesh_of(surface, {{"max_size", "0.2"}, {"optimisation", "no"}})).mean);
  EXPECT_GT(shapes(mesh).least, 0.18);
}

TEST(Filling, GradationCoarsensTheInside) {
  const auto inner_length = [](const char* gradation) {
    return lengths_within(mesh_of(sphere(8), {{"gradation", gradation}}), {}, 0.7).mean;
  };
  EXPECT_GT(inner_length("1.5"), 1.7 * inner_length("1"));
}

TEST(Filling, AHostSizeFunctionRefinesWhereItAsks) {
  constexpr Vec3 kSpot{0.4, 0, 0};
  const SizeLaw law = [&](const Vec3& p, double* size) {
    *size = 0.05 + 0.5 * std::max(0.0, distance(p, kSpot) - 0.2);
    return 0;
  };
  const HostMesh mesh = mesh_of(sphere(4), {}, law);
  const Figures near = lengths_within(mesh, kSpot, 0.2);
  EXPECT_GT(near.count, 500);
  EXPECT_NEAR(near.mean, 0.053, 0.008);
  EXPECT_GT(lengths_within(mesh, -1.2 * kSpot, 0.5).mean, 0.2);
}

// The stretch is judged against the same run with a metric of equal axes, whose edges lean no way: the sphere's own
// facets give a mesh some lean of its own, which a bar on the stretch alone would count as the metric's.
TEST(Filling, AnAnisotropicMetricStretchesTheElementsAlongItsAxes) {
  const auto stretch = [](double across) {
    const SizeLaw law = [across](const Vec3&, double* metric) {
      std::ranges::copy(std::array{1 / square(0.3), 0.0, 1 / square(0.3), 0.0, 0.0, 1 / square(across)}, metric);
      return 0;
    };
    const HostMesh mesh = mesh_of(sphere(4), {{"metric", "anisotropic"}}, law, TESSIVA_SIZEMAP_ANISO_POINT);
    Figures along_x, along_z;
    for (const Edge& edge : edges_of(mesh)) {
      const Vec3 p = mesh.point(edge[0]), q = mesh.point(edge[1]);
      if (norm(p) > 0.7 || norm(q) > 0.7) continue;
      along_x.add(std::abs(p.x - q.x));
      along_z.add(std::abs(p.z - q.z));
    }
    EXPECT_GT(along_x.count, across < 0.3 ? 500 : 0);
    return along_x.mean / along_z.mean;
  };
  // Five to one asked: more than half of it, over what the equal axes give.
  EXPECT_GT(stretch(0.06), 2.5 * stretch(0.3));
}

TEST(Filling, WithoutInternalPointsTheSurfaceVerticesAreNearlyAll) {
  for (const HostMesh& surface : {sphere(4), box(4), box(10)}) {
    const HostMesh mesh = mesh_of(surface, {{"internal_points", "no"}, {"max_size", "0.05"}});
    EXPECT_LE(mesh.vertex_count(), surface.vertex_count() + 3);
  }
}

}  // namespace
}  // namespace tfe::test
