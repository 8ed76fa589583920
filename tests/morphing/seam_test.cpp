/*
 * Walks a cracked block through the stages of a seam one at a time: take the front, locate the two
 * lips, seal them into one internal surface, refresh the lists, and build the two lips again. One
 * tfe_seam_crack_t carries the pairs, lists and state from stage to stage, and the order counts,
 * since sealing is refused unless lips have been located and not yet sealed. The mesh changes
 * under way, so what has to survive is mostly compared by point, tag or count, not by vertex id.
 * Two callbacks decide whether building leaves the lips in place or parts them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/search/tetra_search.h"
#include "morphing/cracked_block.h"
#include "morphing/seam_lists.h"
#include "morphing/seam_rebuild.h"
#include "morphing/seam_sealing.h"
#include "morphing/seam_tags.h"
#include "operators/vertex_move.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

// Straight and Curved have open fronts that end on the block's border; Penny has a closed one,
// listed with its first vertex again at the end.
constexpr CrackShape kShapes[] = {CrackShape::Straight, CrackShape::Curved, CrackShape::Penny};
constexpr double kTolerance = 0.01 * kCrackSpacing;  // derived from the shortest front edge

std::vector<int> front_edges_of(const tfe_mesh_t& mesh, const std::vector<int>& front) {
  std::vector<int> edges;
  // A closed front repeats its first vertex, so the same loop closes it: {4, 9, 12, 4} gives 4-9,
  // 9-12 and 12-4. Adding 1 to i, not taking 1 from the unsigned size, keeps an empty front from
  // wrapping round.
  for (std::size_t i = 0; i + 1 < front.size(); ++i)
    edges.push_back(tfe_mesh_find_edge(mesh, {front[i], front[i + 1]}));
  return edges;
}

int locate(tfe_mesh_t& mesh, tfe_seam_crack_t& seam, const std::vector<int>& front) {
  const std::vector<int> edges = front_edges_of(mesh, front);
  TFE_TRY(tfe_seam_set_front(mesh, seam, edges, kCrackSpacing, kCrackSpacing));
  // kOk says that the search ran, not that it found a seam; callers read the seam's state for
  // that.
  return tfe_seam_locate_surfaces(mesh, seam);
}

// What the morphing pass does between sealing and the morph: the connectivity again, then the lists from the tags.
int seal_and_refresh(tfe_mesh_t& mesh, tfe_seam_crack_t& seam) {
  TFE_TRY(tfe_seam_seal(mesh, seam));
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  return tfe_seam_refresh(mesh, seam);
}

int stay(tfe_mesh_t&, int, const Vec3&, bool& moved, void*) {
  // Reports success without a move, which lets the rebuild go on with the lips at the same points.
  moved = false;
  return kOk;
}

// The whole way when the tetrahedra round the vertex stay positive.
int move_if_valid(tfe_mesh_t& mesh, int v, const Vec3& target, bool& moved, void*) {
  tfe_ball_t ball;
  // Lip vertices lie on the boundary once the crack is open, where the tetrahedra do not close
  // round them; such a ball has to be accepted.
  ball.state = BALL_OPEN_ALLOWED;
  bool collected = false;
  TFE_TRY(tfe_mesh_collect_ball_of(mesh, ball, v, collected));
  // Set before the early return, so the caller gets a defined answer there too. A ball that was
  // not collected counts as a vertex that stays, not as an error.
  moved = false;
  if (!collected) return kOk;
  return tfe_op_move_vertex_to(mesh, ball, target, {.min_volume = 1e-3}, moved);
}

std::vector<int> triangles_tagged(const tfe_mesh_t& mesh, int tag) {
  std::vector<int> found;
  for (const int f : LiveIds(mesh.triangles)) {
    if (mesh.triangles.tag[f] == tag) found.push_back(f);
  }
  return found;
}

std::set<int> vertices_of(const tfe_mesh_t& mesh, const std::vector<int>& triangles) {
  std::set<int> vertices;
  for (const int f : triangles) vertices.insert(mesh.triangles.vertices[f].begin(), mesh.triangles.vertices[f].end());
  return vertices;
}

std::vector<Vec3> points_of(const tfe_mesh_t& mesh, const std::vector<int>& vertices) {
  // Copies of the points in the given order, repeats included, to hold against the mesh after its
  // vertices have been renumbered or removed.
  std::vector<Vec3> points;
  for (const int v : vertices) points.push_back(mesh.point(v));
  return points;
}

std::vector<Vec3> front_points(const tfe_mesh_t& mesh) {
  std::vector<Vec3> points;
  for (const int e : LiveIds(mesh.edges)) {
    if (mesh.edges.tag[e] != kFrontTag) continue;
    for (const int v : mesh.edges.vertices[e]) points.push_back(mesh.point(v));
  }
  // Ordering by coordinates makes two lists comparable even when edges and vertices have new ids.
  // A point where two front edges meet appears twice.
  std::ranges::sort(points, [](const Vec3& a, const Vec3& b) { return to_array(a) < to_array(b); });
  return points;
}

// Both lips have their triangles and share only the front's vertices.
void expect_two_lips(const tfe_mesh_t& mesh, const CrackedBlock& block) {
  const std::vector<int> lower = triangles_tagged(mesh, kLowerLipTag);
  const std::vector<int> upper = triangles_tagged(mesh, kUpperLipTag);
  EXPECT_EQ(lower.size(), static_cast<std::size_t>(block.lip_triangles));
  EXPECT_EQ(upper.size(), lower.size());
  std::set<Vec3, bool (*)(const Vec3&, const Vec3&)> shared(
      [](const Vec3& a, const Vec3& b) { return to_array(a) < to_array(b); });
  const std::set<int> upper_vertices = vertices_of(mesh, upper);
  for (const int v : vertices_of(mesh, lower)) {
    // Sharing is judged by vertex id. Two twins at one point are still two vertices, so lips that
    // touch but are cut apart do not count as joined.
    if (upper_vertices.contains(v)) shared.insert(mesh.point(v));
  }
  std::set<Vec3, bool (*)(const Vec3&, const Vec3&)> front(
      [](const Vec3& a, const Vec3& b) { return to_array(a) < to_array(b); });
  for (const Vec3& p : front_points(mesh)) front.insert(p);
  EXPECT_TRUE(std::ranges::equal(shared, front));
}

TEST(SeamLocation, PairsTheLipsFromTheFront) {
  for (const CrackShape shape : kShapes) {
    SCOPED_TRACE(static_cast<int>(shape));
    CrackedBlock block = make_cracked_block(shape);
    tfe_mesh_t& mesh = *block.mesh;
    const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
    ASSERT_EQ(locate(mesh, *seam, block.front), kOk);

    EXPECT_EQ(seam->state, SeamState::Located);
    EXPECT_DOUBLE_EQ(seam->proximity_tolerance, kTolerance);
    EXPECT_EQ(seam->seam_triangles.count(), block.lip_triangles);
    for (const int f : seam->seam_triangles) {
      EXPECT_EQ(mesh.triangles.tag[f], kLowerLipTag);
      EXPECT_EQ(mesh.triangles.tag[seam->triangle_pairs.value_or(f, 0)], kUpperLipTag);
    }
    // Every twin is paired with the vertex at its point, and every front vertex with itself.
    EXPECT_EQ(seam->vertex_pairs.count(),
              static_cast<int>(block.twins.size() + std::set(block.front.begin(), block.front.end()).size()));
    for (int entry = 1; entry <= seam->vertex_pairs.count(); ++entry) {
      EXPECT_EQ(mesh.point(seam->vertex_pairs.key(entry)), mesh.point(seam->vertex_pairs.value(entry)));
    }
    EXPECT_EQ(seam->border_edges.count(), seam->side2_border_edges.count());
    EXPECT_EQ(seam->border_edges.empty(), shape == CrackShape::Penny);
    EXPECT_EQ(seam->reference_normal, (Vec3{0, 0, -1})) << "into the tetrahedra below the lower lip";
  }
}

TEST(SeamLocation, FindsNoSeamWhenTheLipsLieFartherApartThanTheTolerance) {
  CrackedBlock block = make_cracked_block(CrackShape::Straight);
  tfe_mesh_t& mesh = *block.mesh;
  // Apart in one coordinate only.
  for (const int twin : block.twins) mesh.vertices.point[twin].z += 2 * kTolerance;
  const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
  // Finding no lips is no error: the seam is left Closed with an empty list, and sealing then
  // refuses it.
  ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
  EXPECT_EQ(seam->state, SeamState::Closed);
  EXPECT_TRUE(seam->seam_triangles.empty());
  EXPECT_EQ(tfe_seam_seal(mesh, *seam), kFailure);
}

// A tolerance that the host gives replaces the one derived from the front: lips twice the derived tolerance apart pair
// under three times it, and not under the derived tolerance given again.
TEST(SeamLocation, TheHostsProximityToleranceDecidesWhetherTheLipsPair) {
  const struct {
    double tolerance;
    SeamState state;
  } cases[] = {{3 * kTolerance, SeamState::Located}, {kTolerance, SeamState::Closed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tolerance);
    CrackedBlock block = make_cracked_block(CrackShape::Straight);
    tfe_mesh_t& mesh = *block.mesh;
    for (const int twin : block.twins) mesh.vertices.point[twin].z += 2 * kTolerance;
    mesh.params.seam_crack_proximity_tol = c.tolerance;
    const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
    ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
    EXPECT_EQ(seam->state, c.state);
    EXPECT_EQ(seam->seam_triangles.count(), c.state == SeamState::Located ? block.lip_triangles : 0);
  }
}

TEST(SeamLocation, RefusesLipsThatShareATagOrASecondSideOfSeveralTags) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared);
    CrackedBlock block = make_cracked_block(CrackShape::Straight);
    tfe_mesh_t& mesh = *block.mesh;
    const std::vector<int> upper = triangles_tagged(mesh, kUpperLipTag);
    // Shared: every upper triangle takes the lower lip's tag. Otherwise half of them take another tag.
    for (std::size_t i = 0; i < upper.size(); ++i) {
      if (shared || i % 2 == 0) {
        ASSERT_EQ(mesh.triangles.tag.set(upper[i], shared ? kLowerLipTag : 7), kOk);
      }
    }
    // With no tags listed for the second side, they have to be read off the triangles, where they
    // are either the first side's or two different ones.
    block.specification->seam_surface2_tags.clear();
    const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
    EXPECT_EQ(locate(mesh, *seam, block.front), kFailure);
    // Located is the state that sealing accepts, so a refusal must not leave it behind.
    EXPECT_NE(seam->state, SeamState::Located);
  }
}

TEST(SeamLocation, TagsAnUntaggedCrackWithTagsThatTheMeshDoesNotUse) {
  CrackedBlock block = make_cracked_block(CrackShape::Penny);
  tfe_mesh_t& mesh = *block.mesh;
  MorphingSpecification& specification = *block.specification;
  for (const int tag : {kLowerLipTag, kUpperLipTag}) {
    for (const int f : triangles_tagged(mesh, tag)) mesh.triangles.tag.reset(f);
  }
  for (const int e : LiveIds(mesh.edges)) mesh.edges.tag.reset(e);
  // The outer faces already carry the first new lip tag, and an edge the first new front tag.
  for (const int f : triangles_tagged(mesh, kOuterTag)) ASSERT_EQ(mesh.triangles.tag.set(f, 101), kOk);
  const Triangle& outer = mesh.triangles.vertices[triangles_tagged(mesh, 101).front()];
  ASSERT_EQ(mesh.edges.tag.set(tfe_mesh_find_edge(mesh, {outer[0], outer[1]}), 103), kOk);
  // With these lists empty the host names no tags, so the search has to choose them and write them
  // back here.
  specification.seam_surface1_tags.clear();
  specification.seam_surface2_tags.clear();
  specification.crack_front_edge_tags.clear();

  const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
  ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
  // Triangles and edges are looked at apart. Triangles use 101, so the lips take 102 and 103,
  // although an edge has 103; that edge pushes the front's tag on to 104.
  EXPECT_TRUE(std::ranges::equal(specification.crack_front_edge_tags, std::array{104}));
  EXPECT_TRUE(std::ranges::equal(specification.seam_surface1_tags, std::array{102}));
  EXPECT_TRUE(std::ranges::equal(specification.seam_surface2_tags, std::array{103}));
  for (const int e : seam->front_edges) {
    EXPECT_EQ(mesh.edges.tag[e], 104);
    EXPECT_FALSE(mesh.edges.has(e, EdgeFlag::Generated));
  }
  EXPECT_EQ(static_cast<int>(triangles_tagged(mesh, 102).size()), block.lip_triangles);
  EXPECT_EQ(static_cast<int>(triangles_tagged(mesh, 103).size()), block.lip_triangles);
}

TEST(SeamSealing, ClosesTheCrackIntoOneInternalSurface) {
  for (const CrackShape shape : kShapes) {
    SCOPED_TRACE(static_cast<int>(shape));
    CrackedBlock block = make_cracked_block(shape);
    tfe_mesh_t& mesh = *block.mesh;
    const Snapshot before = snapshot_of(mesh);
    const int vertices = mesh.vertices.count;
    const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
    ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
    ASSERT_EQ(seal_and_refresh(mesh, *seam), kOk);

    EXPECT_EQ(seam->state, SeamState::Closed);
    // Each twin is merged into the vertex it was paired with: 500 vertices with 20 twins leave
    // 480.
    EXPECT_EQ(mesh.vertices.count, vertices - static_cast<int>(block.twins.size()));
    EXPECT_TRUE(is_valid(mesh, before, Keep::Volume));
    EXPECT_TRUE(holds_its_surface(mesh));
    EXPECT_TRUE(triangles_tagged(mesh, kUpperLipTag).empty());
    EXPECT_EQ(seam->seam_triangles.count(), block.lip_triangles);
    for (const int f : seam->seam_triangles) {
      int above = 0;
      int below = 0;
      // 0 stands for no tetrahedron. A lip triangle of the open crack has one on a single side;
      // after sealing, the surface lies inside the block and has two.
      ASSERT_EQ(tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[f], true, above, below), kOk);
      EXPECT_TRUE(above != 0 && below != 0) << "a tetrahedron on each side";
    }
    EXPECT_EQ(tfe_seam_seal(mesh, *seam), kFailure) << "sealed already";
  }
}

TEST(SeamLists, ChainTheFrontAlongTheTargetsAndRenumberThem) {
  for (const CrackShape shape : kShapes) {
    SCOPED_TRACE(static_cast<int>(shape));
    CrackedBlock block = make_cracked_block(shape);
    tfe_mesh_t& mesh = *block.mesh;
    const std::vector<Vec3> front = points_of(mesh, block.front);
    const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
    ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
    ASSERT_EQ(seal_and_refresh(mesh, *seam), kOk);

    const tfe_intlist_t& vertices = seam->front_vertices;
    ASSERT_EQ(vertices.count(), static_cast<int>(front.size()));
    for (int i = 0; i < vertices.count(); ++i) {
      EXPECT_EQ(mesh.point(vertices[i]), front[i]);
      EXPECT_EQ(block.specification->targets[i].vertex, vertices[i]);
    }
    for (int i = 0; i < seam->front_edges.count(); ++i) {
      // Edge i joins vertices i and i + 1, so n vertices go with n - 1 edges, on a closed front
      // too because its first vertex is repeated. The order in which an edge stores its ends is
      // free.
      EXPECT_TRUE(match::AnyOrder::same(mesh.edges.vertices[seam->front_edges[i]], Edge{vertices[i], vertices[i + 1]}));
    }
    EXPECT_EQ(vertices.front() == vertices.back(), shape == CrackShape::Penny);
    EXPECT_EQ(seam->border_edges.empty(), shape == CrackShape::Penny);
  }
}

TEST(SeamLists, RefuseAFrontThatTheTargetsDoNotSpan) {
  CrackedBlock block = make_cracked_block(CrackShape::Straight);
  tfe_mesh_t& mesh = *block.mesh;
  const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
  ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
  // Removed after locate, which works from the block's own front list, so the failure belongs to a
  // later step.
  block.specification->targets.pop();  // the last front edge joins no two targets
  EXPECT_EQ(seal_and_refresh(mesh, *seam), kFailure);
}

TEST(SeamLists, RewriteEveryOtherTargetOnMidEdgeNodesAndRefuseTooMany) {
  for (const CrackShape shape : {CrackShape::Straight, CrackShape::Penny}) {
    SCOPED_TRACE(static_cast<int>(shape));
    CrackedBlock block = make_cracked_block(shape);
    tfe_mesh_t& mesh = *block.mesh;
    MorphingSpecification& specification = *block.specification;
    const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
    ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
    ASSERT_EQ(seal_and_refresh(mesh, *seam), kOk);

    // A target on a mid-edge node between each two on front vertices.
    const int m = seam->front_vertices.count();
    // Meant to name no vertex of this small mesh, so a value that survives was left alone and not
    // renumbered by chance.
    constexpr int kMidEdgeNode = 1'000'000;
    specification.linear_targets = false;
    specification.targets.clear();
    // With m = 4 front vertices there are 7 targets: 0, 2, 4, 6 belong to the front vertices 0 to
    // 3, and 1, 3, 5 lie between them.
    for (int i = 0; i < 2 * m - 1; ++i) ASSERT_EQ(specification.targets.push({kMidEdgeNode, {}}), kOk);
    ASSERT_EQ(tfe_seam_renumber_targets(mesh, *seam), kOk);
    for (int i = 0; i < 2 * m - 1; ++i) {
      EXPECT_EQ(specification.targets[i].vertex, i % 2 == 0 ? seam->front_vertices[i / 2] : kMidEdgeNode);
    }
    // Two more name a front vertex past the last.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(specification.targets.push({kMidEdgeNode, {}}), kOk);
    EXPECT_EQ(tfe_seam_renumber_targets(mesh, *seam), kFailure);
  }
}

TEST(SeamRebuild, WithoutAMoveGivesBackTheCrack) {
  for (const CrackShape shape : kShapes) {
    SCOPED_TRACE(static_cast<int>(shape));
    CrackedBlock block = make_cracked_block(shape);
    tfe_mesh_t& mesh = *block.mesh;
    const Snapshot before = snapshot_of(mesh);
    const std::vector<Vec3> front = front_points(mesh);
    const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
    ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
    ASSERT_EQ(seal_and_refresh(mesh, *seam), kOk);
    ASSERT_EQ(tfe_seam_build(mesh, *seam, {&stay, nullptr}), kOk);

    EXPECT_TRUE(is_valid(mesh, before));
    EXPECT_TRUE(holds_its_surface(mesh));
    EXPECT_EQ(front_points(mesh), front);
    expect_two_lips(mesh, block);
    // The gap is settled and stored even though the callback moved nothing: three times 0.01
    // spacings, for a later pass to use.
    EXPECT_DOUBLE_EQ(block.specification->seam_opening_gap, 3 * kTolerance);
  }
}

TEST(SeamRebuild, OpensTheLipsByTheGap) {
  for (const CrackShape shape : kShapes) {
    SCOPED_TRACE(static_cast<int>(shape));
    CrackedBlock block = make_cracked_block(shape);
    tfe_mesh_t& mesh = *block.mesh;
    const Snapshot before = snapshot_of(mesh);
    const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
    ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
    ASSERT_EQ(seal_and_refresh(mesh, *seam), kOk);
    ASSERT_EQ(tfe_seam_build(mesh, *seam, {&move_if_valid, nullptr}), kOk);

    // The lips part everywhere but at the front, which stays.
    EXPECT_TRUE(is_valid(mesh));
    // The lips are drawn back into the block on both sides, so the volume must fall; equality
    // would mean that nothing opened.
    EXPECT_LT(snapshot_of(mesh).volume, before.volume);
    EXPECT_TRUE(holds_its_surface(mesh));
    expect_two_lips(mesh, block);
    const double gap = 3 * kTolerance;
    EXPECT_DOUBLE_EQ(block.specification->seam_opening_gap, gap);
    const double plane = crack_height(shape);
    // By now the pairs hold the vertices that were parted. Front vertices, which locate paired
    // with themselves, cannot be among them, as they stay in the plane and would fail both checks.
    // A gap of 0.03 spacings puts each lip 0.015 from the plane.
    for (int entry = 1; entry <= seam->vertex_pairs.count(); ++entry) {
      const Vec3& lower = mesh.point(seam->vertex_pairs.key(entry));
      const Vec3& upper = mesh.point(seam->vertex_pairs.value(entry));
      EXPECT_NEAR(lower.z, plane - gap / 2, 1e-9);
      EXPECT_NEAR(upper.z, plane + gap / 2, 1e-9);
    }
  }
}

// A front that turns round a corner triangle of the seam cuts that corner off, and the triangle leaves the seam. A
// corner triangle that is not on the seam, as when the lips' tags disagree with the front's, makes no front of this
// seam, and the rebuild refuses it.
TEST(SeamRebuild, RefusesAFrontRoundATriangleOffTheSeam) {
  CrackedBlock block = make_cracked_block(CrackShape::Straight);
  tfe_mesh_t& mesh = *block.mesh;
  const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
  ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
  ASSERT_EQ(seal_and_refresh(mesh, *seam), kOk);
  // The edge_faces calls below read what this builds, and it has to follow sealing, which changes
  // the triangles.
  ASSERT_EQ(tfe_mesh_build_edge_faces(mesh), kOk);

  // The seam triangle on a front edge, with the seam beyond one of its other sides cut away, is a corner: the front
  // runs along that edge and turns along the side.
  const int along = seam->front_edges[0];
  ASSERT_EQ(tfe_mesh_edge_faces(mesh, along).count(), 1);
  const int corner = tfe_mesh_edge_faces(mesh, along).item(0);
  const Triangle corners = mesh.triangles.vertices[corner];
  int turn = 0, beyond = 0;
  for (int k = 0; k < 3 && turn == 0; ++k) {
    const int side = tfe_mesh_find_edge(mesh, {corners[k], corners[(k + 1) % 3]});
    const Incident faces = tfe_mesh_edge_faces(mesh, side);
    // Passes over the front edge itself and sides without a second triangle, as there must be
    // something beyond the side to cut away.
    if (side == along || faces.count() != 2) continue;
    turn = side;
    beyond = faces.item(0) == corner ? faces.item(1) : faces.item(0);
  }
  ASSERT_NE(turn, 0);
  tfe_mesh_delete_face(mesh, beyond);
  // Takes the tag off the rest of the front, so that two sides of the corner are all that is left
  // of it once turn is tagged.
  for (const int e : LiveIds(mesh.edges)) {
    if (mesh.edges.tag[e] == kFrontTag && e != along) mesh.edges.tag.reset(e);
  }
  ASSERT_EQ(tfe_seam_tag_edge(mesh, turn, kFrontTag), kOk);
  // This is the contradiction under test: the front runs round the triangle, while its tag says
  // that it belongs to the outer surface.
  ASSERT_EQ(tfe_seam_tag_triangle(mesh, corner, kOuterTag), kOk);
  EXPECT_EQ(tfe_seam_build(mesh, *seam, {&stay, nullptr}), kFailure);
}

TEST(SeamRebuild, ALaterPassOpensByHalfTheStoredGap) {
  CrackedBlock block = make_cracked_block(CrackShape::Penny);
  tfe_mesh_t& mesh = *block.mesh;
  // Stands for the gap that an earlier pass stored. It replaces both derived values: the tolerance
  // becomes 2 * 40 = 80, and the gap stays 40 instead of growing to three times the tolerance,
  // 240.
  block.specification->seam_opening_gap = 40;
  const Owned<tfe_seam_crack_t> seam = tfe_seam_new();
  ASSERT_EQ(locate(mesh, *seam, block.front), kOk);
  EXPECT_DOUBLE_EQ(seam->proximity_tolerance, 80) << "twice the gap";
  ASSERT_EQ(seal_and_refresh(mesh, *seam), kOk);
  ASSERT_EQ(tfe_seam_build(mesh, *seam, {&move_if_valid, nullptr}), kOk);
  EXPECT_DOUBLE_EQ(block.specification->seam_opening_gap, 40);
  for (int entry = 1; entry <= seam->vertex_pairs.count(); ++entry) {
    // Half the gap goes to each lip, 20 and 20, so the two vertices of a pair end 40 apart.
    EXPECT_NEAR(mesh.point(seam->vertex_pairs.value(entry)).z - mesh.point(seam->vertex_pairs.key(entry)).z, 40, 1e-9);
  }
}

}  // namespace
}  // namespace tfe::test
