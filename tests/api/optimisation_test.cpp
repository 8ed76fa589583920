// What the optimisation parameters do for a host.

#include <atomic>

#include "api/host.h"

namespace tfe::test {
namespace {

// Takes its first argument by value, so the shared settings of a test stay as they are for the
// next run. The additions go at the end, and no caller here repeats a key of the first list.
Settings with(Settings settings, const Settings& more) {
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

// A mesh that holds the surface's triangles and fills its volume. With constraints it also lists their edges.
HostMesh meshed(Host& host, const HostMesh& surface) {
  // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a value.
  // After a failed run the checks below still go on.
  EXPECT_EQ(host.compute(), 0) << host.errors();
  HostMesh result = host.result();
  // Only this copy loses its edges; a caller that wants them asks the host again.
  result.edges.clear();
  EXPECT_TRUE(fills(result, surface));
  EXPECT_NEAR(volume_of(result), enclosed_volume(surface), 1e-9);
  return result;
}

// For tests that need only the mesh. Those that also read the messages or the edges keep their own
// host and call the overload above.
HostMesh meshed(const HostMesh& surface, const Settings& settings) {
  Host host(surface, settings);
  return meshed(host, surface);
}

// The optimiser's own measure, from the inradius and the longest edge.
double worst_quality(const HostMesh& mesh) {
  // 1 is the value of a regular tetrahedron, and also the result for a mesh without tetrahedra.
  double worst = 1;
  for (const Element<4>& tetra : mesh.tetrahedra) {
    double doubled_areas = 0;
    double longest = 0;
    for (int face = 0; face < 4; ++face) {
      const auto [a, b, c] = outward_face(tetra.vertices, face);
      const Vec3 p = mesh.point(a), q = mesh.point(b), r = mesh.point(c);
      doubled_areas += norm(cross(q - p, r - p));
      longest = std::max({longest, distance(p, q), distance(q, r), distance(r, p)});
    }
    // Six volumes over the doubled areas give the inradius. For a regular tetrahedron of edge 1,
    // 6V is 0.7071 and the doubled areas add up to 3.4641, so 4.899 * 0.7071 / 3.4641 = 1.
    worst = std::min(worst, 2 * std::sqrt(6) * 6 * volume_of(mesh, tetra.vertices) / (doubled_areas * longest));
  }
  return worst;
}

std::set<Edge> inner_edges(const HostMesh& mesh) {
  std::set<Edge> edges = edges_of(mesh);
  for (const Element<3>& triangle : mesh.triangles) {
    // The key has the lower number first, or the erase would miss. A side shared by two triangles
    // is erased once, and the second erase does nothing.
    for (const auto [a, b] : sides_of(triangle.vertices)) edges.erase({std::min(a, b), std::max(a, b)});
  }
  return edges;
}

// A length equal to either bound counts as inside. Edges of the surface are left out. With no
// inner edge at all the share is 0/0, a NaN, which fails each comparison made with it.
double share_of_edges_outside(const HostMesh& mesh, double shortest, double longest) {
  const std::set<Edge> edges = inner_edges(mesh);
  const auto is_outside = [&](const Edge& edge) {
    const double length = distance(mesh.point(edge[0]), mesh.point(edge[1]));
    return length < shortest || length > longest;
  };
  return static_cast<double>(std::ranges::count_if(edges, is_outside)) / static_cast<double>(edges.size());
}

TEST(Optimisation, EachLevelKeepsTheSurfaceAndTheWorstQualityNeverFalls) {
  for (const HostMesh& surface : {sphere(4), box(5)}) {
    const HostMesh raw = meshed(surface, {{"optimisation", "no"}});
    // Carries the worst quality from one level to the next, so the levels must run from weakest to
    // strongest, starting from the mesh without optimisation.
    double previous = worst_quality(raw);
    for (const char* level : {"minimal", "light", "standard", "strong"}) {
      SCOPED_TRACE(level);
      const HostMesh result = meshed(surface, {{"optimisation_level", level}});
      EXPECT_GE(worst_quality(result), previous - 1e-9);
      // Only the minimal level has to keep the number of vertices; for the others the first half
      // is already true.
      EXPECT_TRUE(std::string_view(level) != "minimal" || result.vertex_count() == raw.vertex_count());
      // A second run with the same settings must give an equal mesh.
      EXPECT_TRUE(result == meshed(surface, {{"optimisation_level", level}}));
      previous = worst_quality(result);
    }
    EXPECT_GT(previous, std::max(0.3, worst_quality(raw)));
  }
}

TEST(Optimisation, EdgeLengthBoundsActWithAndWithoutIt) {
  const HostMesh surface = sphere(4);
  for (const char* optimisation : {"no", "yes"}) {
    SCOPED_TRACE(optimisation);
    const Settings common{{"optimisation", optimisation}};
    const HostMesh unbounded = meshed(surface, common);
    // Shows that the upper bound has work to do: without it, over 30% of the inner edges are
    // longer than 0.33.
    EXPECT_GT(share_of_edges_outside(unbounded, 0, 0.33), 0.3);
    EXPECT_LT(share_of_edges_outside(meshed(surface, with(common, {{"max_edge_length", "0.33"}})), 0, 0.33), 0.01);
    // The lower bound is held less strictly than the upper one: if 40% of the edges were too short
    // before, fewer than 20% may be now.
    EXPECT_LT(share_of_edges_outside(meshed(surface, with(common, {{"min_edge_length", "0.3"}})), 0.3, kInfinity),
              share_of_edges_outside(unbounded, 0.3, kInfinity) / 2);
  }
}

// The bound makes the optimiser of the cut zone halve edges up to the border of that zone.
TEST(Optimisation, AMaximumEdgeLengthHoldsInAThreadedRun) {
  const HostMesh result = meshed(box(12), {{"max_edge_length", "0.11"}, {"number_of_subdomains", "2"}});
  EXPECT_LT(share_of_edges_outside(result, 0, 0.11), 0.01);
}

TEST(Optimisation, OverconstrainedEdgesAndTetrahedraAreSplitOnRequest) {
  const HostMesh surface = box(3);
  const auto edges = [&](const HostMesh& mesh) {
    // An inner edge with both ends on the surface. The higher number comes second, so one
    // comparison is enough: with 50 surface vertices {12, 40} counts and {12, 51} does not.
    return std::ranges::count_if(inner_edges(mesh),
                                 [&](const Edge& edge) { return edge[1] <= surface.vertex_count(); });
  };
  std::set<Triangle> triangles;
  for (const Element<3>& triangle : surface.triangles) triangles.insert(lowest_first(triangle.vertices));
  const auto tetrahedra = [&](const HostMesh& mesh) {
    return std::ranges::count_if(mesh.tetrahedra, [&](const Element<4>& tetra) {
      const auto is_triangle = [&](int face) {
        return triangles.contains(lowest_first(outward_face(tetra.vertices, face)));
      };
      // One face on the surface is ordinary; two or more make the tetrahedron overconstrained.
      return std::ranges::count_if(std::array{0, 1, 2, 3}, is_triangle) > 1;
    });
  };

  for (const char* optimisation : {"no", "yes"}) {
    SCOPED_TRACE(optimisation);
    const Settings common{{"optimisation", optimisation}, {"verbose", "5"}};
    const HostMesh plain = meshed(surface, common);
    // Without such elements in the plain mesh the zeros expected below would prove nothing, so the
    // test stops here.
    ASSERT_GT(edges(plain), 0);
    ASSERT_GT(tetrahedra(plain), 0);
    EXPECT_EQ(edges(meshed(surface, with(common, {{"split_overconstrained_edges", "yes"}}))), 0);
    EXPECT_EQ(tetrahedra(meshed(surface, with(common, {{"split_overconstrained_tetrahedra", "yes"}}))), 0);

    Host host(surface, with(common, {{"split_overconstrained_elements", "yes"}}));
    const HostMesh result = meshed(host, surface);
    EXPECT_EQ(edges(result) + tetrahedra(result), 0);
    EXPECT_TRUE(host.inbox.said("constrained tetra (total"));
    // Asks the host afresh, because meshed() cleared the edges of the copy it returned.
    EXPECT_EQ(host.result().edges, surface.edges);
  }
}

TEST(Optimisation, OnlyAnUnacceptableQualityBringsInVerticesWithoutInternalPoints) {
  const HostMesh surface = box(3);
  const Settings common{{"internal_points", "no"}, {"verbose", "10"}};
  const HostMesh raw = meshed(surface, with(common, {{"optimisation", "no"}}));

  Host content(surface, with(common, {{"worst_acceptable_quality", "1e-6"}}));
  const HostMesh optimised = meshed(content, surface);
  EXPECT_FALSE(content.inbox.said("unacceptable"));
  // With a bound this low the extra stage stays out, so optimisation may remove vertices but not
  // add to them.
  EXPECT_LE(optimised.vertex_count(), raw.vertex_count());

  Host demanding(surface, with(common, {{"worst_acceptable_quality", "0.9"}}));
  EXPECT_GE(worst_quality(meshed(demanding, surface)), worst_quality(optimised));
  EXPECT_TRUE(demanding.inbox.said("Optimising unacceptable elements\n"));
  EXPECT_TRUE(demanding.inbox.said("Optimising unacceptable elements with relaxed constraints\n"));
}

// Rates by the volume against the cube of the longest edge, times `scale`.
struct HostMeasure {
  double scale = 1;
  // Atomic, so that the count holds even if calls come from several threads.
  std::atomic<int> calls = 0;

  static double rate(const double* p1, const double* p2, const double* p3, const double* p4, const double* metric,
                     double volume, void* data) {
    // A plain function pointer has no object, so the measure comes back through the pointer given
    // at registration and must outlive the run.
    HostMeasure& measure = *static_cast<HostMeasure*>(data);
    ++measure.calls;
    const std::array p{to_vec3(p1), to_vec3(p2), to_vec3(p3), to_vec3(p4)};
    double longest = 0;
    for (const auto [i, j] : kTetraEdges) longest = std::max(longest, distance(p[i], p[j]));
    EXPECT_EQ(metric, nullptr);
    // The signed product also checks the order of the vertices. The tolerance grows with the cube
    // of the longest edge, so it is as strict for small tetrahedra as for large ones.
    EXPECT_NEAR(6 * volume, dot(p[1] - p[0], cross(p[2] - p[0], p[3] - p[0])), 1e-9 * std::pow(longest, 3));
    // A regular tetrahedron of edge 1 has volume 0.1179 and gets 0.943, the highest rate at scale
    // 1; a scale of 1e9 lifts that far above 1.
    return measure.scale * 8 * volume / std::pow(longest, 3);
  }
};

TEST(Optimisation, TheQualityCallbackSteersTheLastStage) {
  constexpr int kError = -9'000'001;
  const HostMesh surface = sphere(3);
  const struct {
    const char* optimisation;
    double scale;
    bool called;
    // The last row must report errors and yet end in a valid mesh, since meshed() expects status
    // 0.
    bool errors;
  } cases[] = {{"yes", 1, true, false}, {"no", 1, false, false}, {"yes", 1e9, true, true}};
  for (const auto& row : cases) {
    SCOPED_TRACE(&row - cases);
    const Settings settings{{"optimisation", row.optimisation}};
    Host host(surface, settings);
    HostMeasure measure{.scale = row.scale};
    ASSERT_EQ(tessiva_tfe_session_set_tetrahedron_quality_callback(host.session, &HostMeasure::rate, &measure), 0);

    const HostMesh result = meshed(host, surface);
    EXPECT_EQ(measure.calls > 0, row.called);
    EXPECT_EQ(std::ranges::count(host.inbox.numbers(), kError) > 0, row.errors);
    // The same settings without the callback give the mesh to compare with: it must differ exactly
    // when the callback was used, even with the rates that are reported as errors.
    EXPECT_EQ(result != meshed(surface, settings), row.called);
  }
}

}  // namespace
}  // namespace tfe::test
