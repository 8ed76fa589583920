// The exact wrap's pieces on small fixtures: the genus test of a flip, group flips and gap detection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "kernel/mesh/tetra_links.h"
#include "support/mesh_fixtures.h"
#include "wrapping/exact_wrap.h"
#include "wrapping/gap_detection.h"

namespace tfe::test {
namespace {

// Vertices 1 to 3 form the removed face of a tetrahedron whose apex is 4; 5 to 9 lie elsewhere on the surface.
TEST(GenusTest, AcceptsOnlyADiscReplacedByAnotherWithTheSameBorder) {
  const std::vector<std::pair<Triangle, int>> one_tetra{
      {{1, 2, 3}, kPatchRemoved}, {{1, 2, 4}, kPatchAdded}, {{2, 3, 4}, kPatchAdded}, {{3, 1, 4}, kPatchAdded}};
  const std::vector<Triangle> border_frame{{1, 2, 5}, {2, 3, 6}, {3, 1, 7}};
  std::vector<Triangle> pinched_frame = border_frame;
  pinched_frame.push_back({4, 8, 9});  // the apex already lies on another part of the surface
  std::vector<std::pair<Triangle, int>> all_added = one_tetra;
  all_added.front().second = kPatchAdded;
  std::vector<std::pair<Triangle, int>> fin = one_tetra;
  fin.push_back({{1, 2, 8}, kPatchAdded});  // a third patch face on edge (1, 2)

  const struct {
    const char* name;
    std::vector<std::pair<Triangle, int>> patch;
    std::vector<Triangle> frame;
    bool accepted;
  } cases[] = {
      {"one face for three", one_tetra, border_frame, true},
      {"apex on the surface", one_tetra, pinched_frame, false},
      {"nothing removed", all_added, {}, false},
      {"three patch faces on an edge", fin, border_frame, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WrapFaceSet set;
    bool accepted = true;
    for (const auto& [face, code] : c.patch) {
      ASSERT_EQ(tfe_wrap_face_set_add_patch_face(set, face, code, accepted), kOk);
      if (!accepted) break;
    }
    for (const Triangle& face : c.frame) {
      if (!accepted) break;
      ASSERT_EQ(tfe_wrap_face_set_add_frame_face(set, face, accepted), kOk);
    }
    if (accepted) {
      ASSERT_EQ(tfe_wrap_face_set_components(set, accepted), kOk);
    }
    EXPECT_EQ(accepted, c.accepted);
  }
}

// A lattice whose tetrahedra are all on the other side of an external wrap but the listed ones, which are on the seed
// side; beyond the mesh is the seed side too.
struct WrappedLattice {
  TestMesh owner = make_lattice();
  tfe_mesh_t& mesh = *owner;
  tfe_wrap_t wrap = tfe_wrap_context_new(mesh, WrapMode::External, nullptr, nullptr, 0, false);
  tfe_wrap_exact_t exact;

  explicit WrappedLattice(const std::vector<int>& seed_side, bool preserve_genus = false) {
    wrap.options.preserve_surface_genus = preserve_genus;
    EXPECT_EQ(wrap.classes.assign(mesh.tetras.count + 1, kClassOtherSide), kOk);
    wrap.class_of(0) = kClassAnchor;
    for (const int t : seed_side) wrap.class_of(t) = kClassSeedSide;
    EXPECT_EQ(tfe_wrap_exact_build(mesh, wrap, exact), kOk);
  }

  // What flipping t alone would take away and bring, by the areas of its faces.
  std::pair<double, double> balance_of(int t) {
    double removed = 0;
    double added = 0;
    for (int face = 0; face < 4; ++face) {
      const double area = tfe_wrap_exact_face_area(mesh, exact, t, face);
      const int n = mesh.tetras.neighbours[t][face];
      if (tfe_wrap_exact_sides_differ(exact, t, n)) {
        removed += area;
      } else {
        added += area * tfe_wrap_exact_face_weight(mesh, exact, t, face);
      }
    }
    return {removed, added};
  }
};

// A tetrahedron with no face on the lattice's boundary.
int inner_tetra(const tfe_mesh_t& mesh) {
  for (const int t : LiveIds(mesh.tetras)) {
    if (std::ranges::none_of(mesh.tetras.neighbours[t], [](int n) { return n == 0; })) return t;
  }
  return 0;
}

// A restart brings back the committed classes, also of a tetrahedron whose two classes were set since the commit: what
// came before that setting stays undone, what came after it is undone.
TEST(ExactWrap, ARestartKeepsBothClassesSetSinceTheCommitAndUndoesTheRest) {
  WrappedLattice lattice({});
  tfe_wrap_exact_t& exact = lattice.exact;
  const int t = inner_tetra(lattice.mesh);
  ASSERT_NE(t, 0);
  tfe_wrap_exact_set_class(exact, t, kClassSeedSide);
  tfe_wrap_exact_set_both_classes(exact, t, kClassGap);
  tfe_wrap_exact_set_class(exact, t, kClassOtherSide);
  tfe_wrap_exact_restore(exact);
  EXPECT_EQ(exact.working.classes[t], kClassGap);
  EXPECT_EQ(exact.committed.classes[t], kClassGap);
}

TEST(GroupFlip, TakesAGainAndRefusesMixedGroupsAndTheWrongDirection) {
  TestMesh probe = make_lattice();
  const int pocket = inner_tetra(*probe);
  ASSERT_NE(pocket, 0);
  const int other = probe->tetras.neighbours[pocket][0];

  const struct {
    const char* name;
    std::vector<int> group;
    double threshold;
    int flips;
  } cases[] = {
      {"pocket, greedy", {pocket}, 0, 1},
      {"pocket, towards the seed side only", {pocket}, -0.5, 0},
      {"mixed group", {pocket, other}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WrappedLattice lattice({pocket});
    tfe_wrap_exact_t& exact = lattice.exact;
    const auto [removed, added] = lattice.balance_of(pocket);
    ASSERT_GT(exact.working.list.members, 0);

    tfe_intlist_t group;
    ASSERT_EQ(group.append(std::span<const int>(c.group)), kOk);
    int flips = -1;
    ASSERT_EQ(tfe_wrap_local_operations(lattice.mesh, exact, group, c.threshold, flips), kOk);
    EXPECT_EQ(flips, c.flips);
    if (c.flips == 0) {
      EXPECT_EQ(exact.working.classes[pocket], kClassSeedSide);
      EXPECT_EQ(exact.pending_gain, 0);
      continue;
    }
    EXPECT_EQ(exact.working.classes[pocket], kClassOtherSide);
    EXPECT_DOUBLE_EQ(exact.pending_gain, removed - added);
    EXPECT_EQ(exact.working.list.members, 0);  // no wrap face is left
    EXPECT_EQ(exact.committed.classes[pocket], kClassSeedSide);
  }
}

// A bubble of two tetrahedra of the seed side: the pass flips it as one group, unless the genus must be kept, since
// the wrapped surface would lose a sphere.
TEST(GroupFlip, TheLocalPassFlipsAGroupOfOneClass) {
  TestMesh probe = make_lattice();
  const int pocket = inner_tetra(*probe);
  ASSERT_NE(pocket, 0);
  const int beside = probe->tetras.neighbours[pocket][0];

  for (const bool preserve_genus : {false, true}) {
    SCOPED_TRACE(preserve_genus);
    WrappedLattice lattice({pocket, beside}, preserve_genus);
    int flips = -1;
    ASSERT_EQ(tfe_wrap_exact_local_pass(lattice.mesh, lattice.exact, {}, 0, flips), kOk);
    EXPECT_EQ(flips, 0);

    const std::vector<int> candidates{pocket, beside};
    ASSERT_EQ(tfe_wrap_exact_local_pass(lattice.mesh, lattice.exact, candidates, 0, flips), kOk);
    EXPECT_EQ(flips, preserve_genus ? 0 : 2);
    const int expected = preserve_genus ? kClassSeedSide : kClassOtherSide;
    EXPECT_EQ(lattice.exact.working.classes[pocket], expected);
    EXPECT_EQ(lattice.exact.working.classes[beside], expected);
  }
}

// The tetrahedra of the default lattice whose centroids lie in one of these octants around its middle vertex, each
// octant named by the signs of its offsets from that vertex, 0 for below and 1 for above.
std::vector<int> octants(const tfe_mesh_t& mesh, const std::set<std::array<int, 3>>& chosen) {
  const Vec3 middle{1000, 1000, 1000};
  std::vector<int> tetras;
  for (const int t : LiveIds(mesh.tetras)) {
    Vec3 offset = -middle;
    for (const int v : mesh.tetras.vertices[t]) offset += mesh.point(v) / 4;
    if (chosen.contains({offset.x > 0 ? 1 : 0, offset.y > 0 ? 1 : 0, offset.z > 0 ? 1 : 0})) tetras.push_back(t);
  }
  return tetras;
}

// The older release of gap tetrahedra looks only at the wrap faces around the vertex: it releases the gap of the
// vertex's ball whenever two of them face away from each other, also in a pass where the present rule releases
// nothing, and keeps the gap where the wrap faces lie in one plane.
TEST(GapRelease, TheLegacyRuleReleasesTheGapWhereTheWrapFacesAroundTheVertexFaceApart) {
  TestMesh probe = make_lattice();
  const int middle = Lattice{}.vertex(1, 1, 1);
  const std::vector<int> opposite = octants(*probe, {{0, 0, 0}, {1, 1, 1}});
  const std::vector<int> lower_half = octants(*probe, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  const std::vector<int> gap = octants(*probe, {{1, 0, 1}});

  const struct {
    const char* name;
    std::vector<int> seed_side;
    bool legacy;
    bool released;
  } cases[] = {
      {"opposite octants, legacy rule", opposite, true, true},
      {"opposite octants, present rule", opposite, false, false},
      {"lower half, legacy rule", lower_half, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WrappedLattice lattice(c.seed_side);
    tfe_wrap_exact_t& exact = lattice.exact;
    exact.options.legacy_spikes = c.legacy;
    for (const int t : gap) tfe_wrap_exact_set_both_classes(exact, t, kClassGap);
    ASSERT_TRUE(tfe_wrap_exact_on_surface(exact, middle));
    bool collected = false;
    ASSERT_EQ(tfe_mesh_collect_ball_of(lattice.mesh, exact.ball, middle, collected), kOk);
    ASSERT_TRUE(collected);

    int changes = -1;
    ASSERT_EQ(tfe_wrap_reclassify_gaps(lattice.mesh, exact, GapRelease::Never, changes), kOk);
    ASSERT_EQ(tfe_mesh_collect_ball_of(lattice.mesh, exact.ball, middle, collected), kOk);
    ASSERT_TRUE(collected);
    const auto gaps =
        std::ranges::count_if(exact.ball.tetras, [&](int t) { return exact.working.classes[t] == kClassGap; });
    if (c.released) {
      EXPECT_EQ(gaps, 0);
      EXPECT_GT(changes, 0);
    } else {
      EXPECT_GT(gaps, 0);
    }
  }
}

// A lattice of 3 x 1 x 1 cells whose inner walls, at x = 1000 and x = 1000 + width, are input triangles.
TestMesh slab_lattice(double width) {
  const Lattice shape{.cells = 3, .boundary = true};
  std::vector<Vec3> points = lattice_points(shape);
  for (Vec3& p : points) {
    if (p.x > 1500) p.x = p.x - 1000 + width;
  }
  TestMesh owner = make_mesh(points, lattice_tetras(shape));
  tfe_mesh_t& mesh = *owner;
  for (const int t : LiveIds(mesh.tetras)) {
    for (int face = 0; face < 4; ++face) {
      const Triangle f = outward_face(mesh.tetras.vertices[t], face);
      const double x = mesh.point(f[0]).x;
      const bool on_wall =
          (x == 1000 || x == 1000 + width) && std::ranges::all_of(f, [&](int v) { return mesh.point(v).x == x; });
      if (on_wall && tfe_mesh_find_surface_triangle(mesh, f) == 0) add_triangle(mesh, f, 2);
    }
  }
  make_ready(mesh);
  return owner;
}

TEST(GapDetection, MarksWhatLiesBetweenFacingWallsCloserThanTheGap) {
  constexpr double kWidth = 300;
  const struct {
    const char* name;
    double gap_size;
    double hit_angle_cos;  // the largest cosine between the normals of the walls across
    bool marked;
  } cases[] = {
      {"gap wider than the slab", 2 * kWidth, -0.707, true},
      {"gap narrower than the slab", kWidth / 2, -0.707, false},
      {"walls that face each other less than asked", 2 * kWidth, -1.01, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMesh owner = slab_lattice(kWidth);
    tfe_mesh_t& mesh = *owner;
    tfe_wrap_t wrap = tfe_wrap_context_new(mesh, WrapMode::External, nullptr, nullptr, 0, false);
    wrap.options.gap_size = c.gap_size;
    wrap.options.gap_hit_angle_cos = c.hit_angle_cos;
    ASSERT_EQ(wrap.classes.assign(mesh.tetras.count + 1, kClassOtherSide), kOk);
    wrap.class_of(0) = kClassAnchor;
    ASSERT_EQ(tfe_wrap_classify_gaps(mesh, wrap), kOk);

    for (const int t : LiveIds(mesh.tetras)) {
      Vec3 centre;
      for (const int v : mesh.tetras.vertices[t]) centre += mesh.point(v) / 4;
      const bool in_slab = centre.x > 1000 && centre.x < 1000 + kWidth;
      EXPECT_EQ(wrap.class_of(t) == kClassGap, c.marked && in_slab) << t;
    }
  }
}

}  // namespace
}  // namespace tfe::test
