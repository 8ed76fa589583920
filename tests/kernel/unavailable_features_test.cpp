/*
 * Runs a table of entry points on fresh meshes and checks that a refusal returns failure with
 * exactly one message naming the feature, and that success leaves no message.
 */
#include "kernel/unavailable_features.h"

#include <gtest/gtest.h>

#include "kernel/constraints/domain_specification.h"
#include "support/mesh_fixtures.h"

namespace tfe {
namespace {


TEST(UnavailableFeatures, AreRefusedByNameExactlyWhenThereIsWorkForThem) {
  using Domains = DomainSpecification;
  const struct {
    int (*entry)(tfe_mesh_t&);
    const char* feature;  // null when there is nothing to do
    void (*prepare)(tfe_mesh_t&, Domains&);
  } cases[] = {
      {tfe_box_insert_on_symmetry_plane, "symmetry plane", [](tfe_mesh_t&, Domains&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    // Declared before the mesh and so destroyed after it, which lets a prepare step hang the
    // domains on the mesh.
    Domains domains;
    const test::TestMesh mesh;
    c.prepare(*mesh, domains);

    const bool refused = c.feature != nullptr;
    EXPECT_EQ(c.entry(*mesh), refused ? kFailure : kOk);
    ASSERT_EQ(mesh.messages().size(), refused ? 1U : 0U);
    if (!refused) continue;
    EXPECT_EQ(mesh.messages()[0].code, -1);
    EXPECT_TRUE(mesh.said("not available") && mesh.said(c.feature));
  }
}

}  // namespace
}  // namespace tfe
