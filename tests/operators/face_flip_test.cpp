/*
 * Exercises the flip that trades the face between two tetrahedra for an edge between their apexes,
 * the split of a face by a vertex, and the flip that may move vertices first. A table of small
 * changes to one bipyramid shows what forbids a flip. Most checks compare the mesh with a snapshot
 * taken just before the operator, so that a refusal is tested as strictly as a success.
 */
#include "operators/face_flip.h"

#include <functional>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_sets.h"
#include "operators/face_split.h"
#include "operators/flip_enabling.h"
#include "shell_fixtures.h"

namespace tfe::test {
namespace {

// This is the index of face {1, 2, 3} within tetrahedron 1. Vertices 4 and 5 are the apexes on its
// two sides, so a flip creates edge 4-5.
constexpr int kSharedFace = 3;
constexpr int kColour = 5;

TEST(FaceFlip, HonoursEveryProtection) {
  struct Case {
    const char* name;
    std::function<void(tfe_mesh_t&, tfe_shell_opts_t&)> prepare;
    bool flips = false;
  };
  const auto split = [](tfe_mesh_t& m, int e) { ASSERT_EQ(tfe_mesh_set_edge_link(m, e, 1), kOk); };
  const std::vector<Case> cases{
      {"free", [](auto&, auto&) {}, true},
      {"not convex", [](auto& m, auto&) { m.vertices.point[4].x = 3000; }},
      {"other colour", [](auto& m, auto&) { m.tetras.mark[2] = 1; }},
      {"locked", [](auto& m, auto&) { m.tetras.set(2, TetraFlag::Required); }},
      {"partly excluded", [](auto& m, auto&) { m.tetras.set(1, TetraFlag::Excluded); }},
      {"two domains", [](auto& m, auto&) { m.tetras.domain[2] = 1; }},
      {"triangle",
       [](auto& m, auto&) {
         add_triangle(m, {1, 2, 3});
       }},
      {"split triangle",
       [&](auto& m, auto&) {
         // A triangle with a split edge no longer holds the face, so this case flips while the
         // whole triangle above does not.
         add_triangle(m, {1, 2, 3}), split(m, tfe_mesh_find_edge(m, {1, 2}));
       },
       true},
      {"split edge",
       [&](auto& m, auto&) {
         // Here the split edge is the very one that the flip would create.
         split(m, add_edge(m, {4, 5}));
       }},
      {"modified face",
       [](auto& m, auto&) {
         // The corners are given in another order than {1, 2, 3}, so the lookup must not depend on
         // order.
         ASSERT_EQ(tfe_mesh_mark_face_modified(m, {2, 1, 3}), kOk);
       }},
      {"protected edge",
       [](auto& m, auto& o) {
         o.flags |= SHELL_PROTECT_EDGES;
         // Edge 4-5 is not there yet: protection also forbids creating an entity. The face {5, 2,
         // 4} below is likewise one that the flip would make.
         ASSERT_EQ(m.protected_sets->edges.insert({5, 4}), kOk);
       }},
      {"protected face",
       [](auto& m, auto& o) {
         o.flags |= SHELL_PROTECT_FACES;
         ASSERT_EQ(m.protected_sets->faces.insert({5, 2, 4}), kOk);
       }},
      {"over-constrained", [](auto&, auto& o) { o.flags |= SHELL_COUNT_EDGES; }},
      {"too long",
       [](auto& m, auto& o) {
         // The limit is stored together with its square, here 900 and 810000, so both have to be
         // set at once.
         m.params.max_edge_length = {900, square(900)}, o.flags |= SHELL_MAX_LENGTH;
       }},
      {"volume share kept", [](auto&, auto& o) { o.volume_factor = 0.66; }, true},
      {"volume share missed", [](auto&, auto& o) { o.volume_factor = 0.67; }},
      {"quality", [](auto&, auto& o) { o.min_quality = 0.99; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own mesh, because the preparation and a successful flip both change it.
    const TestMesh mesh = make_bipyramid(500, true);
    TetraStore& tetras = mesh->tetras;
    ASSERT_EQ(create_array(tetras, tetras.mark, kColour), kOk);
    ASSERT_EQ(create_array(tetras, tetras.mark2), kOk);
    ASSERT_EQ(create_array(tetras, tetras.domain, 3), kOk);
    tfe_mesh_new_modified_sets(*mesh);
    tfe_mesh_reset_protected_sets(*mesh);
    tfe_shell_opts_t opts = kAnyValidChange;
    // Runs after the arrays and sets exist, since many cases write to them, and before the
    // snapshot, so that the change itself is not taken for damage.
    c.prepare(*mesh, opts);

    const Snapshot before = snapshot_of(*mesh);
    bool flipped = false;
    ASSERT_EQ(tfe_tet_flip23_tagged(*mesh, 1, kSharedFace, kColour, 9, opts, flipped), kOk);
    EXPECT_EQ(flipped, c.flips);
    EXPECT_EQ(is_in_tetra(*mesh, {4, 5}), c.flips);
    EXPECT_TRUE(is_valid(*mesh, before));
    // The flip turns two tetrahedra into three with ids 1 to 3. Each must have the colour 5, the
    // second mark 9 from the call and the domain 3 of the old ones. Refused cases skip the loop.
    for (int t = 1; flipped && t <= 3; ++t) {
      EXPECT_EQ((std::array<int, 3>{tetras.mark[t], tetras.mark2[t], tetras.domain[t]}), (std::array{kColour, 9, 3}));
    }
  }
}

TEST(FaceFlip, ChecksApexesThatAreNotInTheMesh) {
  const TestMesh mesh = make_bipyramid();
  // The new vertices belong to no tetrahedron, so the check has to work from the given ids and
  // their positions alone.
  EXPECT_TRUE(tfe_flip_face23_check(*mesh, {1, 2, 3}, add_vertex(*mesh, {100, 0, 80}), 5, kAnyValidChange));
  EXPECT_FALSE(tfe_flip_face23_check(*mesh, {1, 2, 3}, add_vertex(*mesh, {3000, 0, 80}), 5, kAnyValidChange));
}

TEST(FaceFlip, NeverMakesAnEdgeTwice) {
  // The axis lies in the plane of two ring vertices, so that the flip of the face between them has no negative volume.
  const TestMesh mesh = make_spindle({{1000, 0, 0}, {0, 1000, 0}, {-1000, 0, 0}});
  bool flipped = false;
  ASSERT_EQ(tfe_flip_face23(*mesh, 1, 2, tfe_shell_opts_t{}, flipped), kOk);
  EXPECT_FALSE(flipped);
  // The shape alone is acceptable to the check. The refusal above thus comes from the full flip,
  // as the ring of three already joins ring vertices 0 and 2 by an edge.
  EXPECT_TRUE(tfe_flip_face23_check(*mesh, {kSouth, ring_id(1), kNorth}, ring_id(0), ring_id(2), tfe_shell_opts_t{}));
}

TEST(FaceSplit, MakesThreeTetrahedraOnEachSide) {
  const TestMesh mesh = make_bipyramid(500, true);
  const Snapshot before = snapshot_of(*mesh);
  // Adds a new vertex for each attempt; those of refused attempts stay behind unused.
  const auto split = [&](int t, int face, const Vec3& point, const tfe_shell_opts_t& opts) {
    bool done = false;
    EXPECT_EQ(tfe_flip_insert_vertex_on_face(*mesh, t, face, add_vertex(*mesh, point), 0, opts, done), kOk);
    return done;
  };
  EXPECT_FALSE(split(1, kSharedFace, {2000, 0, 0}, kAnyValidChange));
  const int triangle = add_triangle(*mesh, {1, 2, 3});
  // A triangle on the face stops the split under these options. Without flags it may be split too,
  // unless it is required.
  EXPECT_FALSE(split(1, kSharedFace, {}, kAnyValidChange));
  mesh->triangles.set(triangle, TriangleFlag::Required);
  EXPECT_FALSE(split(1, kSharedFace, {}, with_flags(0)));
  mesh->triangles.clear(triangle, TriangleFlag::Required);
  mesh->tetras.set(2, TetraFlag::Excluded);
  ASSERT_TRUE(split(1, kSharedFace, {10, 20, 30}, with_flags(0)));
  EXPECT_EQ(live_tetras(*mesh), 6);
  EXPECT_TRUE(is_valid(*mesh, before));
  // The three tetrahedra on the side of apex 5 replace the excluded tetrahedron 2 and must inherit
  // its flag; the other three must not.
  for (const int t : LiveIds(mesh->tetras)) EXPECT_EQ(mesh->tetras.is_excluded(t), holds(mesh->tetras.vertices[t], 5));

  const int t = mesh->tetras.count;
  // A neighbour of 0 means that nothing lies behind the face, so this picks a boundary face.
  const int outer = position_of(mesh->tetras.neighbours[t], 0);
  const auto [a, b, c] = outward_face(mesh->tetras.vertices[t], outer);
  // Only one side exists here: one tetrahedron becomes three, which takes the count from 6 to 8.
  // The boundary face is replaced, so only the volume is compared.
  ASSERT_TRUE(split(t, outer, (mesh->point(a) + mesh->point(b) + mesh->point(c)) / 3, with_flags(0)));
  EXPECT_EQ(live_tetras(*mesh), 8);
  EXPECT_TRUE(is_valid(*mesh, before, Keep::Volume));
}

TEST(FlipEnabling, MovesFreeVerticesUntilTheFlipIsPossible) {
  const TestMesh reference = make_lattice({.cells = 3, .jitter = 0.1});
  const Snapshot before = snapshot_of(*reference);
  int enabled = 0;
  for (int t = 1; t <= reference->tetras.count; t += 5) {
    for (int face = 0; face < 4; ++face) {
      const TestMesh mesh = make_lattice({.cells = 3, .jitter = 0.1});
      bool flipped = false;
      ASSERT_EQ(tfe_flip_face23(*mesh, t, face, kAnyValidChange, flipped), kOk);
      // Faces that flip without help are left out, so the count below covers only flips that
      // needed the moves.
      if (flipped) continue;
      bool flippable = false;
      ASSERT_EQ(tfe_flip_face_with_moves(*mesh, t, face, std::nullopt, kAnyValidChange, flippable, flipped), kOk);
      ASSERT_TRUE(is_valid(*mesh, before));
      EXPECT_EQ(flipped, flippable);
      // A flip replaces two tetrahedra by three; without one, the count must be unchanged.
      EXPECT_EQ(live_tetras(*mesh), live_tetras(*reference) + (flipped ? 1 : 0));
      enabled += flipped ? 1 : 0;
    }
  }
  EXPECT_GT(enabled, 10);
}

}  // namespace
}  // namespace tfe::test
