#include "kernel/unavailable_features.h"

#include <gtest/gtest.h>

#include "kernel/constraints/domain_specification.h"
#include "support/mesh_fixtures.h"

namespace tfe {
namespace {

void add_group(GroupStore& store, const GroupStore::Group& group) { ASSERT_EQ(store.groups.push(group), kOk); }

void add_domain(tfe_mesh_t& mesh, DomainSpecification& domains, const DomainOptions& options) {
  ASSERT_EQ(tfe_domain_specification_add_constraint(domains, std::array{1}, std::array{1}, options), kOk);
  mesh.params.domain_specification = &domains;
  ASSERT_EQ(mesh.domains.emplace().push({.constraint = 1}), kOk);
}

TEST(UnavailableFeatures, AreRefusedByNameExactlyWhenThereIsWorkForThem) {
  using Domains = DomainSpecification;
  const struct {
    int (*entry)(tfe_mesh_t&);
    const char* feature;  // null when there is nothing to do
    void (*prepare)(tfe_mesh_t&, Domains&);
  } cases[] = {
      {tfe_box_insert_on_symmetry_plane, "symmetry plane", [](tfe_mesh_t&, Domains&) {}},
      {tfe_conform_hybrid_elements, nullptr,
       [](tfe_mesh_t& mesh, Domains&) { add_group(mesh.complexes, {.deleted = true}); }},
      {tfe_conform_hybrid_elements, "hybrid",
       [](tfe_mesh_t& mesh, Domains&) { add_group(mesh.complexes, {.member_count = 3}); }},
      {tfe_conform_hybrid_elements, nullptr,
       [](tfe_mesh_t& mesh, Domains&) {
         add_group(mesh.surface_complexes, {.member_count = 2});
         mesh.params.complex_enforce_face_conformity = false;
       }},
      {tfe_conform_hybrid_elements, "quadrangle",
       [](tfe_mesh_t& mesh, Domains&) {
         add_group(mesh.surface_complexes, {.member_count = 2});
         mesh.params.complex_enforce_face_conformity = true;
       }},
      {tfe_wrap_run, nullptr, [](tfe_mesh_t& mesh, Domains& domains) { add_domain(mesh, domains, {.keep = true}); }},
      {tfe_wrap_run, "wrapping", [](tfe_mesh_t& mesh, Domains&) { mesh.params.wrap.outside_component = true; }},
      {tfe_wrap_run, "wrapping",
       [](tfe_mesh_t& mesh, Domains& domains) { add_domain(mesh, domains, {.second_option = true}); }},
      {tfe_wrap_run, "wrapping",
       [](tfe_mesh_t& mesh, Domains& domains) { add_domain(mesh, domains, {.kind = DomainKind::Implicit}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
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
