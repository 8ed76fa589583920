/*
 * Inserts points into small meshes and checks the resulting mesh, the reported status and the
 * lists left in the workspace. A trial sets the options and the workspace, adds a loose vertex and
 * asks for a commit, which replaces a cavity of tetrahedra by a star around that vertex or
 * refuses. A refusal is an ordinary outcome with an OK return code, and the mesh must stay valid
 * after it. The workspace carries the vertex, start tetrahedron and colour in, and the cavity
 * size, status, new tetrahedra and losses out, so results have to be read before the next
 * insertion.
 */
#include "operators/vertex_insertion.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/growth.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/tetra_measures.h"
#include "kernel/quality/tetra_quality.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

constexpr tfe_op_opts_t kFree{
    .flags = TFE_INS_GATHER_TOUCHING, .min_volume = 1e-3, .max_removals = kUnlimited, .max_additions = kUnlimited};

// Adds to the flags already in opts, so the gathering flag of kFree stays on. Tests that must do
// without it build their options from scratch.
tfe_op_opts_t with_flags(std::uint32_t flags, tfe_op_opts_t opts = kFree) {
  opts.flags |= flags;
  return opts;
}

// Adds a new vertex on each call, also when the point is then refused; such a vertex keeps its
// slot but belongs to no tetrahedron. The return value tells a commit from a refusal, while an
// error code fails the test here. The outcome's details stay in ws.
bool insert(tfe_mesh_t& mesh, tfe_insert_ws_t& ws, const Vec3& point, const tfe_op_opts_t& opts,
            std::span<const int> forced = {}) {
  ws.vertex = add_vertex(mesh, point);
  bool ok = false;
  EXPECT_EQ(tfe_insert_point_commit_forced(mesh, ws, forced, opts, ok), kOk);
  return ok;
}

Vec3 random_point(std::mt19937& random, double side) {
  std::uniform_real_distribution<double> along(0, side);
  // Braces fix the order of the three draws as x, y, z; as function arguments they could be drawn
  // in another order and the seed would give other points.
  return {along(random), along(random), along(random)};
}

// The first live tetrahedron that holds all these vertices, or 0.
int tetra_with(const tfe_mesh_t& mesh, const std::vector<int>& vertices) {
  for (const int t : LiveIds(mesh.tetras)) {
    if (std::ranges::all_of(vertices, [&](int v) { return holds(mesh.tetras.vertices[t], v); })) return t;
  }
  return 0;
}

Vec3 centroid_of(const tfe_mesh_t& mesh, int t) {
  Vec3 sum;
  for (const int v : mesh.tetras.vertices[t]) sum += mesh.point(v);
  return sum / 4;
}

double worst_quality(tfe_mesh_t& mesh) {
  // Starts at 1, so the result is at most 1, which is also the answer for a mesh without live
  // tetrahedra.
  double worst = 1;
  for (const int t : LiveIds(mesh.tetras)) worst = std::min(worst, tfe_quality_tet_cached(mesh, t));
  return worst;
}

// Whether no circumsphere holds a vertex, once the mesh is scaled along the axes.
bool is_delaunay(const tfe_mesh_t& mesh, const Vec3& scale = {1, 1, 1}) {
  const auto at = [&](int v) {
    return Vec3{mesh.point(v).x * scale.x, mesh.point(v).y * scale.y, mesh.point(v).z * scale.z};
  };
  for (const int t : LiveIds(mesh.tetras)) {
    const auto [a, b, c, d] = mesh.tetras.vertices[t];
    const Sphere sphere = tfe_geom_tet_circumsphere(at(a), at(b), at(c), at(d));
    for (const int v : LiveIds(mesh.vertices)) {
      // The tetrahedron's own corners are tested as well and lie on the sphere, so rounding can
      // put them slightly inside. The relative margin absorbs that: for a cube of side 1000 the
      // squared radius is 750000, and a vertex counts as inside below 749999.25.
      if (squared_distance(at(v), sphere.centre) < (1 - 1e-6) * sphere.squared_radius) return false;
    }
  }
  return true;
}

// Two flat tetrahedra on the triangle (1, 2, 3), with a point in the first that lies in the sphere of the second.
constexpr Vec3 kInFirstOfTwo{0, 0, 100};
TestMesh make_two_tetras() {
  // The shared triangle is listed in opposite orders because the apexes lie on opposite sides,
  // which gives both volumes the same sign. The sphere of the second has its centre at (-20, 0,
  // 1100) and a radius of about 1500, so it reaches far above the triangle and holds the point at
  // height 100.
  return make_mesh({{1000, 0, 0}, {-500, 900, 0}, {-500, -900, 0}, {0, 0, 400}, {0, 0, -400}},
                   {{1, 2, 3, 4}, {1, 3, 2, 5}});
}

TEST(VertexInsertion, RandomPointsGiveTheDelaunayMesh) {
  const TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  ASSERT_EQ(tfe_mesh_alloc_tetra_spheres(mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_edge_tetra_lists(mesh), kOk);
  const Snapshot before = snapshot_of(mesh);
  // Starting 100 below the highest stamp makes the 120 insertions cross the end of the range,
  // where marks left from earlier rounds could pass for current ones.
  mesh.tetras.stamp.counter = mesh.vertices.stamp.counter = kHighestStamp - 100;  // both run out on the way

  std::mt19937 random(1);
  tfe_insert_ws_t ws;
  for (int i = 0; i < 120; ++i) {
    // Since no old vertex may be swallowed, the final mesh has to hold the whole set of points.
    ASSERT_TRUE(insert(mesh, ws, random_point(random, 1000), with_flags(TFE_INS_KEEP_VERTICES)));
    ASSERT_TRUE(is_valid(mesh, before));
  }
  EXPECT_TRUE(is_delaunay(mesh));
}

TEST(VertexInsertion, MetricModeGivesTheDelaunayMeshOfTheMetric) {
  const TestMesh owner = make_lattice({.cells = 1, .metric = MetricKind::Anisotropic});
  tfe_mesh_t& mesh = *owner;
  const Snapshot before = snapshot_of(mesh);
  std::mt19937 random(2);
  tfe_insert_ws_t ws;
  ws.metric_mode = true;
  for (int i = 0; i < 60; ++i) {
    // Done by hand instead of through insert(), because the tensor has to be in place between
    // adding the vertex and committing it. The new vertex is the last one, hence the index
    // vertices.count.
    ws.vertex = add_vertex(mesh, random_point(random, 1000));
    mesh.vertices.tensor.fill(mesh.vertices.count, {25, 0, 4, 0, 0, 1});
    bool ok = false;
    ASSERT_EQ(tfe_insert_point_commit(mesh, ws, kFree, ok), kOk);
    ASSERT_TRUE(ok);
  }
  EXPECT_TRUE(is_valid(mesh, before));
  // The tensor's diagonal of 25, 4 and 1 holds squared scales. Lengths in this metric equal plain
  // lengths once the axes are stretched by 5, 2 and 1, so the ordinary sphere test applies to the
  // stretched mesh.
  EXPECT_TRUE(is_delaunay(mesh, {5, 2, 1}));
  // The unstretched mesh must fail the same test; otherwise the metric would have had no influence
  // on the cavities.
  EXPECT_FALSE(is_delaunay(mesh));
}

TEST(VertexInsertion, TakesEveryPointOfAnExactLatticeAndRefusesWhatCannotBeInserted) {
  const TestMesh owner = make_lattice({.cells = 1, .spacing = 6144});
  tfe_mesh_t& mesh = *owner;
  const Snapshot before = snapshot_of(mesh);
  std::vector<Vec3> points;
  // Reads i as three digits in base 5: 77 gives 2, 0 and 3, hence 1024 * (3, 1, 4). The
  // coordinates run from 1024 to 5120, strictly inside the cube of side 6144, and are whole
  // numbers that a double holds exactly. Many points therefore share planes and spheres without
  // any rounding to break the ties.
  for (int i = 0; i < 125; ++i) points.push_back(1024 * Vec3{1.0 + i % 5, 1.0 + i / 5 % 5, 1.0 + i / 25});
  std::ranges::shuffle(points, std::mt19937(3));

  const tfe_op_opts_t opts = with_flags(TFE_INS_KEEP_VERTICES);
  tfe_insert_ws_t ws;
  for (const Vec3& point : points) {
    ASSERT_TRUE(insert(mesh, ws, point, opts));
    ASSERT_TRUE(is_valid(mesh, before));
  }
  // Two positions that are already taken, one on the cube's outer face x = 0 and one outside. The
  // twins are refused because the options keep the old vertices.
  for (const Vec3& point : {points[0], points[77], Vec3{0, 100, 300}, Vec3{-5000, 100, 100}}) {
    EXPECT_FALSE(insert(mesh, ws, point, opts));
    EXPECT_EQ(mesh.vertices.tetra[ws.vertex], 0);
    EXPECT_TRUE(is_valid(mesh, before));
  }
}

// The lattice is far from Delaunay, and with its protected entities it keeps the repair busy.
TEST(VertexInsertion, ProtectedEntitiesSurviveAndUnprotectedLossesAreListed) {
  constexpr std::uint32_t kKeepSurface =
      TFE_INS_KEEP_SURFACE_VERTICES | TFE_INS_KEEP_MESH_EDGES | TFE_INS_KEEP_MESH_TRIANGLES;
  constexpr std::uint32_t kKeepModified =
      TFE_INS_KEEP_MODIFIED_VERTICES | TFE_INS_KEEP_MODIFIED_EDGES | TFE_INS_KEEP_MODIFIED_FACES;
  // The same mesh serves three runs: protection by surface, protection by modification, and none.
  // The last one shows that the points do destroy entities when nothing holds them.
  for (const std::uint32_t flags : {kKeepSurface, kKeepModified, 0U}) {
    SCOPED_TRACE(flags);
    const TestMesh owner = make_lattice({.cells = 3, .jitter = 0.18});
    tfe_mesh_t& mesh = *owner;
    tfe_mesh_new_modified_sets(mesh);
    // The step of 3 alternates odd and even ids: tetrahedron 1 offers an edge of its face 1,
    // tetrahedron 4 its face 0 as a triangle. An even id whose face is already a triangle falls
    // through to the edge. The lookups keep an entity that several tetrahedra share from being
    // added twice.
    for (int t = 1; t <= mesh.tetras.count; t += 3) {
      const Triangle face = outward_face(mesh.tetras.vertices[t], t % 4);
      const Edge edge{face[0], face[1]};
      if (t % 2 == 0 && tfe_mesh_find_face(mesh, face) == 0) {
        add_triangle(mesh, face);
        ASSERT_EQ(tfe_mesh_mark_face_modified(mesh, face), kOk);
      } else if (tfe_mesh_find_edge(mesh, edge) == 0) {
        // Protection of surface vertices goes by kind, so the ends of the edge must be made
        // surface vertices for the first run.
        for (const int v : edge) mesh.vertices.set_kind(v, VertexKind::Surface);
        add_edge(mesh, edge);
        ASSERT_EQ(tfe_mesh_mark_edge_modified(mesh, edge), kOk);
      }
    }
    const Snapshot before = snapshot_of(mesh);

    std::mt19937 random(4);
    tfe_insert_ws_t ws;
    ws.collect = true;
    std::set<int> lost_edges;
    std::set<int> lost_triangles;
    int inserted = 0;
    for (int i = 0; i < 80; ++i) {
      if (insert(mesh, ws, random_point(random, 3000), with_flags(flags))) {
        ++inserted;
        // The workspace reports losses per insertion, so they are gathered here, over the whole
        // run, for the comparison at the end.
        lost_edges.insert(ws.removed_edges.begin(), ws.removed_edges.end());
        lost_triangles.insert(ws.removed_triangles.begin(), ws.removed_triangles.end());
      }
      ASSERT_TRUE(is_valid(mesh, before));
    }

    EXPECT_GT(inserted, 70);
    // Checks both directions: nothing may be lost under protection, and something must be lost
    // without it.
    EXPECT_EQ(lost_edges.empty(), flags != 0);
    EXPECT_EQ(lost_triangles.empty(), flags != 0);
    for (const int e : LiveIds(mesh.edges)) {
      const auto [a, b] = mesh.edges.vertices[e];
      // A lost edge stays in the edge list but no tetrahedron has both its ends. The equality
      // catches a loss that wasn't reported as well as a report of an edge that is still there.
      EXPECT_EQ(tetra_with(mesh, {a, b}) == 0, lost_edges.contains(e));
    }
    for (const int f : LiveIds(mesh.triangles)) {
      const auto [a, b, c] = mesh.triangles.vertices[f];
      EXPECT_EQ(tetra_with(mesh, {a, b, c}) == 0, lost_triangles.contains(f));
    }
  }
}

TEST(VertexInsertion, GrowthStopsAtAnObstacleAndAForcedTetrahedronReportsIt) {
  struct Case {
    CavityStatus forced_status;
    std::function<void(tfe_mesh_t&, tfe_insert_ws_t&)> bar_second_tetra;
  };
  // Each entry puts one obstacle between the two tetrahedra, or none in the first. Several
  // obstacles are set on tetrahedron 1 instead of 2, since it is the difference between the two
  // that stops the cavity.
  const std::vector<Case> cases{
      {CavityStatus::None, [](auto&, auto&) {}},
      {CavityStatus::ForcedLocked, [](tfe_mesh_t& mesh, auto&) { mesh.tetras.set(2, TetraFlag::Required); }},
      {CavityStatus::ForcedExcluded, [](tfe_mesh_t& mesh, auto&) { mesh.tetras.set(1, TetraFlag::Excluded); }},
      {CavityStatus::ForcedEnclosesFace,
       [](tfe_mesh_t& mesh, auto&) {
         // This is the triangle the two share. A cavity holding both would enclose it, which the
         // option to keep mesh triangles forbids.
         add_triangle(mesh, {1, 2, 3});
       }},
      {CavityStatus::ForcedDomain,
       [](tfe_mesh_t& mesh, auto&) {
         ASSERT_EQ(create_array(mesh.tetras, mesh.tetras.domain, 1), kOk);
         mesh.tetras.domain[1] = 2;
       }},
      {CavityStatus::ForcedColour,
       [](tfe_mesh_t& mesh, tfe_insert_ws_t& ws) {
         ASSERT_EQ(tfe_mesh_alloc_tetra_mark(mesh), kOk);
         // The workspace asks for the colour that tetrahedron 1 now carries, so the seed qualifies
         // and the forced neighbour doesn't.
         ws.colour = mesh.tetras.mark[1] = 7;
       }},
      {CavityStatus::ForcedInComplex,
       [](tfe_mesh_t& mesh, auto&) {
         int complex = 0;
         ASSERT_EQ(tfe_complex_store_create(mesh), kOk);
         ASSERT_EQ(tfe_complex_add(mesh, ComplexType::Tetrahedron, Tetra{1, 3, 2, 5}, complex), kOk);
         // Ties tetrahedron 2 to a complex with the same four vertices, so it can't be dissolved
         // on its own.
         ASSERT_EQ(tfe_complex_set_tetras(mesh, complex, std::array{2}), kOk);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.forced_status));
    const TestMesh owner = make_two_tetras();
    tfe_mesh_t& mesh = *owner;
    tfe_insert_ws_t ws;
    c.bar_second_tetra(mesh, ws);
    const Snapshot before = snapshot_of(mesh);
    const tfe_op_opts_t opts = with_flags(TFE_INS_KEEP_MESH_TRIANGLES);
    // Read before the commit, because the new tetrahedra take over the slot of tetrahedron 1.
    const bool excluded = mesh.tetras.is_excluded(1);
    const int domain = mesh.tetras.domain_of(1);

    bool ok = false;
    ws.vertex = add_vertex(mesh, kInFirstOfTwo);
    // Only searches for the cavity. Forcing tetrahedron 2 turns the obstacle into a refusal with
    // its own status.
    ASSERT_EQ(tfe_insert_find_cavity_forced(mesh, ws, std::array{2}, opts, ok), kOk);
    EXPECT_EQ(ws.status, c.forced_status);
    EXPECT_EQ(ok, c.forced_status == CavityStatus::None);

    // Without forcing, the same obstacle is no failure: growth stops before it and the point goes
    // into tetrahedron 1 alone.
    ASSERT_TRUE(insert(mesh, ws, kInFirstOfTwo, opts));
    EXPECT_EQ(ws.cavity_size, ok ? 2 : 1);
    EXPECT_TRUE(is_valid(mesh, before));
    for (const int t : ws.new_tets) {
      EXPECT_EQ(mesh.tetras.is_excluded(t), excluded);
      EXPECT_EQ(mesh.tetras.domain_of(t), domain);
      EXPECT_EQ(mesh.tetras.mark.value_or(t, 0), ws.colour);
    }
  }
}

TEST(VertexInsertion, OptionsBoundTheCavityAndItsRepair) {
  struct Case {
    const char* name;
    Vec3 point;
    tfe_op_opts_t opts;
    int cavity_size;  // 0 for a refusal
    CavityStatus status = CavityStatus::None;
  };
  // Lies in the shared triangle, so a star over one tetrahedron would contain a flat one. Under a
  // volume floor of 1 the cavity must take in the other tetrahedron, by growth or by repair.
  constexpr Vec3 kOnFace{0, 0, 0};
  constexpr std::uint32_t kNoGrowth = TFE_INS_NO_GROWTH;
  // The length cases use the bound of 350 set below: (0, 0, 100) is 300 away from the apex at 400
  // and is refused, while the origin is 400 away from both apexes and passes. Some refusals leave
  // the status at None, so the status alone doesn't tell whether the point went in.
  const std::vector<Case> cases{
      {"outside", {0, 0, 5000}, {}, 0, CavityStatus::PointOutside},
      {"no growth", kInFirstOfTwo, {.flags = kNoGrowth}, 1},
      {"largest size", kInFirstOfTwo, {.max_cavity = 1}, 1},
      {"least size", kInFirstOfTwo, {.min_cavity = 3}, 0},
      {"repair adds", kOnFace, {.flags = kNoGrowth, .min_volume = 1, .max_additions = 1}, 2},
      {"no additions", kOnFace, {.flags = kNoGrowth, .min_volume = 1}, 0, CavityStatus::NotStarShaped},
      {"relative floor", kInFirstOfTwo, {.volume_factor = 1e4}, 0, CavityStatus::NotStarShaped},
      {"face tests",
       kOnFace,
       {.flags = kNoGrowth, .min_volume = 1, .max_face_tests = 1},
       0,
       CavityStatus::TooManyFaceTests},
      {"no loss of quality", kInFirstOfTwo, {.min_quality = 1e-6}, 0},
      {"some loss of quality", kInFirstOfTwo, {.quality_factor = 0.1}, 2},
      {"short edge", kInFirstOfTwo, {.flags = TFE_INS_MIN_EDGE_LENGTH}, 0},
      {"no short edge", kOnFace, {.flags = TFE_INS_MIN_EDGE_LENGTH}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestMesh owner = make_two_tetras();
    owner->params.min_edge_length = {350, square(350)};
    const Snapshot before = snapshot_of(*owner);
    tfe_insert_ws_t ws;
    ws.start_tet = 1;
    ws.reference = 1e6;
    ws.record_failures = true;
    // A refusal counts as 0 whatever size the workspace holds, since a cavity may have been found
    // before the point was turned down.
    EXPECT_EQ(insert(*owner, ws, c.point, c.opts) ? ws.cavity_size : 0, c.cavity_size);
    EXPECT_EQ(ws.status, c.status);
    EXPECT_EQ(ws.failed_faces.count(), c.status == CavityStatus::NotStarShaped ? 1 : 0);
    EXPECT_TRUE(is_valid(*owner, before));
  }
}

// A measure of shape and dihedral angles reads a tetrahedron far flatter than its size as 0, whatever its volume, and a
// floor relative to such a tetrahedron in the cavity is 0 too: the star of flat tetrahedra that would replace it must
// not meet that floor.
TEST(VertexInsertion, AFlatStarDoesNotMeetTheFloorOfTheFlatTetrahedronItReplaces) {
  constexpr double kHeight = 1e-7;
  const TestMesh owner = make_mesh({{1000, 0, 0}, {-500, 900, 0}, {-500, -900, 0}, {0, 0, kHeight}, {0, 0, -400}},
                                   {{1, 2, 3, 4}, {1, 3, 2, 5}});
  tfe_mesh_t& mesh = *owner;
  mesh.quality.tetra = tfe_quality_tetra_aniso_bl;
  // These two checks secure the premise: the volume is 1350000 * 1e-7 / 3 = 0.045, above zero, yet
  // the quality reads exactly 0.
  ASSERT_GT(tfe_mesh_volume(mesh, mesh.tetras.vertices[1]), 0);
  ASSERT_EQ(tfe_mesh_quality(mesh, mesh.tetras.vertices[1], tfe_mesh_volume(mesh, mesh.tetras.vertices[1])), 0);
  const Snapshot before = snapshot_of(mesh);
  // Zero times either factor is still zero, so a larger factor can't lift the floor.
  for (const double factor : {1.0, 1.01}) {
    SCOPED_TRACE(factor);
    tfe_insert_ws_t ws;
    ws.start_tet = 1;
    EXPECT_FALSE(insert(mesh, ws, {0, 0, kHeight / 2}, {.flags = TFE_INS_NO_GROWTH, .quality_factor = factor}));
    EXPECT_TRUE(is_valid(mesh, before));
  }
}

TEST(VertexInsertion, AnEdgeMayBreakTheLengthBoundIfAWorseOneVanishes) {
  const TestMesh owner = make_lattice({.cells = 1});
  owner->params.max_edge_length = {400, square(400)};
  const tfe_op_opts_t opts = with_flags(TFE_INS_MAX_EDGE_LENGTH);
  tfe_insert_ws_t ws;
  // A star over one tetrahedron keeps its six edges, so nothing makes up for the new edges above
  // 400. The middle of the cube, tried next, lies on the diagonal that the six tetrahedra share.
  EXPECT_FALSE(insert(*owner, ws, centroid_of(*owner, 1), with_flags(TFE_INS_NO_GROWTH, opts))) << "no edge vanishes";
  EXPECT_TRUE(insert(*owner, ws, {500, 500, 500}, opts)) << "edges of 866 replace the diagonal of 1732";
}

TEST(VertexInsertion, BadNeighboursAreAbsorbedAndTheStarQueriesDescribeTheBoundary) {
  // The sphere of the second tetrahedron stays below the point.
  const auto make = [] {
    return make_mesh({{1000, 0, 0}, {-500, 900, 0}, {-500, -900, 0}, {0, 0, 2000}, {0, 0, -9000}},
                     {{1, 2, 3, 4}, {1, 3, 2, 5}});
  };
  for (const bool absorbed : {false, true}) {
    const TestMesh owner = make();
    tfe_mesh_t& mesh = *owner;
    tfe_op_opts_t opts = with_flags(TFE_INS_ABSORB_BAD);
    // The bound is inclusive: a neighbour whose quality equals it is absorbed, and with the bound
    // at 99 percent of that quality the same neighbour is left alone.
    opts.absorb_quality = tfe_quality_tet_cached(mesh, 2) * (absorbed ? 1 : 0.99);
    tfe_insert_ws_t ws;
    ASSERT_TRUE(insert(mesh, ws, {0, 0, 800}, opts));

    EXPECT_EQ(tfe_insert_tet_in_star(mesh, ws, 2), absorbed);
    EXPECT_EQ(tfe_insert_vertex_in_star(mesh, ws, 5), absorbed);
    EXPECT_EQ(tfe_insert_edge_in_star(mesh, ws, 5, 1), absorbed);
    EXPECT_FALSE(tfe_insert_edge_in_star(mesh, ws, 4, 5));
    // The shared triangle bounds the star while the cavity holds one tetrahedron and disappears
    // inside once it holds both. The apexes 4 and 5 are never joined, in either case.
    EXPECT_EQ(tfe_insert_face_in_star(mesh, ws, 2, 1, 3), !absorbed);
    // One new tetrahedron arises per outer face of the cavity: six for both, four for the first
    // alone. Freed slots are reused, so 1 comes first and 2 appears only when the second
    // tetrahedron was absorbed; the others are appended.
    const std::vector<int> expected = absorbed ? std::vector{1, 3, 4, 2, 5, 6} : std::vector{1, 3, 4, 5};
    EXPECT_TRUE(std::ranges::equal(ws.new_tets, expected));
  }
}

TEST(VertexInsertion, ANearTwinIsSwallowedUnlessItIsKept) {
  struct Case {
    std::uint32_t flags;
    VertexKind kind;
    bool required;
    bool swallowed;
  };
  const Lattice lattice;
  const int centre = lattice.vertex(1, 1, 1);
  for (const Case& c : std::vector<Case>{{0, VertexKind::Surface, false, true},
                                         {TFE_INS_KEEP_VERTICES, VertexKind::Volume, false, false},
                                         {TFE_INS_KEEP_SURFACE_VERTICES, VertexKind::Volume, false, true},
                                         {TFE_INS_KEEP_SURFACE_VERTICES, VertexKind::Surface, false, false},
                                         {TFE_INS_KEEP_SURFACE_VERTICES, VertexKind::Volume, true, false},
                                         {TFE_INS_KEEP_MODIFIED_VERTICES, VertexKind::Volume, false, false}}) {
    SCOPED_TRACE(c.flags);
    const TestMesh owner = make_lattice(lattice);
    tfe_mesh_t& mesh = *owner;
    mesh.vertices.set_kind(centre, c.kind);
    mesh.vertices.set(centre, VertexFlag::Required, c.required);
    tfe_mesh_new_modified_sets(mesh);
    // Marked in each case, so the flags alone decide whether the mark protects the vertex.
    ASSERT_EQ(tfe_mesh_mark_vertex_modified(mesh, centre), kOk);
    const Snapshot before = snapshot_of(mesh);

    tfe_insert_ws_t ws;
    ws.collect = true;
    // The new point coincides with the centre vertex. It can go in only by taking that vertex's
    // place, so success and swallowing have to agree.
    EXPECT_EQ(insert(mesh, ws, mesh.point(centre), with_flags(c.flags)), c.swallowed);
    EXPECT_EQ(mesh.vertices.tetra[centre] == 0, c.swallowed);
    // Only a surface vertex is listed; a swallowed volume vertex goes unreported.
    EXPECT_EQ(ws.swallowed_vertices.contains(centre), c.swallowed && c.kind == VertexKind::Surface);
    EXPECT_TRUE(is_valid(mesh, before));
  }
}

TEST(VertexInsertion, ACavityMustBeOnePieceBoundedByASphere) {
  struct Case {
    const char* name;
    bool (*forces_cell)(int i, int j, int k);
    bool accepted = false;
    CavityStatus status = CavityStatus::None;
  };
  // Each shape contains the cell (0, 0, 0), where the point lies. The ring leaves a tunnel along
  // k, the hollow shape has a second boundary inside, and the last one omits the cells with i = j
  // in the top layer, so its boundary touches itself along vertical edges.
  const std::vector<Case> cases{
      {"slab", [](int, int, int k) { return k == 0; }, true},
      {"two slabs", [](int, int, int k) { return k != 1; }, false, CavityStatus::Disconnected},
      {"ring", [](int i, int j, int) { return i != 1 || j != 1; }},
      {"hollow", [](int i, int j, int k) { return i != 1 || j != 1 || k != 1; }},
      {"pinched at an edge", [](int i, int j, int k) { return k != 2 || i != j; }},
  };
  // With no lower bound on volume, inverted tetrahedra pass, and the shape of the cavity alone
  // decides.
  const tfe_op_opts_t anything_visible{.flags = TFE_INS_NO_GROWTH, .min_volume = -kInfinity};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestMesh owner = make_lattice({.cells = 3});
    std::vector<int> forced;
    for (const int t : LiveIds(owner->tetras)) {
      // Cells measure 1000, so dividing and cutting off the fraction gives the cell: a centroid at
      // (2250, 500, 1750) lies in (2, 0, 1).
      const Vec3 cell = centroid_of(*owner, t) / 1000;
      if (c.forces_cell(static_cast<int>(cell.x), static_cast<int>(cell.y), static_cast<int>(cell.z)))
        forced.push_back(t);
    }
    tfe_insert_ws_t ws;
    EXPECT_EQ(insert(*owner, ws, {100, 200, 300}, anything_visible, forced), c.accepted);
    EXPECT_EQ(ws.status, c.status);
  }
}

TEST(VertexInsertion, RestarringImprovesAPoorMeshAndSparesLockedTetrahedra) {
  const TestMesh owner = make_lattice({.cells = 2});
  tfe_mesh_t& mesh = *owner;
  const Snapshot before = snapshot_of(mesh);
  std::mt19937 random(5);
  tfe_insert_ws_t ws;
  // Without growth each point just splits the tetrahedra it falls into, which leaves the poor
  // shapes that the second loop needs.
  for (int i = 0; i < 40; ++i) insert(mesh, ws, random_point(random, 2000), with_flags(TFE_INS_NO_GROWTH));

  tfe_op_opts_t opts = with_flags(TFE_INS_KEEP_VERTICES);
  opts.quality_factor = 1;
  int restarred = 0;
  for (const int v : LiveIds(mesh.vertices)) {
    const double worst = worst_quality(mesh);
    const int first = mesh.vertices.tetra[v];
    bool ok = false;
    ws.vertex = v;
    // Locks the tetrahedron from which the search around v starts, then releases it so the
    // attempts below can proceed.
    mesh.tetras.set(first, TetraFlag::Required);
    ASSERT_EQ(tfe_insert_point_commit(mesh, ws, opts, ok), kOk);
    ASSERT_EQ(ws.status, CavityStatus::SeedLocked);
    mesh.tetras.clear(first, TetraFlag::Required);

    // The vertex is already in the mesh, so without growth the cavity is its own ball, and
    // starring that would rebuild the same tetrahedra.
    ASSERT_EQ(tfe_insert_point_commit(mesh, ws, with_flags(TFE_INS_NO_GROWTH), ok), kOk);
    EXPECT_FALSE(ok) << "the ball alone is no change";
    ASSERT_EQ(tfe_insert_point_commit(mesh, ws, opts, ok), kOk);
    restarred += ok ? 1 : 0;
    ASSERT_TRUE(is_valid(mesh, before));
    // A quality factor of 1 lets no cavity end up worse than it was, so the worst quality of the
    // whole mesh can't drop.
    EXPECT_GE(worst_quality(mesh), worst);
  }
  EXPECT_GT(restarred, 5);
}

TEST(VertexInsertion, RunningOutOfMemoryLeavesTheMeshWhole) {
  // Round n lets n - 1 allocations pass and fails the rest, so each round breaks one step later.
  // The loop ends at the first n that the commit doesn't reach. Mesh and workspace are new each
  // time, so no buffer survives from an earlier round.
  for (int n = 1;; ++n) {
    const TestMesh owner = make_lattice({.cells = 2, .jitter = 0.1});
    tfe_mesh_t& mesh = *owner;
    ASSERT_EQ(tfe_mesh_build_edge_tetra_lists(mesh), kOk);
    const Snapshot before = snapshot_of(mesh);
    tfe_insert_ws_t ws;
    ws.vertex = add_vertex(mesh, {700, 600, 800});
    ASSERT_EQ(tfe_mesh_fit_arrays(mesh), kOk);

    const FailingAllocation failing(n, FailingAllocation::Mode::FromThenOn);
    bool ok = false;
    const int status = tfe_insert_point_commit(mesh, ws, kFree, ok);
    // Tied to whether an allocation really failed, so an error that is swallowed and one reported
    // without cause both show up.
    ASSERT_EQ(status, failing.happened() ? kNoMemory : kOk);
    EXPECT_EQ(ok, status == kOk);
    EXPECT_TRUE(is_valid(mesh, before));
    if (ok) break;
  }
}

}  // namespace
}  // namespace tfe::test
