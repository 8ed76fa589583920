/*
 * Tries four operators that bring a missing surface edge into a tetrahedral mesh, on small
 * surfaces whose geometry decides what stands in the way. The builders make the input, a Recovery
 * holds the mesh, parameters and state made from it, and most tests call one operator through
 * reports_wire, which checks the mesh after each call. Tests set the stage before the first call,
 * by changing the parameters or by turning cloud points into Steiner vertices that may go. State
 * stays in the Recovery between calls, so a later call continues from the mesh the earlier one
 * left. Two tests go below the operators, to the walk of a single chain and to the functions that
 * compute meeting points.
 */
#include <random>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/messages.h"
#include "recovery/chain.h"
#include "recovery/edge_chain.h"
#include "recovery/edge_steiner.h"
#include "recovery/edge_swap.h"
#include "recovery/meeting_points.h"
#include "recovery/recovery_fixture.h"

namespace tfe::test {
namespace {

using EdgeOperator = NamedOperator<Edge>;

constexpr EdgeOperator kSwap{"swap", tfe_recover_edge_swap};
constexpr EdgeOperator kSteiner{"Steiner", tfe_recover_edge_steiner};
constexpr EdgeOperator kChain{"chain", tfe_recover_edge_noncompat};
// The last field becomes at_resolution in the options of the Recovery, so that the mesh is set up
// for the variant that runs on it.
constexpr EdgeOperator kChainAtResolution{"chain at resolution", tfe_recover_edge_noncompat_numres, true};

// Input points 1 and 2 under their numbers in the mesh, which the operators take; the builders
// below use input numbers, counted from 1.
constexpr Edge kWire = in_mesh(Edge{1, 2});
constexpr int kWireTag = 7;

// One edge along the x axis, and further points.
HostMesh wire(const std::vector<Vec3>& others = {}) {
  HostMesh surface{.points = {{-1, 0, 0}, {1, 0, 0}}, .edges = {{{1, 2}, kWireTag}}};
  // The further points follow the two ends, so the first of them is input point 3.
  surface.points.insert(surface.points.end(), others.begin(), others.end());
  return surface;
}

// The points wind round the wire, so that many faces lie across it.
HostMesh wire_in_cloud(int points, unsigned seed) {
  HostMesh surface = wire();
  std::mt19937 random(seed);
  // Gives multiples of 0.0001 from 0 up to 0.9999. The standard fixes the output of mt19937 but
  // not that of its distributions, so the plain remainder gives a seed the same draws with each
  // library.
  const auto draw = [&] { return static_cast<double>(random() % 10000) / 10000; };
  for (int i = 0; i < points; ++i) {
    // Neighbouring points are 2.4 radians apart, give or take less than 1, so even a few of them
    // surround the wire.
    const double angle = 2.4 * i + draw();
    // At least 0.05, so no point lies on the wire; x stays within 0.8 of the middle, short of the
    // ends at -1 and 1.
    const double radius = 0.05 + 0.3 * draw();
    surface.points.push_back({1.6 * draw() - 0.8, radius * std::cos(angle), radius * std::sin(angle)});
  }
  return surface;
}

// The surface meets the wire at the origin.
HostMesh wire_through_vertex() { return wire({{0, 0, 0}, {0.1, 0.5, 0.3}}); }

// The second edge runs along y through the origin, so the two cross at their midpoints. The last
// point lies off both.
HostMesh wire_through_edge() {
  HostMesh surface = wire({{0, -0.25, 0}, {0, 0.25, 0}, {0.1, 0.5, 0.75}});
  surface.edges.push_back({{3, 4}, 9});
  return surface;
}

// The triangle stands in the plane x = 0 with its centroid at the origin, since -0.125 - 0.125 +
// 0.25 = 0, so the wire pierces it well away from its sides.
HostMesh wire_through_triangle() {
  HostMesh surface = wire({{0, -0.25, -0.125}, {0, 0.25, -0.125}, {0, 0, 0.25}});
  surface.triangles = {{{3, 4, 5}, 9}};
  return surface;
}

// With swaps and shaking out of the way, whatever an operator achieves comes by its other means.
// Two tests confirm the setting with a swap call that must fail.
void forbid_swaps(Recovery& run) {
  run.params.swap.min_quality = 2;
  run.params.shake_probability = 0;
}

// Calls the operator until it reports the wire, and checks the mesh and the report after each call.
bool reports_wire(Recovery& run, const EdgeOperator& edge_operator, int calls) {
  // Holds for a wire that has been split as well: its halves are in the mesh, but the whole edge
  // is not.
  EXPECT_FALSE(run.has(kWire));
  bool present = false;
  for (int call = 0; call < calls && !present; ++call) {
    // Failing to recover the edge is not an error: the code stays kOk and only present tells the
    // outcome.
    EXPECT_EQ(edge_operator.recover(run.mesh, kWire, run.params, run.state, present), kOk);
    EXPECT_TRUE(run.is_intact());
    // A report is true in two cases: the whole edge is in the mesh, or surface edge 1, the wire,
    // has a link to the vertex that splits it.
    EXPECT_TRUE(!present || run.has(kWire) || tfe_mesh_edge_link(run.mesh, 1) != 0);
    for (const int v : LiveIds(run.mesh.vertices)) EXPECT_NE(run.mesh.vertices.tetra[v], 0) << "stray vertex " << v;
  }
  return present;
}

// No operator promises success, so those that draw at random are judged over several clouds.
constexpr unsigned kClouds = 8;

TEST(EdgeRecovery, ChainsRecoverAnEdgeThatSwapsCannotAndLeaveItWhole) {
  constexpr int kPoints = 20;
  for (const EdgeOperator& edge_operator : {kChain, kChainAtResolution}) {
    unsigned recovered_through_steiner_vertices = 0;
    for (unsigned seed = 1; seed <= kClouds; ++seed) {
      SCOPED_TRACE(testing::Message() << edge_operator.name << ", seed " << seed);
      Recovery run(wire_in_cloud(kPoints, seed), {.at_resolution = edge_operator.at_resolution});
      forbid_swaps(run);
      EXPECT_FALSE(reports_wire(run, kSwap, 1));
      // The finished chain stays in the state after the call. It holds both ends of the wire, so a
      // count above 2 means at least one vertex was placed between them.
      if (reports_wire(run, edge_operator, 1) && run.state.chain_done.count() > 2) ++recovered_through_steiner_vertices;
      // The wire is still one surface edge and the surface vertices are still the 22 of the input,
      // so what the chain added counts as Steiner vertices, not as surface.
      EXPECT_EQ(run.mesh.edges.count, 1);
      EXPECT_EQ(tfe_mesh_count_vertices_of_kind(run.mesh, VertexKind::Surface), 2 + kPoints);
    }
    EXPECT_GE(recovered_through_steiner_vertices, kClouds - 2) << edge_operator.name;
  }
}

TEST(EdgeRecovery, EachOperatorGainsEdgesOfTwistedThinAndFlatSurfacesAndLosesNone) {
  for (const EdgeOperator& edge_operator : {kSwap, kSteiner, kChain, kChainAtResolution}) {
    for (const HostMesh& surface : {twisted(12), rod(12), plate(4)}) {
      SCOPED_TRACE(testing::Message() << edge_operator.name << ", " << surface.vertex_count() << " vertices");
      Recovery run(surface, {.length = 0.001, .at_resolution = edge_operator.at_resolution});
      // Listed once, before the first call. Recovering one edge may disturb another, so only the
      // lists before and after the whole loop are compared.
      const std::vector<Edge> missing = run.missing_edges();
      for (const Edge& edge : missing) {
        bool present = false;
        ASSERT_EQ(edge_operator.recover(run.mesh, edge, run.params, run.state, present), kOk);
        ASSERT_TRUE(run.is_intact());
        EXPECT_TRUE(!present || run.has(edge));
      }
      const std::vector<Edge> left = run.missing_edges();
      EXPECT_LT(left.size(), missing.size());
      // An edge that was present at the start and got lost would be in this list but not in the
      // first one, and its count would be 0.
      for (const Edge& edge : left) EXPECT_EQ(std::count(missing.begin(), missing.end(), edge), 1);
      EXPECT_EQ(run.mesh.intersecting_edges, 0);
    }
  }
}

TEST(EdgeRecovery, TheSteinerOperatorCollapsesAFreeVertexOnTheEdgeOrBesideIt) {
  for (const HostMesh& surface : {wire_through_vertex(), wire_through_edge(), wire_through_triangle()}) {
    SCOPED_TRACE(testing::Message() << surface.edges.size() << " edges, " << surface.triangles.size() << " triangles");
    // Only the points and the wire are kept, so what was an edge or a triangle in the way is now
    // just loose vertices.
    Recovery run(HostMesh{.points = surface.points, .edges = {surface.edges[0]}});
    const int free_vertices = surface.vertex_count() - 2;
    // The argument counts from 0, so 2 is the first point after the ends of the wire. As Steiner
    // vertices these points may be collapsed, which surface vertices may not.
    for (int i = 0; i < free_vertices; ++i) run.mesh.vertices.set_kind(vertex_of_point(2 + i), VertexKind::Steiner);
    forbid_swaps(run);
    EXPECT_FALSE(reports_wire(run, kSwap, 1));
    EXPECT_TRUE(reports_wire(run, kSteiner, 1));
    EXPECT_LT(run.steiner_vertices(), free_vertices);
  }
}

// Swaps add and take away no vertex, so a Steiner vertex on the segment, as chains leave them, ends the call at once:
// each walk draws one tetrahedron stamp.
TEST(EdgeRecovery, ASwapGivesUpAtAVertexOnTheEdgeAfterOneWalk) {
  const HostMesh surface = wire_through_vertex();
  Recovery run(HostMesh{.points = surface.points, .edges = {surface.edges[0]}});
  run.mesh.vertices.set_kind(vertex_of_point(2), VertexKind::Steiner);
  const std::uint32_t stamps = run.mesh.tetras.stamp.counter;
  // Starts as true, so that the check below fails if the operator returns without writing its
  // answer.
  bool present = true;
  ASSERT_EQ(tfe_recover_edge_swap(run.mesh, kWire, run.params, run.state, present), kOk);
  EXPECT_EQ(run.mesh.tetras.stamp.counter - stamps, 1U);
  EXPECT_FALSE(present);
  EXPECT_TRUE(run.is_intact());
}

TEST(EdgeRecovery, TheSteinerOperatorAddsPointsWhereNoVertexMayMove) {
  int recovered = 0;
  for (unsigned seed = 1; seed <= 2 * kClouds; ++seed) {
    SCOPED_TRACE(seed);
    Recovery run(wire_in_cloud(6, seed));
    run.params.shake_probability = 0;
    run.params.crossing_steiner_probability = 0;
    // With the probability at 0 no point may be added. Clouds in which the wire comes back even so
    // prove nothing about added points and are skipped.
    const bool needs_no_point = reports_wire(run, kSteiner, 3);
    EXPECT_EQ(run.steiner_vertices(), 0);
    if (needs_no_point) continue;

    run.params.crossing_steiner_probability = 1;
    run.params.random_move_repeats = 2.5;
    // Counted only where three calls without new points have failed on the same mesh.
    if (reports_wire(run, kSteiner, 10)) ++recovered;
  }
  EXPECT_GT(recovered, 0);
}

TEST(EdgeRecovery, ASurfaceInTheWayIsReportedOnceAndStays) {
  // The counts are those of the flagged entities: two crossing edges make 2 and 0, a wire through
  // a triangle makes 1 and 1.
  const struct {
    HostMesh surface;
    int code;
    int intersecting_edges;
    int intersecting_triangles;
  } cases[] = {{wire_through_edge(), -kMessageEdgesIntersect, 2, 0},
               {wire_through_triangle(), -kMessageEdgeIntersectsTriangle, 1, 1}};
  for (const EdgeOperator& edge_operator : {kSteiner, kChain, kChainAtResolution}) {
    for (const auto& [surface, code, edges, triangles] : cases) {
      SCOPED_TRACE(testing::Message() << edge_operator.name << ", " << code);
      Recovery run(surface, {.at_resolution = edge_operator.at_resolution});
      EXPECT_FALSE(reports_wire(run, edge_operator, 3));
      // The wire is the only edge missing, so the obstacle has not been broken up to let it pass.
      EXPECT_EQ(run.missing_edges(), std::vector{kWire});
      EXPECT_TRUE(run.missing_triangles().empty());
      EXPECT_EQ(run.mesh.intersecting_edges, edges);
      EXPECT_EQ(run.mesh.intersecting_triangles, triangles);
      // Three calls meet the same obstacle, yet the host hears of it once.
      ASSERT_EQ(run.owner.messages().size(), 1U);
      EXPECT_EQ(run.owner.messages()[0].number, code);
    }
  }
}

TEST(EdgeRecovery, ASurfaceVertexOnTheEdgeStopsAChain) {
  for (const EdgeOperator& edge_operator : {kChain, kChainAtResolution}) {
    Recovery run(wire_through_vertex(), {.at_resolution = edge_operator.at_resolution});
    EXPECT_FALSE(reports_wire(run, edge_operator, 2)) << edge_operator.name;
    EXPECT_TRUE(run.mesh.edges.has(1, EdgeFlag::Intersecting));
    // The second call finds the same vertex on the wire and must not record the pair again.
    EXPECT_EQ(run.mesh.intersections.vertex_edge.count(), 1);
  }
}

// The vertex at which an edge was split, whose halves must be in the mesh with its tag.
int expect_split_at_origin(const Recovery& run, int edge) {
  const tfe_mesh_t& mesh = run.mesh;
  const int middle = tfe_mesh_edge_link(mesh, edge);
  // Throws because a fatal gtest assertion cannot be used in a function that returns a value, and
  // the checks below need a real vertex.
  if (middle == 0) throw std::runtime_error("the edge was not split");
  EXPECT_TRUE(mesh.vertices.is_surface(middle));
  EXPECT_LT(norm(mesh.frame.to_input(mesh.point(middle))), 1e-9);
  for (const int end : mesh.edges.vertices[edge]) {
    EXPECT_TRUE(run.has(Edge{end, middle}));
    // Each half keeps the tag of its own edge: 7 for the wire, 9 for the edge that crosses it.
    EXPECT_EQ(mesh.edges.tag[tfe_mesh_find_surface_edge(mesh, {end, middle})], mesh.edges.tag[edge]);
  }
  return middle;
}

TEST(EdgeRecovery, InTheIntersectionPassTheEdgeAndWhatItCrossesShareAVertex) {
  for (const EdgeOperator& edge_operator : {kChain, kChainAtResolution}) {
    SCOPED_TRACE(edge_operator.name);
    const RecoveryOptions options{.at_resolution = edge_operator.at_resolution, .intersection_phase = true};

    Recovery vertex(wire_through_vertex(), options);
    ASSERT_TRUE(reports_wire(vertex, edge_operator, 1));
    // The surface vertex at the origin becomes the split point itself; no second vertex is put on
    // top of it.
    EXPECT_EQ(expect_split_at_origin(vertex, 1), vertex_of_point(2));

    Recovery edge(wire_through_edge(), options);
    ASSERT_TRUE(reports_wire(edge, edge_operator, 1));
    // Both edges must link to the same vertex. Two vertices at one position would leave the
    // surfaces unconnected.
    EXPECT_EQ(expect_split_at_origin(edge, 1), expect_split_at_origin(edge, 2));

    Recovery triangle(wire_through_triangle(), options);
    // Emptied first, so that the count of 0 below shows that the chain has left no edge on the
    // list.
    triangle.state.missing.edges.clear();
    ASSERT_TRUE(reports_wire(triangle, edge_operator, 1));
    EXPECT_EQ(expect_split_at_origin(triangle, 1), tfe_mesh_face_link(triangle.mesh, 1));
    // The pierced triangle now has a vertex inside it and is listed as missing, which leaves its
    // pieces to a later step.
    EXPECT_TRUE(triangle.state.missing.triangles.contains(1));
    EXPECT_EQ(triangle.state.missing.edges.live_count(), 0);

    // An edge that has been split counts as recovered.
    const int edges = triangle.mesh.edges.count;
    EXPECT_TRUE(reports_wire(triangle, edge_operator, 1));
    EXPECT_EQ(triangle.mesh.edges.count, edges);
  }
}

// One round of smoothing can spend many operations at once.
TEST(EdgeRecovery, AChainThatHasOverdrawnItsBudgetGivesUp) {
  Recovery run(wire_in_cloud(30, 1));
  forbid_swaps(run);
  Chain chain{run.mesh, run.params, run.state, ChainVariant::Exact, kWire, 1, chain_insertion_options(kUnlimited)};
  // Below zero rather than at it, so a walk that only compared the budget with 0 would carry on.
  chain.budget = -3;
  // A walk starts with one end of the edge behind it and the other ahead; the operators are not
  // used here, so the test fills both lists.
  ASSERT_EQ(run.state.chain_done.push(kWire[0]), kOk);
  ASSERT_EQ(run.state.chain_ahead.push(kWire[1]), kOk);
  bool intersects = true;
  ASSERT_EQ(tfe_chain_walk(chain, intersects), kOk);
  EXPECT_FALSE(intersects);
  EXPECT_EQ(chain.abandoned, 1);
  // Unchanged, so the walk gave up before it spent anything.
  EXPECT_EQ(chain.budget, -3);
}

TEST(MeetingPoints, LieOnTheSegmentAndRespectSidesAndSharedVertices) {
  constexpr double kTolerance = 1e-3;
  const TestMesh owner = make_mesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 1}}, {{1, 2, 3, 4}}, {.boundary = false});
  tfe_mesh_t& mesh = *owner;
  const int above = 4;
  const int below = add_vertex(mesh, {1, 1, -3});
  const int beside = add_vertex(mesh, {1, -1, -1});
  // In the plane across the edge this segment passes the x axis at 0.01 / 2.84, about 0.0035,
  // which is more than the tolerance of 0.001. The one to beside passes through it at (1, 0, 0).
  const int askew = add_vertex(mesh, {1, -1, -1.01});
  const int on_side = add_vertex(mesh, {3, 0, 0});
  const auto at_edge = [&](Edge segment) { return tfe_recover_edge_meets_edge(mesh, segment, {1, 2}, kTolerance); };
  const auto at_face = [&](Edge segment) { return tfe_recover_edge_meets_face(mesh, segment, {1, 2, 3}, kTolerance); };

  EXPECT_LT(distance(at_edge({above, beside}).value(), {1, 0, 0}), 1e-9);
  EXPECT_FALSE(at_edge({above, askew}));
  // Compared exactly: where an end of the segment lies on the edge, the answer is that vertex's
  // own point and not a computed one near it.
  EXPECT_EQ(at_edge({above, on_side}), mesh.point(on_side));
  EXPECT_EQ(at_edge({1, on_side}), mesh.point(on_side));
  // Sharing a vertex is no meeting in itself. The segment before this one also starts at vertex 1,
  // but it runs along the edge and ends on it.
  EXPECT_FALSE(at_edge({1, above}));
  EXPECT_FALSE(at_edge({2, 1}));

  EXPECT_LT(distance(at_face({above, below}).value(), {1, 1, 0}), 1e-9);
  // Direction counts: the segment meets the face when it goes from the side of vertex 4 to the
  // other, at (1, 1, 0), and not when it comes back.
  EXPECT_FALSE(at_face({below, above}));
  // This one crosses the plane halfway, at (1, -1, 0), which is outside the triangle.
  EXPECT_FALSE(at_face({above, add_vertex(mesh, {1, -3, -1})}));
  // The rule of sides holds from a shared vertex too: going down from vertex 2 meets the face
  // there, going up does not.
  EXPECT_EQ(at_face({2, below}), mesh.point(2));
  EXPECT_FALSE(at_face({2, above}));
}

}  // namespace
}  // namespace tfe::test
