/*
 * Drives tfe_morph_apply on blocks with a ready-made crack and checks the status, the mesh and the
 * messages that come back. A test builds its own block, changes the targets or settings, applies
 * the pass, and reads the result by tag: front edges by kFrontTag, lips by their two lip tags.
 * Targets are in the host's coordinates and mesh points in the mesh frame, so one is converted
 * before the two are compared. The pass changes the mesh in place, so values to compare with are
 * taken before it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "morphing/cracked_block.h"
#include "morphing/edge_length_check.h"
#include "morphing/morphing_pass.h"
#include "support/failing_allocator.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

constexpr CrackShape kShapes[] = {CrackShape::Straight, CrackShape::Curved, CrackShape::Penny};
constexpr double kAdvance = 0.5 * kCrackSpacing;

// The way the front grows at a point of it, in the crack's plane.
Vec3 growth_direction(CrackShape shape, const Vec3& p) {
  if (shape != CrackShape::Penny) return {1, 0, 0};
  // The penny's centre lies at three spacings in x and y. Leaving z at 0 keeps the direction in
  // the crack's plane: a point one spacing beyond the centre in x gives (1, 0, 0). The centre
  // itself has no direction, as its norm would be 0.
  const Vec3 radial{p.x - 3 * kCrackSpacing, p.y - 3 * kCrackSpacing, 0};
  return radial / norm(radial);
}

void advance_targets(MorphingSpecification& specification, CrackShape shape, double length) {
  for (MorphingTarget& target : specification.targets)
    target.position += length * growth_direction(shape, target.position);
}

double distance_to_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 ab = b - a;
  // The clamp keeps the nearest point on the segment. From a = (0, 0, 0) to b = (10, 0, 0), the
  // point (13, 4, 0) gives 130 / 100, clamped to 1, and so the distance 5 to b instead of 4 to the
  // endless line. The ends must differ, or the division is 0 by 0.
  const double t = std::clamp(dot(p - a, ab) / squared_norm(ab), 0.0, 1.0);
  return distance(p, a + t * ab);
}

// The largest distance of a front-tagged vertex from the line through the targets.
double front_miss(const tfe_mesh_t& mesh, const std::vector<Vec3>& line) {
  // Measures one way, from the mesh's front to the line, so a front that covers just part of the
  // line can still score low. Without a front edge the result is 0; with one, but fewer than two
  // points in the line, it is kInfinity.
  double worst = 0;
  for (const int e : LiveIds(mesh.edges)) {
    if (mesh.edges.tag[e] != kFrontTag) continue;
    for (const int v : mesh.edges.vertices[e]) {
      double nearest = kInfinity;
      for (std::size_t i = 0; i + 1 < line.size(); ++i)
        nearest = std::min(nearest, distance_to_segment(mesh.point(v), line[i], line[i + 1]));
      worst = std::max(worst, nearest);
    }
  }
  return worst;
}

std::set<int> lip_vertices(const tfe_mesh_t& mesh, int tag, int& triangles) {
  std::set<int> vertices;
  triangles = 0;
  for (const int f : LiveIds(mesh.triangles)) {
    if (mesh.triangles.tag[f] != tag) continue;
    ++triangles;
    vertices.insert(mesh.triangles.vertices[f].begin(), mesh.triangles.vertices[f].end());
  }
  return vertices;
}

double block_side(const tfe_mesh_t& mesh) {
  double side = 0;
  for (const int v : LiveIds(mesh.vertices)) side = std::max(side, mesh.point(v).y);
  return side;
}

int count_said(const TestMesh& mesh, std::string_view text) {
  return static_cast<int>(std::ranges::count_if(mesh.messages(), [&](const HostMessage& m) { return m.text == text; }));
}

TEST(MorphingPass, AdvancesTheFrontByHalfAnEdgeAndOpensTheCrackAgain) {
  for (const CrackShape shape : kShapes) {
    SCOPED_TRACE(static_cast<int>(shape));
    CrackedBlock block = make_cracked_block(shape);
    tfe_mesh_t& mesh = *block.mesh;
    MorphingSpecification& specification = *block.specification;
    mesh.params.verbose = 1;
    const double volume = snapshot_of(mesh).volume;
    advance_targets(specification, shape, kAdvance);
    const std::vector<MorphingTarget> host_targets(specification.targets.begin(), specification.targets.end());
    std::vector<Vec3> line;
    for (const MorphingTarget& target : host_targets) line.push_back(mesh.frame.from_input(target.position));

    ASSERT_EQ(tfe_morph_apply(mesh), kOk);
    EXPECT_TRUE(is_valid(mesh));
    // Opening the lips again takes a little volume out of the block, so the old volume is met
    // within one percent, not to the last digit.
    EXPECT_NEAR(snapshot_of(mesh).volume, volume, 0.01 * volume);
    for (const int t : LiveIds(mesh.tetras)) EXPECT_FALSE(mesh.tetras.is_excluded(t)) << "a covering tetrahedron";
    EXPECT_LT(front_miss(mesh, line), 0.05 * kCrackSpacing);

    // Both lips are there again, alike, and meet only along the front.
    int lower = 0;
    int upper = 0;
    const std::set<int> lower_vertices = lip_vertices(mesh, kLowerLipTag, lower);
    const std::set<int> upper_vertices = lip_vertices(mesh, kUpperLipTag, upper);
    EXPECT_GT(lower, 0);
    EXPECT_EQ(lower, upper);
    std::set<int> front;
    for (const int e : LiveIds(mesh.edges)) {
      if (mesh.edges.tag[e] == kFrontTag) front.insert(mesh.edges.vertices[e].begin(), mesh.edges.vertices[e].end());
    }
    std::set<int> shared;
    // The intersection needs sorted inputs, which std::set gives. The front comes from edges and
    // the shared vertices from triangles, so equality fails both for lips still joined behind the
    // front and for a front vertex split in two.
    std::ranges::set_intersection(lower_vertices, upper_vertices, std::inserter(shared, shared.end()));
    EXPECT_EQ(shared, front);

    // An open front still ends on the outer faces y = 0 and y = side.
    std::map<int, int> front_edges_at;
    for (const int e : LiveIds(mesh.edges)) {
      if (mesh.edges.tag[e] != kFrontTag) continue;
      // A vertex inside the chain is counted twice and an end once: edges 4-9 and 9-12 give 4:1,
      // 9:2, 12:1, so 4 and 12 are the ends. On a closed front no vertex is counted once.
      for (const int v : mesh.edges.vertices[e]) ++front_edges_at[v];
    }
    const double side = block_side(mesh);
    int ends = 0;
    for (const auto& [v, count] : front_edges_at) {
      if (count != 1) continue;
      ++ends;
      EXPECT_TRUE(mesh.point(v).y == 0 || mesh.point(v).y == side) << mesh.point(v).y;
    }
    EXPECT_EQ(ends, shape == CrackShape::Penny ? 0 : 2);

    // The host's targets are as it gave them.
    ASSERT_EQ(specification.targets.count(), static_cast<int>(host_targets.size()));
    for (std::size_t i = 0; i < host_targets.size(); ++i) {
      EXPECT_EQ(specification.targets[static_cast<int>(i)].vertex, host_targets[i].vertex);
    }
    EXPECT_EQ(specification.pass_count, 1);
    EXPECT_EQ(count_said(block.mesh, "Mesh morphing number:  1 \n"), 1);
    EXPECT_EQ(count_said(block.mesh, "Applying incremental morphing, increment number = 1 \n"), 1);
    EXPECT_FALSE(block.mesh.said("increment number = 2"));
    EXPECT_EQ(count_said(block.mesh, "Mesh morphing completed...\n"), 1);
  }
}

TEST(MorphingPass, SaysNothingAtVerbosityZero) {
  CrackedBlock block = make_cracked_block(CrackShape::Straight);
  tfe_mesh_t& mesh = *block.mesh;
  mesh.params.verbose = 0;
  advance_targets(*block.specification, CrackShape::Straight, kAdvance);
  ASSERT_EQ(tfe_morph_apply(mesh), kOk);
  EXPECT_TRUE(block.mesh.messages().empty());
}

TEST(MorphingPass, RefusesFrontsItCannotMove) {
  struct Case {
    const char* name;
    void (*spoil)(CrackedBlock& block);
  };
  // Each entry spoils one thing in an otherwise usable block. In the swap, targets 0, 1, 2 become
  // 1, 0, 2, and no front edge joins 0 to 2.
  const Case cases[] = {
      {"no specification", [](CrackedBlock& block) { block.mesh->params.morphing_specification = nullptr; }},
      {"one target", [](CrackedBlock& block) { ASSERT_EQ(block.specification->targets.resize(1), kOk); }},
      {"targets not joined by an edge",
       [](CrackedBlock& block) { std::swap(block.specification->targets[0], block.specification->targets[1]); }},
      {"lips apart",
       [](CrackedBlock& block) {
         // Five times the 0.01 spacings within which these lips are paired by default.
         for (const int twin : block.twins) block.mesh->vertices.point[twin].z += 0.05 * kCrackSpacing;
       }},
      {"a target naming no vertex", [](CrackedBlock& block) { block.specification->targets[1].vertex = 0; }},
      {"a target at no point",
       [](CrackedBlock& block) {
         block.specification->targets[1].position.x = std::numeric_limits<double>::quiet_NaN();
       }},
      {"a target too far for the increments to be held",
       [](CrackedBlock& block) { block.specification->targets[1].position.x = 1e15; }},
      {"an anisotropic size field", [](CrackedBlock& block) { block.mesh->params.metric = MetricKind::Anisotropic; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrackedBlock block = make_cracked_block(CrackShape::Straight);
    c.spoil(block);
    EXPECT_EQ(tfe_morph_apply(*block.mesh), kFailure);
  }
}

TEST(MorphingPass, WithTheEdgeLengthCheckEndsWithoutTheClosingLine) {
  CrackedBlock block = make_cracked_block(CrackShape::Straight);
  tfe_mesh_t& mesh = *block.mesh;
  mesh.params.verbose = 1;
  // A feature line on the outside, which the pass must keep.
  int outer = 1;
  while (mesh.triangles.tag[outer] != kOuterTag) ++outer;
  const Triangle corners = mesh.triangles.vertices[outer];
  ASSERT_EQ(mesh.edges.tag.set(tfe_mesh_find_edge(mesh, {corners[0], corners[1]}), 9), kOk);
  advance_targets(*block.specification, CrackShape::Straight, kAdvance);
  ASSERT_EQ(setenv(kEdgeLengthCheckVariable, "1", 1), 0);
  // The status is held back until the variable is unset, so that a failed assertion on it cannot
  // end the test with the check still switched on for later tests in this process.
  const int status = tfe_morph_apply(mesh);
  ASSERT_EQ(unsetenv(kEdgeLengthCheckVariable), 0);
  EXPECT_EQ(status, kOk);
  EXPECT_FALSE(block.mesh.said("Mesh morphing completed"));
  EXPECT_FALSE(block.mesh.said("tfe_volume_morphing_verify_edge_lengths"));
}

// Memory that runs out anywhere in the pass ends it with a status, never with a broken mesh reported as morphed.
TEST(MorphingPass, SurvivesMemoryRunningOutAnywhere) {
  std::int64_t calls = 0;
  {
    CrackedBlock block = make_cracked_block(CrackShape::Straight);
    advance_targets(*block.specification, CrackShape::Straight, kAdvance);
    const std::int64_t before = allocation_calls();
    ASSERT_EQ(tfe_morph_apply(*block.mesh), kOk);
    calls = allocation_calls() - before;
  }
  constexpr int kSamples = 60;
  // About sixty failure points spread over the pass: 600 calls give a step of 10 and n = 1, 11,
  // ..., 591. With fewer than 60 calls the quotient is 0, and the step of 1 tries each call.
  for (std::int64_t n = 1; n <= calls; n += std::max<std::int64_t>(1, calls / kSamples)) {
    SCOPED_TRACE(n);
    CrackedBlock block = make_cracked_block(CrackShape::Straight);
    advance_targets(*block.specification, CrackShape::Straight, kAdvance);
    int status = kOk;
    {
      // The failure lives in these braces alone, after the block is built and before is_valid
      // runs, so that neither is struck by it.
      const FailingAllocation failure(n);
      status = tfe_morph_apply(*block.mesh);
    }
    // kOk is allowed, since the pass may get by without the memory it was refused; the mesh then
    // has to be valid.
    EXPECT_TRUE(status == kOk || status == kFailure || status == kNoMemory) << status;
    if (status == kOk) {
      EXPECT_TRUE(is_valid(*block.mesh));
    }
  }
}

// The next pass names the front by output ids, as an update after an output does.
TEST(MorphingPass, ReadsLaterTargetsByOutputId) {
  CrackedBlock block = make_cracked_block(CrackShape::Straight);
  tfe_mesh_t& mesh = *block.mesh;
  MorphingSpecification& specification = *block.specification;
  mesh.params.verbose = 1;
  advance_targets(specification, CrackShape::Straight, kAdvance);
  ASSERT_EQ(tfe_morph_apply(mesh), kOk);

  // The output numbers the vertices backwards.
  const int count = mesh.vertices.count;
  // With 5 vertices, 1 maps to 5 and 2 to 4, and the same formula maps back. Mesh ids taken for
  // output ids would thus name other vertices, save for the middle one of an odd count.
  const auto output_id = [count](int v) { return count + 1 - v; };
  LabelArray output;
  for (const int v : LiveIds(mesh.vertices)) ASSERT_EQ(output.set(v, output_id(v)), kOk);
  ASSERT_EQ(tfe_morph_map_output_vertex_ids(mesh, output), kOk);
  ASSERT_EQ(tfe_morph_set_linear_vertex_count(mesh, count), kOk);

  // The front in order, as output ids, each advanced again.
  std::vector<int> front;
  for (const int e : LiveIds(mesh.edges)) {
    if (mesh.edges.tag[e] == kFrontTag)
      front.insert(front.end(), mesh.edges.vertices[e].begin(), mesh.edges.vertices[e].end());
  }
  // Edges come in no set order and inner vertices appear twice. This front runs from face to face
  // along y, so sorting by y gives its order and puts the repeats side by side, as std::unique
  // needs.
  std::ranges::sort(front, [&](int a, int b) { return mesh.point(a).y < mesh.point(b).y; });
  front.erase(std::unique(front.begin(), front.end()), front.end());
  specification.targets.clear();
  for (const int v : front) {
    ASSERT_EQ(specification.targets.push({output_id(v), mesh.frame.to_input(mesh.point(v)) + Vec3{kAdvance, 0, 0}}),
              kOk);
  }
  const Snapshot before = snapshot_of(mesh);
  ASSERT_EQ(tfe_morph_apply(mesh), kOk);
  EXPECT_EQ(specification.pass_count, 2);
  EXPECT_TRUE(is_valid(mesh));
  EXPECT_NEAR(snapshot_of(mesh).volume, before.volume, 0.01 * before.volume);
  EXPECT_EQ(specification.targets[0].vertex, output_id(front[0])) << "the host's ids are kept";

  // A target off the front is refused: the block's corner is no crack vertex.
  specification.targets[1].vertex = output_id(1);
  EXPECT_EQ(tfe_morph_apply(mesh), kFailure);
}

}  // namespace
}  // namespace tfe::test
