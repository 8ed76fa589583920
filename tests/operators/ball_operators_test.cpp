// The collapse, the move and the smoothing of a vertex.

#include <gtest/gtest.h>

#include <functional>

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "operators/element_quality.h"
#include "operators/overconstrained.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_move.h"
#include "operators/vertex_smoothing.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

constexpr tfe_op_opts_t kAnyValid{.min_volume = 1e-3};

// An octahedron round vertex 7. Its corners 1 to 6 lie on +x, -x, +y, -y, +z and -z.
constexpr int kCentre = 7;
// Vertex ids start at 1, so the centre, given seventh, is vertex 7. The tetrahedra list the centre
// first and then a hull face, ordered for positive volume: 7, 1, 3, 5 spans +x, +y, +z. A centre
// that is not strictly inside the hull makes some of them flat or inverted.
TestMesh make_octahedron(const Vec3& centre = {}, const Vec3& radii = {1000, 1000, 1000}) {
  const auto [x, y, z] = radii;
  return make_mesh(
      {{x, 0, 0}, {-x, 0, 0}, {0, y, 0}, {0, -y, 0}, {0, 0, z}, {0, 0, -z}, centre},
      {{7, 1, 3, 5}, {7, 3, 2, 5}, {7, 2, 4, 5}, {7, 4, 1, 5}, {7, 3, 1, 6}, {7, 2, 3, 6}, {7, 4, 2, 6}, {7, 1, 4, 6}});
}

// Checks the status but not whether the ball was collected, because some tests pass in vertices
// whose ball is open and expect the operator to refuse it.
tfe_ball_t ball_of(tfe_mesh_t& mesh, int v, std::uint32_t state = 0) {
  tfe_ball_t ball;
  ball.centre = v;
  ball.state = state;
  bool collected = false;
  EXPECT_EQ(tfe_mesh_collect_ball(mesh, ball, collected), kOk);
  return ball;
}

// Returns the vertex merged into, or 0 for a refusal, which still has the status kOk. The start
// value of -1 is neither, so an unwritten result would show. A target of 0 leaves the corner to
// the operator, and open balls are allowed so that surface vertices can be tried.
int collapse(tfe_mesh_t& mesh, int v, const tfe_op_opts_t& opts, int target = 0) {
  tfe_ball_t ball = ball_of(mesh, v, BALL_OPEN_ALLOWED);
  int merged_into = -1;
  EXPECT_EQ(tfe_op_collapse_vertex_onto(mesh, ball, target, opts, merged_into), kOk);
  return merged_into;
}

bool move_to(tfe_mesh_t& mesh, int v, const Vec3& target, const tfe_op_opts_t& opts, const StepSearch& search = {}) {
  tfe_ball_t ball = ball_of(mesh, v);
  bool moved = false;
  EXPECT_EQ(tfe_op_move_vertex_toward(mesh, ball, target, opts, search, moved), kOk);
  return moved;
}

// Not through the cache, which is under test.
double worst_quality(const tfe_mesh_t& mesh) {
  double worst = kAboveAnyQuality;
  for (const int t : LiveIds(mesh.tetras)) {
    const Tetra& tetra = mesh.tetras.vertices[t];
    worst = std::min(worst, tfe_mesh_quality(mesh, tetra, tfe_mesh_volume(mesh, tetra)));
  }
  return worst;
}

void build_incidence_lists(tfe_mesh_t& mesh) {
  ASSERT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_edge_faces(mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_edge_tetra_lists(mesh), kOk);
}

void expect_near(const Vec3& actual, const Vec3& expected, double tolerance = 1e-9) {
  EXPECT_LE(distance(actual, expected), tolerance) << actual.x << ' ' << actual.y << ' ' << actual.z;
}

// Puts one condition at a time before both operators, a tiny move first and then the collapse. The
// "free" case switches several rules on and passes them, so a rule does not block merely by being
// set.
TEST(BallOperators, WhatKeepsAVertexStopsBothTheCollapseAndTheMove) {
  struct Case {
    const char* name;
    tfe_op_opts_t opts;
    std::function<void(tfe_mesh_t&)> prepare = [](tfe_mesh_t&) {};
    bool allowed = false;
  };
  constexpr std::uint32_t kKeepAll =
      TFE_BALL_KEEP_SURFACE_VERTEX | TFE_BALL_KEEP_REQUIRED_VERTEX | TFE_BALL_KEEP_MODIFIED_VERTICES;
  // The bounds lie close to the mesh's own values. Three edges of a tetrahedron at the centre span
  // 1000 * 1000 * 1000 = 1e9, so a limit of 1e9 lets the ball through and 0.99e9 does not. A
  // collapse turns eight such tetrahedra into four of 2e9, still short of the floor of 3e9.
  const std::vector<Case> cases{
      {.name = "free", .opts = {.flags = kKeepAll, .max_ball_volume = 1e9, .skip_quality = 0.99}, .allowed = true},
      {"surface",
       {.flags = TFE_BALL_KEEP_SURFACE_VERTEX},
       [](tfe_mesh_t& m) { m.vertices.set_kind(kCentre, VertexKind::Surface); }},
      {"required",
       {.flags = TFE_BALL_KEEP_REQUIRED_VERTEX},
       [](tfe_mesh_t& m) { m.vertices.set(kCentre, VertexFlag::Required); }},
      {"modified",
       {.flags = TFE_BALL_KEEP_MODIFIED_VERTICES},
       [](tfe_mesh_t& m) { ASSERT_EQ(tfe_mesh_mark_vertex_modified(m, kCentre), kOk); }},
      {"locked", {}, [](tfe_mesh_t& m) { m.tetras.set(5, TetraFlag::Required); }},
      {"large enough", {.max_ball_volume = 0.99e9}},
      {"good enough", {.skip_quality = 0.5}},
      {"nothing better", {.quality_factor = 1.5}},
      {"too flat",
       {.min_volume = 3e9, .volume_factor = 0},
       [](tfe_mesh_t& m) { m.vertices.set_kind(kCentre, VertexKind::OuterArmor); }},
      {"long edge",
       {.flags = TFE_BALL_MAX_EDGE_LENGTH},
       [](tfe_mesh_t& m) {
         // The limit is stored together with its square. The move stretches the edge to corner 2
         // from 1000 to 1000.1 and a collapse adds a diagonal of 2000, so both lengthen what is
         // already over 900.
         m.params.max_edge_length = {900, square(900)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestMesh owner = make_octahedron();
    tfe_mesh_t& mesh = *owner;
    tfe_mesh_new_modified_sets(mesh);
    c.prepare(mesh);
    // Taken after prepare, so that the flags and kinds set there belong to the state that must be
    // kept.
    const Snapshot before = snapshot_of(mesh);

    EXPECT_EQ(move_to(mesh, kCentre, {0.1, 0, 0}, c.opts), c.allowed);
    EXPECT_EQ(mesh.point(kCentre).x, c.allowed ? 0.1 : 0);
    EXPECT_EQ(collapse(mesh, kCentre, c.opts) != 0, c.allowed);
    EXPECT_TRUE(is_valid(mesh, before));
  }
}

// With 4 cells a side there are 3 * 3 * 3 = 27 inner vertices, of which at least 20 must go.
// Surface vertices are offered too, and the flag has to refuse them.
TEST(VertexCollapse, EmptiesALatticeOfItsInnerVerticesWithoutBreakingIt) {
  for (const double jitter : {0.0, 0.18}) {
    for (const double quality_factor : {0.0, 0.3}) {
      const TestMesh owner = make_lattice({.cells = 4, .jitter = jitter});
      tfe_mesh_t& mesh = *owner;
      build_incidence_lists(mesh);
      const Snapshot before = snapshot_of(mesh);
      const tfe_op_opts_t opts{
          .flags = TFE_BALL_KEEP_SURFACE_VERTEX, .min_volume = 1e-3, .quality_factor = quality_factor};
      int collapsed = 0;
      for (const int v : LiveIds(mesh.vertices)) {
        // Measured anew before each attempt. The new tetrahedra must beat the factor times the old
        // worst of their ball, which is no lower than the worst of the mesh, and the others do not
        // change. So the whole mesh must stay above the factor times this value.
        const double worst = worst_quality(mesh);
        if (collapse(mesh, v, opts) == 0) continue;
        ++collapsed;
        EXPECT_EQ(mesh.vertices.tetra[v], 0);
        EXPECT_GT(worst_quality(mesh), quality_factor * worst);
        ASSERT_TRUE(is_valid(mesh, before));
      }
      EXPECT_GE(collapsed, 20);
      EXPECT_TRUE(holds_its_surface(mesh));
    }
  }
}

// Merging into a corner leaves four tetrahedra round the diagonal from it.
TEST(VertexCollapse, ChoosesTheBestTargetThatTheRulesAllow) {
  // The expected list holds the acceptable answers, with 0 for a refusal. Both ends of a diagonal
  // give the same four tetrahedra, so either may come back when the choice is free.
  struct Case {
    const char* name;
    tfe_op_opts_t opts;
    int target;
    std::vector<int> expected;
    std::function<void(tfe_mesh_t&)> prepare = [](tfe_mesh_t&) {};
  };
  const auto split_short_diagonal = [](tfe_mesh_t& m) {
    ASSERT_EQ(tfe_mesh_set_edge_link(m, add_edge(m, {5, 6}), kCentre), kOk);
  };
  const auto modify_edge = [](tfe_mesh_t& m) { ASSERT_EQ(tfe_mesh_mark_edge_modified(m, {3, kCentre}), kOk); };
  const auto size_everywhere = [](double size) {
    return [size](tfe_mesh_t& m) {
      ASSERT_EQ(tfe_mesh_alloc_vertex_sizes(m), kOk);
      for (const int v : LiveIds(m.vertices)) m.vertices.size[v] = size;
    };
  };
  // The diagonals measure 2000, 2000 and 1400, so the one between 5 and 6 gives the best quality.
  // Any of them joins two surface vertices through the inside, and its tetrahedra have two hull
  // faces apiece, so either over-constraint flag rules out every corner. In the size cases the
  // centre is 500 from corner 1 and the merge adds an edge of 2000: a size of 600 refuses this,
  // while a size of 1000 makes the centre crowded enough to go.
  const std::vector<Case> cases{
      {"best quality", {.quality_factor = 1}, 0, {5, 6}},
      {"given target", {}, 3, {3}},
      {"target off the link", {}, kCentre, {0}},
      {"quality floor", {.min_quality = 0.99}, 0, {0}},
      {"modified edge", {.flags = TFE_BALL_KEEP_MODIFIED_EDGES}, 3, {0}, modify_edge},
      {"split edge", {}, 5, {0}, split_short_diagonal},
      {"inner edge between surface vertices", {.flags = TFE_BALL_CHECK_OVERCONSTRAINED_EDGES}, 0, {0}},
      {"two boundary faces", {.flags = TFE_BALL_CHECK_OVERCONSTRAINED_TETRAHEDRA}, 0, {0}},
      {"two regions", {}, 0, {0}, [](tfe_mesh_t& m) { m.tetras.set(3, TetraFlag::Excluded); }},
      {"no longer edge than there was",
       {.flags = TFE_BALL_MAX_EDGE_LENGTH},
       0,
       {5, 6},
       [](tfe_mesh_t& m) {
         // The new edge of 1400 is over the limit but passes, because the old ball already had one
         // of 1500, from the centre at x = 500 to corner 2.
         m.params.max_edge_length = {1000, square(1000)};
       }},
      {"a new edge longer than the size and than the one it replaces",
       {.flags = TFE_BALL_KEEP_SIZES},
       3,
       {0},
       size_everywhere(600)},
      {"a centre closer to a neighbour than the size", {.flags = TFE_BALL_KEEP_SIZES}, 3, {3}, size_everywhere(1000)},
      {"no shorter edge than there was",
       {.flags = TFE_BALL_MIN_EDGE_LENGTH},
       5,
       {5},
       [](tfe_mesh_t& m) {
         // The new edge of 1400 is under the minimum but passes, because the old ball already had
         // one of 500, from the centre to corner 1.
         m.params.min_edge_length = {1500, square(1500)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestMesh owner = make_octahedron({500, 0, 0}, {1000, 1000, 700});
    tfe_mesh_t& mesh = *owner;
    tfe_mesh_new_modified_sets(mesh);
    c.prepare(mesh);
    const Snapshot before = snapshot_of(mesh);
    EXPECT_EQ(std::ranges::count(c.expected, collapse(mesh, kCentre, c.opts, c.target)), 1);
    EXPECT_TRUE(is_valid(mesh, before));
  }
}

// On the face k = 0, v is the middle, and w and far are the midpoints of opposite sides. Merging v
// into w removes the edge between them with its two triangles, and the edge from v to far becomes
// one from w to far. The tag and the description attached near v must follow to w.
TEST(VertexCollapse, RebuildsTheSurfaceOnTheTarget) {
  const Lattice lattice{.cells = 2};
  const int v = lattice.vertex(1, 1, 0);
  const int w = lattice.vertex(0, 1, 0);
  const int far = lattice.vertex(2, 1, 0);
  const TestMesh owner = make_lattice(lattice);
  tfe_mesh_t& mesh = *owner;
  const tfe_op_opts_t opts{.flags = TFE_BALL_ALONG_SURFACE, .min_volume = 1e-3};
  EXPECT_EQ(collapse(mesh, v, opts), 0) << "without its edge lists an open ball is incomplete";

  build_incidence_lists(mesh);
  const int ridge = tfe_mesh_find_edge(mesh, {v, far});
  mesh.edges.clear(ridge, EdgeFlag::Generated);
  ASSERT_EQ(tfe_mesh_set_edge_tag(mesh, ridge, 42), kOk);
  // This triangle holds v, so a description keyed by its vertices finds a face afterwards only if
  // the collapse rewrites the key.
  const int seed = tfe_mesh_edge_faces(mesh, ridge).item(0);
  int description = 0;
  ASSERT_EQ(tfe_mesh_build_subdomain_map(mesh), kOk);
  ASSERT_EQ(tfe_mesh_add_subdomain_description(mesh, mesh.triangles.vertices[seed], 5, description), kOk);
  const Snapshot before = snapshot_of(mesh);
  const int triangles = mesh.triangles.count;

  EXPECT_EQ(collapse(mesh, v, opts, lattice.vertex(1, 1, 1)), 0) << "not along the surface";
  ASSERT_EQ(collapse(mesh, v, opts, w), w);
  // The surface triangles change on purpose, but the face is flat, so only the volume is compared.
  EXPECT_TRUE(is_valid(mesh, before, Keep::Volume));
  EXPECT_TRUE(holds_its_surface(mesh));
  EXPECT_EQ(mesh.triangles.count - mesh.triangles.deleted, triangles - 2);
  for (const int f : LiveIds(mesh.triangles)) EXPECT_EQ(mesh.triangles.tag[f], 1);
  EXPECT_EQ(mesh.edges.tag[tfe_mesh_find_edge(mesh, {w, far})], 42);
  EXPECT_NE(tfe_mesh_find_face(mesh, mesh.descriptions.records[description].key), 0);
}

// Tips 4 and 5 stand on either side of the face 1, 2, 3. Merging 5 into 1 flattens its one
// tetrahedron: the two outer triangles that hold both 1 and 5 vanish, and 2, 3, 5 becomes 1, 2, 3.
// This formerly inner face now closes the tetrahedron that remains.
TEST(VertexCollapse, ATipThatLosesItsOnlyTetrahedronLeavesTheOthersLinked) {
  const TestMesh owner = make_mesh({{1000, 0, 0}, {-500, 900, 0}, {-500, -900, 0}, {0, 0, 400}, {0, 0, -400}},
                                   {{1, 2, 3, 4}, {1, 3, 2, 5}});
  tfe_mesh_t& mesh = *owner;
  build_incidence_lists(mesh);
  EXPECT_EQ(tfe_mesh_count_edge_faces(mesh, {1, 2, 3, 4}, true, true), 2);
  EXPECT_EQ(tfe_mesh_count_edge_faces(mesh, {1, 2, 4, 5}, true, false), 1);

  ASSERT_EQ(collapse(mesh, 5, {.flags = TFE_BALL_ALONG_SURFACE}, 1), 1);
  EXPECT_TRUE(is_valid(mesh));
  EXPECT_TRUE(holds_its_surface(mesh));
  EXPECT_EQ(tfe_mesh_count_tet_triangles(mesh, {1, 2, 3, 4}), 4);
}

// The outer tetrahedra fold back over a flat ball, as rounding can let them, and so already join the corners 1 and 2.
TEST(VertexCollapse, NeverRepeatsAnEdgeThatExistsOutsideTheBall) {
  // Merging into corner 1 creates the edge from 1 to 2. The third added tetrahedron already has
  // that edge, so the merge must then be refused; the run without it shows that the ball itself
  // permits the merge.
  for (const bool joined_outside : {false, true}) {
    const TestMesh owner = make_octahedron({}, {1000, 1000, 1});
    tfe_mesh_t& mesh = *owner;
    const int above = add_vertex(mesh, {0, 500, 500});
    add_tetra(mesh, {1, 3, 5, above});
    add_tetra(mesh, {3, 2, 5, above});
    if (joined_outside) add_tetra(mesh, {1, 5, 2, above});
    make_ready(mesh);
    EXPECT_EQ(collapse(mesh, kCentre, kAnyValid, 1), joined_outside ? 0 : 1);
  }
}

TEST(BallOperators, APyramidFollowsItsApexOnlyUnderAQualityTest) {
  // The pyramid stands on the face z = 0 of a cube, round which lie the other ten tetrahedra at the cube's centre.
  constexpr int kApex = 9;
  const TestMesh owner = make_mesh({{0, 0, 0},
                                    {1000, 0, 0},
                                    {1000, 1000, 0},
                                    {0, 1000, 0},
                                    {0, 0, 1000},
                                    {1000, 0, 1000},
                                    {1000, 1000, 1000},
                                    {0, 1000, 1000},
                                    {300, 400, 200}},
                                   {{1, 2, 3, 9},
                                    {1, 3, 4, 9},
                                    {5, 7, 6, 9},
                                    {5, 8, 7, 9},
                                    {1, 5, 2, 9},
                                    {2, 5, 6, 9},
                                    {1, 4, 5, 9},
                                    {4, 8, 5, 9},
                                    {2, 6, 7, 9},
                                    {2, 7, 3, 9},
                                    {4, 3, 7, 9},
                                    {4, 7, 8, 9}});
  tfe_mesh_t& mesh = *owner;
  int pyramid = 0;
  ASSERT_EQ(tfe_complex_store_create(mesh), kOk);
  ASSERT_EQ(tfe_complex_add(mesh, ComplexType::Pyramid, std::array{1, 2, 3, 4, kApex}, pyramid), kOk);
  ASSERT_EQ(tfe_complex_set_tetras(mesh, pyramid, std::array{1, 2}), kOk);
  const Snapshot before = snapshot_of(mesh);
  const double old_quality = tfe_complex_quality_cached(mesh, pyramid);

  tfe_ball_t ball = ball_of(mesh, kApex);
  bool moved = false;
  ASSERT_EQ(tfe_op_smooth_vertex(mesh, ball, kAnyValid, moved), kOk);
  EXPECT_FALSE(moved);
  ASSERT_EQ(tfe_op_smooth_vertex(mesh, ball, {.min_volume = 1e-3, .quality_factor = 1}, moved), kOk);
  EXPECT_TRUE(moved);
  EXPECT_GT(tfe_complex_quality(mesh, pyramid), old_quality);
  EXPECT_EQ(tfe_complex_quality_cached(mesh, pyramid), tfe_complex_quality(mesh, pyramid));

  const tfe_op_opts_t rated{.min_volume = 1e-3, .quality_factor = 0.01};
  // Corner 1 belongs to the base, so merging the apex into it would flatten the pyramid. Corner 5
  // stands above the base and can take over as apex, given a quality factor.
  EXPECT_EQ(collapse(mesh, kApex, kAnyValid), 0);
  EXPECT_EQ(collapse(mesh, kApex, rated, 1), 0);
  ASSERT_EQ(collapse(mesh, kApex, rated, 5), 5);
  EXPECT_TRUE(std::ranges::equal(tfe_complex_vertices(mesh, pyramid), std::array{1, 2, 3, 4, 5}));
  EXPECT_EQ(tfe_complex_quality_cached(mesh, pyramid), tfe_complex_quality(mesh, pyramid));
  EXPECT_TRUE(is_valid(mesh, before));
}

// The target lies at x = 4000 and the ball ends at x = 1000, so every step below a quarter is admissible.
TEST(VertexMove, BisectsTowardTheLongestAdmissibleStep) {
  struct Case {
    StepSearch search;
    double x;
  };
  // The longest step is tried first, then the shortest, then the middle between the best step that
  // worked and the least that failed. Retries count the attempts after the first, but 0 gives no
  // move even where a step of 0.2, or x = 800, would fit. A shortest step of 0.3 is already past
  // the quarter, and one of 0 gives no move either.
  for (const Case& c : std::vector<Case>{{{.retries = 0, .shortest = 0.1, .longest = 0.2}, 0},
                                         {{.retries = 5, .shortest = 0.1, .longest = 0.2}, 800},
                                         {{.retries = 5, .shortest = 0.3}, 0},
                                         {{.retries = 5, .shortest = 0}, 0},
                                         {{.retries = 1, .shortest = 0.125}, 500},
                                         {{.retries = 4, .shortest = 0.125}, 937.5},     // 1, 1/8, 9/16, 11/32, 15/64
                                         {{.retries = 5, .shortest = 0.125}, 937.5}}) {  // and 37/128 fails
    SCOPED_TRACE(c.search.retries);
    const TestMesh owner = make_octahedron();
    const Snapshot before = snapshot_of(*owner);
    EXPECT_EQ(move_to(*owner, kCentre, {4000, 0, 0}, kAnyValid, c.search), c.x != 0);
    expect_near(owner->point(kCentre), {c.x, 0, 0});
    EXPECT_TRUE(is_valid(*owner, before));
  }
}

// A Delaunay insertion after the move must see the spheres of the tetrahedra as they now are.
TEST(VertexMove, ForgetsTheCircumspheresOfItsBall) {
  const TestMesh owner = make_octahedron();
  tfe_mesh_t& mesh = *owner;
  ASSERT_EQ(tfe_mesh_alloc_tetra_spheres(mesh), kOk);
  ASSERT_TRUE(move_to(mesh, kCentre, {500, 100, 0}, kAnyValid));
  for (const int t : LiveIds(mesh.tetras)) {
    const Sphere cached = mesh.tetras.sphere[t];
    // A forgotten sphere is acceptable. One that is still cached must equal a fresh computation
    // exactly, since the same coordinates give the same result.
    if (cached.squared_radius == kUnsetRadius) continue;
    const Sphere now = tfe_geom_tet_circumsphere(mesh, mesh.tetras.vertices[t]);
    EXPECT_EQ(cached.squared_radius, now.squared_radius) << t;
    EXPECT_EQ(cached.centre, now.centre) << t;
  }
}

TEST(VertexMove, NamesWhatBlocksItAndStaysPutWhenMemoryRunsOut) {
  const TestMesh owner = make_octahedron();
  tfe_mesh_t& mesh = *owner;
  tfe_ball_t ball = ball_of(mesh, kCentre, BALL_COLLECT_BLOCKING);
  // The coordinates add up to 1200, past the plane x + y + z = 1000 through corners 1, 3 and 5.
  // The other seven tetrahedra stay valid, so tetrahedron 1 alone blocks.
  const Vec3 beyond_first_face{400, 400, 400};
  bool moved = false;
  for (int n = 1;; ++n) {
    // Buffers kept from the last round would need no allocation, and the loop would end before it
    // had met all the points of failure.
    ball.volumes.release();
    ball.qualities.release();
    const FailingAllocation failing(n);
    const int status = tfe_op_move_vertex_to(mesh, ball, beyond_first_face, kAnyValid, moved);
    ASSERT_EQ(status, failing.happened() ? kNoMemory : kOk);
    EXPECT_FALSE(moved);
    EXPECT_EQ(mesh.point(kCentre), Vec3{});
    if (status == kOk) break;
  }
  EXPECT_TRUE(std::ranges::equal(ball.blocking, std::array{1}));
  EXPECT_FALSE(move_to(mesh, kCentre, {}, kAnyValid)) << "it is there already";
  EXPECT_FALSE(move_to(mesh, kCentre, {std::nan(""), 0, 0}, kAnyValid));
}

TEST(VertexMove, RandomMovesKeepTheMeshValidAndSmoothingMendsIt) {
  const TestMesh owner = make_lattice({.cells = 3});
  tfe_mesh_t& mesh = *owner;
  ASSERT_EQ(tfe_mesh_alloc_tetra_mark2(mesh), kOk);
  const Snapshot before = snapshot_of(mesh);
  const double lattice_quality = worst_quality(mesh);
  const tfe_op_opts_t rough{.min_volume = 1e7};

  for (const int v : LiveIds(mesh.vertices)) {
    tfe_ball_t ball = ball_of(mesh, v);
    // The vertex's own id serves as the mark, so the check of mark2 below can tell this move from
    // earlier ones.
    ball.tetra_mark = v;
    bool moved = false;
    ASSERT_EQ(tfe_op_move_vertex_to_ball_vertex(mesh, ball, rough, moved), kOk);
    EXPECT_FALSE(moved);
    ASSERT_EQ(tfe_op_move_vertex_to_random_corner(mesh, ball, 1e-3, 0.5, rough, moved), kOk);
    ASSERT_EQ(tfe_op_move_vertex_to_neighbours(mesh, ball, 1e-3, 0.9, 0, rough, moved), kOk);
    EXPECT_EQ(moved, !mesh.vertices.is_surface(v));
    EXPECT_EQ(mesh.tetras.mark2[mesh.vertices.tetra[v]] == v, moved);
    ASSERT_TRUE(is_valid(mesh, before));
  }
  EXPECT_LT(worst_quality(mesh), 0.2 * lattice_quality);

  for (int sweep = 0; sweep < 10; ++sweep) {
    for (const int v : LiveIds(mesh.vertices)) {
      const double worst = worst_quality(mesh);
      tfe_ball_t ball = ball_of(mesh, v);
      bool moved = false;
      ASSERT_EQ(tfe_op_smooth_vertex(mesh, ball, {.min_volume = 1e-3, .quality_factor = 1}, moved), kOk);
      // A factor of 1 forbids the worst quality of a ball to fall, so that of the mesh cannot fall
      // either.
      ASSERT_GE(worst_quality(mesh), worst);
    }
    ASSERT_TRUE(is_valid(mesh, before));
  }
  EXPECT_GT(worst_quality(mesh), 0.9 * lattice_quality);
}

TEST(VertexSmoothing, IdealPositions) {
  // The foot is the incentre of the triangle, (2 - sqrt(2)) / 2 = 0.29289 from both legs. The
  // height is that of a regular tetrahedron on the mean edge, sqrt(2 / 3) * (2 + sqrt(2)) / 3 =
  // 0.92923.
  expect_near(*tfe_geom_ideal_apex({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {0.29289321881, 0.29289321881, 0.92923123339});
  EXPECT_FALSE(tfe_geom_ideal_apex({0, 0, 0}, {1, 0, 0}, {2, 0, 0}));

  const TestMesh owner = make_octahedron({300, -200, 100});
  tfe_mesh_t& mesh = *owner;
  // The corner completes the square from its two neighbours and the one opposite: 3 + 4 - 2 gives
  // x = 0 + 0 + 1000, wherever the centre is now.
  expect_near(*tfe_geom_quad_ideal_corner(mesh, kCentre, {3, kCentre, 4, 2}), {1000, 0, 0});
  EXPECT_FALSE(tfe_geom_quad_ideal_corner(mesh, kCentre, {1, 3, 2, 4}));

  tfe_ball_t ball = ball_of(mesh, kCentre);
  for (const bool expected : {true, false}) {
    bool moved = false;
    ASSERT_EQ(tfe_op_smooth_vertex(mesh, ball, kAnyValid, moved), kOk);
    EXPECT_EQ(moved, expected);
    expect_near(mesh.point(kCentre), {});
  }
}

}  // namespace
}  // namespace tfe::test
