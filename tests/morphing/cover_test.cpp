/*
 * Tests the covering layer laid round a cracked block and the splitting of prisms into tetrahedra.
 * The layer tests first seal the crack in the order of the morphing pass, then lay or mark the
 * cover and compare the mesh with a snapshot taken after sealing. The split tests need no mesh:
 * they work on corner numbers 0 to 5 of one reference prism.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/optional_arrays.h"
#include "morphing/cover.h"
#include "morphing/cracked_block.h"
#include "morphing/morphing_pass.h"
#include "morphing/prism_split.h"
#include "morphing/seam_lists.h"
#include "morphing/seam_sealing.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

constexpr double kFrontLength = kCrackSpacing;
// The layer is laid with kFrontLength as its length, and its vertices are expected at 0.7 of that
// from the surface.
constexpr double kThickness = 0.7 * kFrontLength;

// A seam sealed and listed as the morphing pass has it when it lays the covering layer.
struct SealedBlock {
  // Members are destroyed in reverse order, so the seam goes before the mesh of the block it was
  // built on.
  CrackedBlock block;
  Owned<tfe_seam_crack_t> seam = tfe_seam_new();
  Snapshot before;
};

// Each step builds on the one before: sealing needs the located surfaces, and the seam is
// refreshed only after the topology has been rebuilt. Failures are recorded with EXPECT because
// ASSERT cannot be used in a function that returns a value.
SealedBlock seal(CrackShape shape) {
  SealedBlock sealed{.block = make_cracked_block(shape)};
  tfe_mesh_t& mesh = *sealed.block.mesh;
  // Consecutive front vertices give the edges. A closed front repeats its first vertex at the end,
  // so its closing edge is included too.
  std::vector<int> edges;
  for (std::size_t i = 0; i + 1 < sealed.block.front.size(); ++i)
    edges.push_back(tfe_mesh_find_edge(mesh, {sealed.block.front[i], sealed.block.front[i + 1]}));
  tfe_seam_crack_t& seam = *sealed.seam;
  EXPECT_EQ(tfe_seam_set_front(mesh, seam, edges, kFrontLength, kFrontLength), kOk);
  EXPECT_EQ(tfe_seam_locate_surfaces(mesh, seam), kOk);
  EXPECT_EQ(tfe_seam_seal(mesh, seam), kOk);
  EXPECT_EQ(tfe_morph_rebuild_topology(mesh), kOk);
  EXPECT_EQ(tfe_seam_refresh(mesh, seam), kOk);
  sealed.before = snapshot_of(mesh);
  return sealed;
}

// How far the point lies outside the block along each axis, 0 inside.
Vec3 outside_by(const Vec3& p, double side) {
  // For a side of 4, x = 4.7 and x = -0.7 both give 0.7, and x = 2 gives 0.
  const auto excess = [side](double x) { return std::max({0.0, -x, x - side}); };
  return {excess(p.x), excess(p.y), excess(p.z)};
}

// The block starts at the origin, so its largest coordinate is its side. Call it before a layer is
// laid, since covering vertices lie outside the block and would enlarge the result.
double block_side(const tfe_mesh_t& mesh) {
  double side = 0;
  for (const int v : LiveIds(mesh.vertices)) side = std::max(side, max_component(mesh.point(v)));
  return side;
}

TEST(CoveringLayer, WrapsTheOuterSurfaceAndGoesWithTheExcludedTetrahedra) {
  for (const CrackShape shape : {CrackShape::Straight, CrackShape::Curved}) {
    SCOPED_TRACE(static_cast<int>(shape));
    SealedBlock sealed = seal(shape);
    tfe_mesh_t& mesh = *sealed.block.mesh;
    const int vertices_before = mesh.vertices.count;
    const int tetras_before = mesh.tetras.count;
    const double side = block_side(mesh);
    // A set, because neighbouring triangles share their vertices.
    std::set<int> outer_vertices;
    for (const int f : LiveIds(mesh.triangles)) {
      if (mesh.triangles.tag[f] == kOuterTag)
        outer_vertices.insert(mesh.triangles.vertices[f].begin(), mesh.triangles.vertices[f].end());
    }

    const Owned<tfe_cover_t> cover = tfe_cover_new();
    ASSERT_EQ(tfe_cover_lay(mesh, *cover, *sealed.seam, kFrontLength), kOk);
    ASSERT_TRUE(is_valid(mesh));
    EXPECT_EQ(cover->current_triangle, -1);
    EXPECT_TRUE(cover->search_all);
    for (const int f : sealed.seam->seam_triangles) EXPECT_FALSE(cover->is_exterior(f));

    // One covering vertex per outer vertex, and a centroid for each prism whose neighbours' diagonals went round it;
    // all off the body, a face's inner vertices along its normal by exactly the thickness.
    EXPECT_GE(mesh.vertices.count - vertices_before, static_cast<int>(outer_vertices.size()));
    std::vector<Vec3> added;
    // New vertices take the ids after the old count.
    for (int v = vertices_before + 1; v <= mesh.vertices.count; ++v) {
      added.push_back(mesh.point(v));
      EXPECT_GT(max_component(outside_by(mesh.point(v), side)), 0);
    }
    // Vertices lying on exactly one face of the block are the only ones with a single normal. For
    // x = 0 that is (-1, 0, 0), so the copy is expected at x = -kThickness. Those on edges and
    // corners of the block are skipped.
    int face_inner = 0;
    for (const int v : outer_vertices) {
      const Vec3& p = mesh.point(v);
      Vec3 normal;
      int on_faces = 0;
      for (int axis = 0; axis < 3; ++axis) {
        if (p[axis] == 0 || p[axis] == side) {
          normal[axis] = p[axis] == 0 ? -1 : 1;
          ++on_faces;
        }
      }
      if (on_faces != 1) continue;
      ++face_inner;
      const Vec3 copy = p + kThickness * normal;
      // The copy is looked up by position, as nothing here tells which new id belongs to which
      // outer vertex.
      EXPECT_TRUE(std::ranges::any_of(added, [&](const Vec3& q) { return distance(q, copy) < 1e-9 * side; }))
          << "no copy of vertex " << v;
    }
    // Without such vertices the loop above would pass without checking anything.
    EXPECT_GT(face_inner, 0);
    for (int t = tetras_before + 1; t <= mesh.tetras.count; ++t) {
      EXPECT_TRUE(mesh.tetras.is_excluded(t));
      // A neighbour of 0 means none, so a tetrahedron of the layer must not float free of the
      // others.
      EXPECT_TRUE(std::ranges::any_of(mesh.tetras.neighbours[t], [](int n) { return n != 0; }));
    }

    // Without the layer the body is what it was; so after a second layer on a new marking.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(tfe_mesh_purge_excluded_tets(mesh), kOk);
      ASSERT_EQ(tfe_mesh_compress_tetra_all(mesh), kOk);
      EXPECT_TRUE(is_valid(mesh, sealed.before));
      if (round == 0) {
        ASSERT_EQ(tfe_cover_lay(mesh, *cover, *sealed.seam, kFrontLength), kOk);
      }
    }
  }
}

TEST(CoveringLayer, BuildsNothingForAnEmbeddedCrack) {
  SealedBlock sealed = seal(CrackShape::Penny);
  tfe_mesh_t& mesh = *sealed.block.mesh;
  // The front of this crack closes inside the block, so the seam has no border on the outer
  // surface. The call must still succeed.
  ASSERT_TRUE(sealed.seam->border_edges.empty());
  const int tetras = mesh.tetras.count;
  const Owned<tfe_cover_t> cover = tfe_cover_new();
  EXPECT_EQ(tfe_cover_lay(mesh, *cover, *sealed.seam, kFrontLength), kOk);
  EXPECT_EQ(mesh.tetras.count, tetras);
}

TEST(CoveringLayer, MarksATriangleExteriorOnlyWithOneTetrahedronBesideIt) {
  SealedBlock sealed = seal(CrackShape::Straight);
  tfe_mesh_t& mesh = *sealed.block.mesh;
  const Owned<tfe_cover_t> cover = tfe_cover_new();
  // A deleted outer triangle is not exterior, whatever lies beside it.
  int outer = 1;
  while (mesh.triangles.tag[outer] != kOuterTag) ++outer;
  // Flag and count are raised together, so the walk over live ids below passes over this triangle.
  mesh.triangles.set(outer, TriangleFlag::Deleted);
  ++mesh.triangles.deleted;
  ASSERT_EQ(tfe_cover_mark_exterior_triangles(mesh, *cover, nullptr), kOk);
  for (const int f : LiveIds(mesh.triangles)) {
    // The lips are sealed by now, so the outer triangles alone may be marked.
    EXPECT_EQ(cover->is_exterior(f), mesh.triangles.tag[f] == kOuterTag) << f;
    if (cover->is_exterior(f)) {
      EXPECT_GT(cover->tetra_slots[f][0], 0);
    }
  }
  EXPECT_FALSE(cover->is_exterior(outer));
}

// Corner positions: a, b, c, a', b', c'.
constexpr std::array<Vec3, 6> kRightPrism{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}}};

// Takes the absolute value, so a split is judged by size and not by the orientation of its
// tetrahedra. Corners 0, 1, 2, 3 give 1/6.
double volume_of(const Tetra& t) {
  const Vec3& a = kRightPrism[t[0]];
  return std::abs(dot(cross(kRightPrism[t[1]] - a, kRightPrism[t[2]] - a), kRightPrism[t[3]] - a)) / 6;
}

TEST(PrismSplit, FillsThePrismWithThreeTetrahedraUnlessTheDiagonalsGoRound) {
  // The diagonal that each cut of each side leaves out.
  constexpr std::array<std::array<Edge, 2>, 3> kOtherDiagonal{
      {{{{1, 3}, {0, 4}}}, {{{2, 4}, {1, 5}}}, {{{2, 3}, {0, 5}}}}};
  for (int code = 0; code < 8; ++code) {
    // Bit i of the code is the cut of side i: code 4 gives {0, 0, 1} and code 3 gives {1, 1, 0},
    // the two cases in which no split into three tetrahedra exists.
    const PrismCuts cuts{code & 1, (code >> 1) & 1, (code >> 2) & 1};
    SCOPED_TRACE(code);
    const bool round = cuts == PrismCuts{0, 0, 1} || cuts == PrismCuts{1, 1, 0};
    EXPECT_EQ(tfe_hybsplit_cuts_go_round(cuts), round);
    std::array<Tetra, 3> split{};
    if (round) {
      EXPECT_EQ(tfe_hybsplit_three_tets(cuts, split), kFailure);
      continue;
    }
    ASSERT_EQ(tfe_hybsplit_three_tets(cuts, split), kOk);
    double volume = 0;
    for (const Tetra& t : split) {
      EXPECT_GT(volume_of(t), 0);
      volume += volume_of(t);
      for (int side = 0; side < 3; ++side) {
        // Cut 0 of side 0 runs from 0 to 4 and leaves out 1 to 3. A tetrahedron holding both 1 and
        // 3 would have that diagonal as an edge and not match the neighbour across the side.
        const Edge& crossing = kOtherDiagonal[side][cuts[side]];
        EXPECT_FALSE(holds(t, crossing[0]) && holds(t, crossing[1])) << "crosses the cut of side " << side;
      }
    }
    // Base 1/2 times height 1.
    EXPECT_DOUBLE_EQ(volume, 0.5);
  }
}

TEST(PrismSplit, CutsAPrismWithoutNeighboursAlongTheFirstDiagonals) {
  std::array<Tetra, 3> split{};
  ASSERT_EQ(tfe_hybsplit_three_tets({0, 1, 0}, split), kOk);
  // The cuts here run 0-4, 2-4 and 0-5, and the last tetrahedron holds all three. Sets ignore the
  // corner order within a tetrahedron, but the order of the three is fixed.
  const std::array<std::set<int>, 3> expected{{{0, 1, 4, 2}, {0, 4, 3, 5}, {4, 5, 2, 0}}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::set<int>(split[i].begin(), split[i].end()), expected[i]);
}

}  // namespace
}  // namespace tfe::test
