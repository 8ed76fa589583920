/*
 * Tags a few edges of a small lattice, records the total length per tag, changes the tags and
 * checks what the later comparison says. The record has to be taken before the change, because the
 * comparison sets the mesh as it then stands against it. A different number of tags is a failure,
 * while a swapped tag or another length only brings a message. The last test covers the
 * environment variable that turns the check on.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "kernel/mesh/entity_slots.h"
#include "morphing/edge_length_check.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

constexpr int kFrontTag = 4;
constexpr int kFeatureTag = 7;
constexpr int kOtherFeatureTag = 8;
constexpr int kNewTag = 9;

struct Tagged {
  TestMesh mesh = make_lattice({.cells = 2});
  MorphingSpecification specification;
  MorphEdgeLengths record;
};

// Edges 1-3 carry the feature tag, 4-5 the other one and 6 the front's.
void tag_edges(Tagged& tagged) {
  tfe_mesh_t& mesh = *tagged.mesh;
  mesh.params.verbose = 1;
  for (int e = 1; e <= 6; ++e)
    ASSERT_EQ(mesh.edges.tag.set(e, e <= 3 ? kFeatureTag : e <= 5 ? kOtherFeatureTag : kFrontTag), kOk);
  // The front's tag has to be in the specification before the record is taken, since that is how
  // edge 6 is left out of it.
  ASSERT_EQ(tagged.specification.crack_front_edge_tags.push(kFrontTag), kOk);
  ASSERT_EQ(tfe_morph_record_edge_lengths(mesh, tagged.specification, tagged.record), kOk);
}

TEST(EdgeLengthCheck, RecordsTheLengthOfEachTagAwayFromTheFront) {
  Tagged tagged;
  tag_edges(tagged);
  const tfe_mesh_t& mesh = *tagged.mesh;
  // Tags and lengths run in parallel, so lengths[0] below is the sum over edges 1 to 3.
  ASSERT_TRUE(std::ranges::equal(tagged.record.tags, std::array{kFeatureTag, kOtherFeatureTag}));
  double feature = 0;
  for (int e = 1; e <= 3; ++e)
    feature += distance(mesh.point(mesh.edges.vertices[e][0]), mesh.point(mesh.edges.vertices[e][1]));
  EXPECT_DOUBLE_EQ(tagged.record.lengths[0], feature);
}

TEST(EdgeLengthCheck, FailsOnlyWhenTheNumberOfTagsChanges) {
  struct Case {
    const char* name;
    void (*change)(tfe_mesh_t& mesh);
    int status;
    const char* message;  // null for none
  };
  const Case cases[] = {
      {"unchanged", [](tfe_mesh_t&) {}, kOk, nullptr},
      {"front retagged", [](tfe_mesh_t& mesh) { ASSERT_EQ(mesh.edges.tag.set(6, 0), kOk); }, kOk, nullptr},
      {"a tag more", [](tfe_mesh_t& mesh) { ASSERT_EQ(mesh.edges.tag.set(7, kNewTag), kOk); }, kFailure,
       "Too many edges detected"},
      {"a tag less",
       [](tfe_mesh_t& mesh) {
         // Edges 4 and 5 both carry the other tag, so both must lose it before the number of tags
         // falls from two to one.
         mesh.edges.tag.reset(4);
         mesh.edges.tag.reset(5);
       },
       kFailure, "Not enough edges detected"},
      {"a tag replaced",
       [](tfe_mesh_t& mesh) {
         // One tag goes as another comes, so the count stays at two and the status stays kOk.
         ASSERT_EQ(mesh.edges.tag.set(4, kNewTag), kOk);
         ASSERT_EQ(mesh.edges.tag.set(5, kNewTag), kOk);
       },
       kOk, "New edge detected=9"},
      {"a feature stretched", [](tfe_mesh_t& mesh) { ASSERT_EQ(mesh.edges.tag.set(7, kFeatureTag), kOk); }, kOk,
       "Inonsistent edge length - edge tage=7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tagged tagged;
    tag_edges(tagged);
    tfe_mesh_t& mesh = *tagged.mesh;
    c.change(mesh);
    // Counted after the change, so that only messages of the comparison itself can make a
    // difference.
    const std::size_t before = tagged.mesh.messages().size();
    EXPECT_EQ(tfe_volume_morphing_verify_edge_lengths(mesh, tagged.specification, tagged.record), c.status);
    if (c.message == nullptr) {
      EXPECT_EQ(tagged.mesh.messages().size(), before);
    } else {
      EXPECT_TRUE(tagged.mesh.said(c.message));
    }
  }
}

TEST(EdgeLengthCheck, AnEmptyRecordAlwaysPasses) {
  Tagged tagged;
  tfe_mesh_t& mesh = *tagged.mesh;
  ASSERT_EQ(tfe_morph_record_edge_lengths(mesh, tagged.specification, tagged.record), kOk);
  EXPECT_TRUE(tagged.record.tags.empty());
  // Against a filled record this would be one tag too many; with nothing recorded it passes.
  ASSERT_EQ(mesh.edges.tag.set(1, kNewTag), kOk);
  EXPECT_EQ(tfe_volume_morphing_verify_edge_lengths(mesh, tagged.specification, tagged.record), kOk);
}

TEST(EdgeLengthCheck, IsOnWhileTheVariableIsSet) {
  // The environment belongs to the whole process, so the variable is cleared first, against a
  // setting from outside, and again at the end for the tests that follow.
  ASSERT_EQ(unsetenv(kEdgeLengthCheckVariable), 0);
  EXPECT_FALSE(tfe_morph_edge_length_check_on());
  ASSERT_EQ(setenv(kEdgeLengthCheckVariable, "", 1), 0);
  EXPECT_TRUE(tfe_morph_edge_length_check_on());
  ASSERT_EQ(unsetenv(kEdgeLengthCheckVariable), 0);
}

}  // namespace
}  // namespace tfe::test
