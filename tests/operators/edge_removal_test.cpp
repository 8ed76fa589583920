/*
 * Tests the removal of an edge by rebuilding the shell of tetrahedra round it: the ring of outer
 * vertices is triangulated, and each triangle is joined to both ends of the edge. Most tests go
 * through remove_edge, which builds the shell, tries the removal and checks the mesh after a
 * refusal as well as after a success. Others call the search for a triangulation or the store of
 * refusals directly and compare the answers with an exhaustive or a fresh search. The meshes are
 * mostly spindles, whose axis from kSouth to kNorth is the edge to remove. Any protection or
 * starting state has to be set before the shell is built.
 */
#include "operators/edge_removal.h"

#include <functional>
#include <random>
#include <set>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/tetra_measures.h"
#include "operators/refused_removals.h"
#include "operators/ring_triangulation.h"
#include "operators/shell_rules.h"
#include "shell_fixtures.h"
#include "support/failing_allocator.h"

namespace tfe::test {
namespace {

// Checks the mesh whether or not the edge goes.
bool remove_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, const tfe_shell_opts_t& opts, Edge edge = {kSouth, kNorth}) {
  const Snapshot before = snapshot_of(mesh);
  bool done = false;
  EXPECT_TRUE(build_shell(mesh, shell, edge));
  EXPECT_EQ(tfe_shell_remove_edge(mesh, shell, opts, done), kOk);
  // An open shell lies on the boundary, where a removal swaps surface triangles, so the boundary
  // is compared only for closed shells.
  EXPECT_TRUE(is_valid(mesh, before, shell.open ? Keep::Volume : Keep::VolumeAndBoundary));
  EXPECT_EQ(is_in_tetra(mesh, {edge[0], edge[1]}), !done);
  return done;
}

TEST(EdgeRemoval, RewiresRingsOfEverySizeByAnyTriangulation) {
  tfe_shell_t shell;
  for (int n = 3; n <= kMaxRingSize + 1; ++n) {
    // Holds addresses, not contents: a choice refers to a stored triangulation, so equal addresses
    // mean the same one was drawn.
    std::set<const std::uint8_t*> choices;
    for (unsigned seed = 0; seed < 8; ++seed) {
      const TestMesh mesh = make_spindle(regular_ring(n));
      mesh->random_state = seed;
      tfe_shell_opts_t opts = with_flags(SHELL_RANDOM_ACCEPTABLE);
      // Lifts the limit from the options, so that rings above kMaxRingSize are refused for their
      // size alone.
      opts.max_ring = 100;
      ASSERT_EQ(remove_edge(*mesh, shell, opts), n <= kMaxRingSize);
      // A ring of n vertices is cut into n - 2 triangles with two tetrahedra each: 6 old ones
      // become 2 * 4 = 8. After a refusal the n old ones are still there.
      EXPECT_EQ(live_tetras(*mesh), n <= kMaxRingSize ? 2 * (n - 2) : n);
      // A ring of 3 has a single triangulation, so no random number is drawn for it.
      EXPECT_EQ(mesh->random_state != seed, n > 3 && n <= kMaxRingSize);
      choices.insert(shell.choice.data());
    }
    EXPECT_EQ(choices.size() > 1, n > 3 && n <= kMaxRingSize);
  }
}

// The worst quality or the smallest volume of a triangulation; negative when it is not valid.
double worth(const tfe_mesh_t& mesh, const tfe_shell_t& shell, Triangulation triangles, bool by_quality) {
  double worst = kInfinity;
  for (const int index : triangles) {
    for (const Tetra& tetra : tetras_on_ring_triangle(shell, index)) {
      const double volume = tfe_mesh_volume(mesh, tetra);
      // An inverted or flat tetrahedron counts as -1, below any valid value, so a single one marks
      // the whole triangulation as not valid.
      worst = std::min(worst, volume <= 0 ? -1 : by_quality ? tfe_mesh_quality(mesh, tetra, volume) : volume);
    }
  }
  return worst;
}

TEST(EdgeRemoval, ChoosesWhatAnExhaustiveSearchChooses) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> noise(-1, 1);
  tfe_shell_t shell;
  for (int trial = 0; trial < 48; ++trial) {
    std::vector<Vec3> ring = regular_ring(4 + trial % 6);
    // Scales each ring vertex by 0.6 to 1.4 and lifts it by up to 300 either way, so that some
    // triangulations become invalid.
    for (Vec3& p : ring) p = p * (1 + 0.4 * noise(random)) + Vec3{0, 0, 300 * noise(random)};
    const TestMesh mesh = make_spindle(ring);
    ASSERT_TRUE(build_shell(*mesh, shell));
    const PolygonTriangulations all = tfe_polygon_triangulations(shell.ring.count());
    for (const bool by_quality : {false, true}) {
      std::vector<double> worths;
      for (int i = 0; i < all.count; ++i) worths.push_back(worth(*mesh, shell, all[i], by_quality));
      tfe_shell_opts_t opts = kAnyValidChange;
      // A tiny factor turns the ranking to quality without setting a real floor; 0 ranks by
      // volume.
      opts.quality_factor = by_quality ? 1e-9 : 0;
      bool found = false;
      ASSERT_EQ(tfe_shell_best_triangulation(*mesh, shell, opts, found), kOk);
      ASSERT_EQ(found, std::ranges::max(worths) > 0);
      if (!found) continue;
      // Compares the worth and not the choice itself, because two triangulations may tie for the
      // best.
      EXPECT_EQ(worth(*mesh, shell, shell.choice, by_quality), std::ranges::max(worths));

      opts.flags |= SHELL_FIRST_ACCEPTABLE;
      ASSERT_EQ(tfe_shell_best_triangulation(*mesh, shell, opts, found), kOk);
      const auto first = std::ranges::find_if(worths, [](double value) { return value > 0; });
      // The first acceptable one is defined by the order of the table, so here the address must
      // match.
      EXPECT_EQ(shell.choice.data(), all[static_cast<int>(first - worths.begin())].data());
    }
  }
}

void give_domains(tfe_mesh_t& mesh, const std::function<int(int)>& domain_of) {
  ASSERT_EQ(create_array(mesh.tetras, mesh.tetras.domain), kOk);
  for (const int t : LiveIds(mesh.tetras)) mesh.tetras.domain[t] = domain_of(t);
}

// The ring is a rhombus. Its short diagonal is (1, 3), and the long one (0, 2) is longer than the axis.
TestMesh make_rhombus() { return make_spindle({{1200, 0, 0}, {0, 700, 0}, {-1200, 0, 0}, {0, -700, 0}}, 1000, true); }

TEST(EdgeRemoval, HonoursEveryProtection) {
  enum class Outcome { Refused, ShortDiagonal, LongDiagonal };
  struct Case {
    const char* name;
    std::function<void(tfe_mesh_t&, tfe_shell_opts_t&)> prepare;
    Outcome outcome = Outcome::Refused;
  };
  constexpr Edge kShort{ring_id(1), ring_id(3)};
  constexpr Edge kLong{ring_id(0), ring_id(2)};
  constexpr Triangle kInnerFace{kNorth, ring_id(2), kSouth};
  // Cases without an outcome expect a refusal. A protection of the axis or its tetrahedra stops
  // the removal, whereas one that touches only the short diagonal diverts it to the long one. A
  // score of 5 is met by restoring the missing surface edge along the long diagonal; a score of 9
  // with no such edge cannot be met.
  const std::vector<Case> cases{
      {"free", [](auto&, auto&) {}, Outcome::ShortDiagonal},
      {"locked", [](auto& m, auto&) { m.tetras.set(2, TetraFlag::Required); }},
      {"partly excluded", [](auto& m, auto&) { m.tetras.set(2, TetraFlag::Excluded); }},
      {"two domains", [](auto& m, auto&) { give_domains(m, [](int t) { return 1 + t % 2; }); }},
      {"hybrid", [](auto& m, auto&) { ASSERT_EQ(create_array(m.tetras, m.tetras.owner, 1), kOk); }},
      {"small ring", [](auto&, auto& o) { o.min_ring = 5; }},
      {"large ring", [](auto&, auto& o) { o.max_ring = 3; }},
      {"good enough", [](auto&, auto& o) { o.skip_quality = 0.01; }},
      {"too little gain", [](auto&, auto& o) { o.quality_factor = 10; }},
      {"too little volume", [](auto&, auto& o) { o.volume_factor = 1.01; }},
      {"floors capped by the old values", [](auto&, auto& o) { o.min_volume = 1e20, o.min_quality = 0.999; },
       Outcome::ShortDiagonal},
      {"surface edge",
       [](auto& m, auto&) {
         add_edge(m, {kSouth, kNorth});
       }},
      {"split surface edge",
       [](auto& m, auto&) {
         ASSERT_EQ(tfe_mesh_set_edge_link(m, add_edge(m, {kSouth, kNorth}), 1), kOk);
       },
       Outcome::ShortDiagonal},
      {"triangle without edges",
       [&](auto& m, auto&) {
         m.connectivity = Connectivity::Surface;
         add_triangle(m, kInnerFace);
       }},
      {"modified edge",
       [](auto& m, auto&) {
         // Names the axis from north to south, the reverse of the edge that is removed, so the
         // lookup must not depend on the order of the ends.
         ASSERT_EQ(m.modified->edges.insert({kNorth, kSouth}), kOk);
       }},
      {"modified face", [&](auto& m, auto&) { ASSERT_EQ(m.modified->faces.insert(kInnerFace), kOk); }},
      {"protected diagonal",
       [&](auto& m, auto& o) {
         o.flags |= SHELL_PROTECT_EDGES;
         ASSERT_EQ(m.protected_sets->edges.insert(kShort), kOk);
       },
       Outcome::LongDiagonal},
      {"protected face",
       [&](auto& m, auto& o) {
         // This face would separate the two tetrahedra on the south side if the short diagonal
         // were used.
         o.flags |= SHELL_PROTECT_FACES;
         ASSERT_EQ(m.protected_sets->faces.insert({kShort[0], kSouth, kShort[1]}), kOk);
       },
       Outcome::LongDiagonal},
      {"split diagonal", [&](auto& m, auto&) { ASSERT_EQ(tfe_mesh_set_edge_link(m, add_edge(m, kShort), 1), kOk); },
       Outcome::LongDiagonal},
      {"missing surface edge", [&](auto& m, auto& o) { add_edge(m, kLong), o.surface_score = 5; },
       Outcome::LongDiagonal},
      {"score out of reach", [&](auto&, auto& o) { o.surface_score = 9; }},
      {"shortest edge",
       [](auto& m, auto& o) {
         // The short diagonal of 1400 falls below the minimum of 1500; the long one of 2400 does
         // not.
         m.params.min_edge_length = {1500, square(1500)}, o.flags |= SHELL_MIN_LENGTH;
       },
       Outcome::LongDiagonal},
      {"longest edge, already exceeded",
       [](auto& m, auto& o) {
         m.params.max_edge_length = {1000, square(1000)}, o.flags |= SHELL_MAX_LENGTH;
       },
       Outcome::ShortDiagonal},
      {"over-constrained",
       [&](auto& m, auto& o) {
         // Replaces the flags instead of adding to them, unlike the cases above. Counting then
         // permits the removal of an axis that is a surface edge.
         add_edge(m, {kSouth, kNorth}), add_edge(m, kLong), o.flags = SHELL_COUNT_EDGES;
       },
       Outcome::LongDiagonal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestMesh mesh = make_rhombus();
    tfe_mesh_new_modified_sets(*mesh);
    tfe_mesh_reset_protected_sets(*mesh);
    tfe_shell_opts_t opts = kAnyValidChange;
    // Brings quality into the choice. By volume the diagonals tie, as the triangles of either have
    // the same area: 1400 * 1200 / 2 = 2400 * 700 / 2 = 840000.
    opts.quality_factor = 0.1;
    c.prepare(*mesh, opts);
    tfe_shell_t shell;
    EXPECT_EQ(remove_edge(*mesh, shell, opts), c.outcome != Outcome::Refused);
    EXPECT_EQ(is_in_tetra(*mesh, {kShort[0], kShort[1]}), c.outcome == Outcome::ShortDiagonal);
    EXPECT_EQ(is_in_tetra(*mesh, {kLong[0], kLong[1]}), c.outcome == Outcome::LongDiagonal);
  }
}

TEST(EdgeRemoval, HandsOnRegionColourAndMark) {
  const TestMesh mesh = make_spindle(regular_ring(6));
  TetraStore& tetras = mesh->tetras;
  ASSERT_EQ(create_array(tetras, tetras.mark, 5), kOk);
  ASSERT_EQ(create_array(tetras, tetras.mark2), kOk);
  give_domains(*mesh, [](int) { return 3; });
  // Excluding all the tetrahedra keeps the shell in one region; a partly excluded shell would be
  // refused.
  for (const int t : LiveIds(tetras)) tetras.set(t, TetraFlag::Input), tetras.set(t, TetraFlag::Excluded);
  tfe_shell_t shell;
  shell.colour = 5;
  shell.tetra_mark = 9;
  tfe_shell_opts_t opts = kAnyValidChange;
  opts.quality_factor = 0.1;
  ASSERT_TRUE(remove_edge(*mesh, shell, opts));
  ASSERT_EQ(shell.tetras.count(), 8);
  for (const int t : shell.tetras) {
    EXPECT_EQ(region_of(*mesh, t), (TetraRegion{3, true}));
    EXPECT_FALSE(tetras.has(t, TetraFlag::Input));
    EXPECT_EQ(tetras.mark[t], 5);
    EXPECT_EQ(tetras.mark2[t], 9);
    EXPECT_EQ(tetras.quality[t], tfe_mesh_quality(*mesh, tetras.vertices[t], tetras.volume[t]));
  }
}

TEST(EdgeRemoval, SwapsAnInnerSurfaceWithItsOrientationAndDomains) {
  for (const bool split_side : {false, true}) {
    const TestMesh mesh = make_rhombus();
    const int c = ring_id(0);
    const int d = ring_id(2);
    add_triangle(*mesh, {kSouth, kNorth, c}, 4);
    add_triangle(*mesh, {kNorth, kSouth, d}, 4);
    ASSERT_EQ(tfe_mesh_build_edge_faces(*mesh), kOk);
    // The two triangles form a wall through the axis, with ring vertex 1 on one side and 3 on the
    // other, and each side is a domain of its own.
    give_domains(*mesh, [&](int t) { return holds(mesh->tetras.vertices[t], ring_id(1)) ? 1 : 2; });
    if (split_side) {
      ASSERT_EQ(tfe_mesh_set_edge_link(*mesh, tfe_mesh_find_edge(*mesh, {kNorth, d}), 1), kOk);
    }
    tfe_shell_t shell;
    EXPECT_FALSE(remove_edge(*mesh, shell, with_flags(0)));
    ASSERT_EQ(remove_edge(*mesh, shell, with_flags(SHELL_SURFACE_SWAP_OK)), !split_side);
    EXPECT_TRUE(holds_its_surface(*mesh));
    if (split_side) continue;

    // The swap must keep the wall in place, so it has to use the long diagonal from c to d,
    // although the short one gives better quality. Only rotations of the expected vertices are
    // accepted; a reversed triangle would turn the surface round.
    for (const Triangle& expected : {Triangle{kSouth, d, c}, Triangle{kNorth, c, d}}) {
      const int triangle = tfe_mesh_find_face(*mesh, expected);
      ASSERT_NE(triangle, 0);
      EXPECT_TRUE(match::Rotation::same(mesh->triangles.vertices[triangle], expected));
      EXPECT_EQ(mesh->triangles.tag[triangle], 4);
    }
    for (const int t : shell.tetras) {
      EXPECT_EQ(mesh->tetras.domain[t], holds(mesh->tetras.vertices[t], ring_id(1)) ? 1 : 2);
    }
  }
}

TEST(EdgeRemoval, SwapsABoundaryEdgeButNotOnAnInterface) {
  const Lattice lattice{.cells = 2};
  const Edge diagonal{lattice.vertex(0, 0, 0), lattice.vertex(1, 1, 0)};
  const TestMesh mesh = make_listed_lattice(lattice);
  tfe_shell_t shell;
  shell.open_allowed = true;
  EXPECT_FALSE(remove_edge(*mesh, shell, kAnyValidChange, diagonal));
  // The interface round comes first because its refusal leaves the mesh unchanged for the second,
  // which clears the flag and swaps the same edge.
  for (const bool shared : {true, false}) {
    for (const int v : LiveIds(mesh->vertices)) mesh->vertices.set(v, VertexFlag::Interface, shared);
    EXPECT_EQ(remove_edge(*mesh, shell, with_flags(SHELL_SURFACE_SWAP_OK), diagonal), !shared);
    EXPECT_TRUE(holds_its_surface(*mesh));
  }
  EXPECT_NE(tfe_mesh_find_edge(*mesh, {lattice.vertex(1, 0, 0), lattice.vertex(0, 1, 0)}), 0);
}

// A refusal is given again only to a shell that would be refused again, and with the draws of a search. Each attempt is
// made on a fresh spindle of its height, once with the refusals kept so far and once without, from the same random
// state; the attempts that repeat the last height are recalled, the others searched.
TEST(EdgeRemoval, KeptRefusalsAnswerAsASearchWould) {
  tfe_shell_opts_t opts = with_flags(SHELL_RANDOM_ACCEPTABLE);
  opts.quality_factor = 1.01;
  struct Attempt {
    double height;
    int ring_size = 6;
    double quality_factor = 1.01;
    bool recalled;
  };
  const std::vector<Attempt> attempts{
      {.height = 100, .recalled = false},
      {.height = 100, .recalled = true},
      {.height = 100, .quality_factor = 1.02, .recalled = false},  // other options
      {.height = 100, .quality_factor = 1.01, .recalled = false},  // kept over by the last refusal
      {.height = 100, .recalled = true},
      {.height = 3000, .recalled = false},
      {.height = 100, .ring_size = 5, .recalled = false},
  };

  RefusedRemovals refusals;
  tfe_shell_t kept_shell;
  tfe_shell_t fresh_shell;
  std::set<bool> outcomes;
  unsigned random_state = 7;
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.height);
    opts.quality_factor = attempt.quality_factor;
    const TestMesh kept = make_spindle(regular_ring(attempt.ring_size), attempt.height);
    const TestMesh fresh = make_spindle(regular_ring(attempt.ring_size), attempt.height);
    kept->random_state = fresh->random_state = random_state;
    ASSERT_TRUE(build_shell(*kept, kept_shell));
    ASSERT_TRUE(build_shell(*fresh, fresh_shell));
    const std::optional<ShellTargets> targets = tfe_shell_targets(*kept, kept_shell, opts);
    ASSERT_TRUE(targets);
    // Asked before the removal, because a refused removal with this store replaces what it holds.
    EXPECT_EQ(refusals.holds(*kept, kept_shell, opts, *targets), attempt.recalled);

    bool removed_with = false;
    bool removed_without = false;
    ASSERT_EQ(tfe_shell_remove_edge(*kept, kept_shell, opts, removed_with, &refusals), kOk);
    ASSERT_EQ(tfe_shell_remove_edge(*fresh, fresh_shell, opts, removed_without), kOk);
    EXPECT_EQ(removed_with, removed_without);
    EXPECT_EQ(kept->random_state, fresh->random_state);
    // Must hold for a recalled refusal too: it has to advance the state as the search would, or
    // later random choices would differ.
    EXPECT_NE(kept->random_state, random_state);
    outcomes.insert(removed_without);
    // Hands the state on, so a refusal is recalled under another random state than the one in
    // which it was kept.
    random_state = kept->random_state;
  }
  EXPECT_EQ(outcomes.size(), 2U);  // the heights give both answers
}

// Only the coordinates tell this shell from the refused one: its old tetrahedra set the same targets.
TEST(EdgeRemoval, ForgetsARefusalOnceAVertexHasMoved) {
  tfe_shell_opts_t opts = with_flags(SHELL_RANDOM_ACCEPTABLE);
  // An ear of a regular hexagon has the area of a triangle at its centre, so its two tetrahedra
  // share the volume of one old one. Both are thus smaller than the floor, and every triangulation
  // has ears.
  opts.min_volume = 1e30;  // no smaller than the smallest old tetrahedron, which every hexagon's ear is
  const TestMesh mesh = make_spindle(regular_ring(6));
  tfe_shell_t shell;
  RefusedRemovals refusals;
  bool removed = false;
  ASSERT_TRUE(build_shell(*mesh, shell));
  const std::optional<ShellTargets> targets = tfe_shell_targets(*mesh, shell, opts);
  ASSERT_EQ(tfe_shell_remove_edge(*mesh, shell, opts, removed, &refusals), kOk);
  ASSERT_FALSE(removed);
  EXPECT_TRUE(refusals.holds(*mesh, shell, opts, *targets));

  mesh->vertices.point[ring_id(3)].x *= 1.5;
  // The coordinate was written directly, so the volumes and qualities cached for these tetrahedra
  // no longer fit it.
  for (const int t : shell.tetras) tfe_mesh_tet_reset_caches(*mesh, t);
  ASSERT_TRUE(build_shell(*mesh, shell));
  // Four of the six old tetrahedra do not hold the moved vertex and still set the same smallest
  // volume. Without equal targets, the refusal could be forgotten for another reason than the
  // coordinates.
  ASSERT_EQ(tfe_shell_targets(*mesh, shell, opts), targets);
  EXPECT_FALSE(refusals.holds(*mesh, shell, opts, *targets));
}

TEST(EdgeRemoval, AllocatesNothingOnceItsWorkspaceHasGrown) {
  tfe_shell_t shell;
  // The shell outlives both rounds while the mesh is new in each, and the count is read after the
  // mesh is made. The first round must allocate, which also shows that the counter works; the
  // second must not.
  for (const bool warm : {false, true}) {
    const TestMesh mesh = make_spindle(regular_ring(7));
    const std::int64_t calls = allocation_calls();
    bool done = false;
    ASSERT_TRUE(build_shell(*mesh, shell, {kSouth, kNorth}, 1));
    ASSERT_EQ(tfe_shell_remove_edge(*mesh, shell, kAnyValidChange, done), kOk);
    EXPECT_TRUE(done);
    EXPECT_EQ(allocation_calls() == calls, warm);
  }
}

}  // namespace
}  // namespace tfe::test
