/*
 * Checks the sizes that tfe_morph_volume gives the vertices around a crack front: the local size
 * near it, a linear ramp over the transition layers and the far size beyond. The expected values
 * are worked out again here from each vertex's distance to the front. Further tests call it twice
 * on one specification, whose sizes must stay as first set, and without front edges, which it must
 * refuse.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/mesh/entity_slots.h"
#include "morphing/cracked_block.h"
#include "morphing/front_sizes.h"

namespace tfe::test {
namespace {

constexpr double kFrontLength = kCrackSpacing;  // the average front length handed in
constexpr double kFarSize = kCrackSpacing;      // the fixture's size everywhere

// Each front edge adds both its ends, so inner vertices appear twice and half the list's length is
// the number of edges.
std::vector<int> front_vertices(const tfe_mesh_t& mesh) {
  std::vector<int> front;
  for (const int e : LiveIds(mesh.edges)) {
    if (mesh.edges.tag[e] == kFrontTag)
      front.insert(front.end(), mesh.edges.vertices[e].begin(), mesh.edges.vertices[e].end());
  }
  return front;
}

// Measures to the front's vertices and not to the edges between them.
double distance_to_front(const tfe_mesh_t& mesh, const std::vector<int>& front, int v) {
  double nearest = kInfinity;
  for (const int s : front) nearest = std::min(nearest, distance(mesh.point(s), mesh.point(v)));
  return nearest;
}

TEST(FrontSizes, GradesFromTheLocalSizeAtTheFrontToTheFarField) {
  struct Case {
    int transition_layers;
  };
  for (const Case c : {Case{1}, Case{0}}) {
    SCOPED_TRACE(c.transition_layers);
    CrackedBlock block = make_cracked_block(CrackShape::Straight);
    tfe_mesh_t& mesh = *block.mesh;
    MorphingSpecification& specification = *block.specification;
    specification.local_size_layers = 1;
    specification.size_transition_layers = c.transition_layers;
    const std::vector<int> front = front_vertices(mesh);
    ASSERT_EQ(tfe_morph_volume(mesh, specification, static_cast<int>(front.size() / 2), kFrontLength), kOk);

    const double local = 0.667 * kFrontLength;
    EXPECT_DOUBLE_EQ(specification.local_size, local);
    EXPECT_DOUBLE_EQ(specification.global_size, kFarSize);
    const double local_distance = kFrontLength;
    // Without transition layers this equals local_distance, so the ramp below is never entered and
    // its division by zero never happens.
    const double global_distance = (1 + c.transition_layers) * kFrontLength;
    for (const int v : LiveIds(mesh.vertices)) {
      if (mesh.vertices.tetra[v] == 0) continue;
      const double d = distance_to_front(mesh, front, v);
      double expected = kFarSize;
      if (d < local_distance) {
        expected = local;
      } else if (d < global_distance) {
        // At d = 1414 with one transition layer: 0.414 * (1000 - 667) + 667 = 805. A vertex at
        // exactly 1000 gets 667 from the ramp's start, but 1000 when there is no ramp.
        expected = (d - local_distance) / (global_distance - local_distance) * (kFarSize - local) + local;
      }
      EXPECT_NEAR(mesh.vertices.size[v], expected, 1e-9 * kFarSize) << "vertex " << v << " at " << d;
    }
    EXPECT_EQ(specification.triangles_to_optimise.count(), mesh.triangles.count - mesh.triangles.deleted);
  }
}

TEST(FrontSizes, KeepsTheTargetSizesOfTheFirstPass) {
  CrackedBlock block = make_cracked_block(CrackShape::Penny);
  tfe_mesh_t& mesh = *block.mesh;
  MorphingSpecification& specification = *block.specification;
  specification.local_size_layers = 1;
  specification.size_transition_layers = 1;
  ASSERT_EQ(tfe_morph_volume(mesh, specification, 4, kFrontLength), kOk);
  const double global = specification.global_size;
  // Tripled sizes and a doubled front length would both show if the second call worked the targets
  // out again: the local size would become 1334 instead of 667.
  for (const int v : LiveIds(mesh.vertices)) mesh.vertices.size[v] *= 3;
  ASSERT_EQ(tfe_morph_volume(mesh, specification, 4, 2 * kFrontLength), kOk);
  EXPECT_DOUBLE_EQ(specification.global_size, global);
  EXPECT_DOUBLE_EQ(specification.local_size, 0.667 * kFrontLength);
}

TEST(FrontSizes, RefusesAFrontWithoutEdges) {
  CrackedBlock block = make_cracked_block(CrackShape::Straight);
  tfe_mesh_t& mesh = *block.mesh;
  // The edges still carry the front's tag here, so the count of zero alone must be refused. The
  // tags go only afterwards, for the opposite case of a count without edges.
  EXPECT_EQ(tfe_morph_volume(mesh, *block.specification, 0, kFrontLength), kFailure);
  for (const int e : LiveIds(mesh.edges)) mesh.edges.tag.reset(e);
  EXPECT_EQ(tfe_morph_volume(mesh, *block.specification, 4, kFrontLength), kFailure);
}

}  // namespace
}  // namespace tfe::test
