#include "views/polybody.h"

#include <gtest/gtest.h>

#include <utility>

#include "kernel/constraints/domain_specification.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "support/mesh_fixtures.h"
#include "support/released.h"

namespace tfe {
namespace {

// Two tetrahedra, each an implicit domain of its own, on either side of the triangle (2, 3, 4). The skin of the
// first carries the tag of that triangle, the skin of the second another. The first tetrahedron reaches the triangle
// between them before its skin, so the face between the domains is the first patch to grow.
class TwoDomains : public testing::Test {
 protected:
  static constexpr int kFirstTag = 1;
  static constexpr int kSecondTag = 2;

  TwoDomains()
      : owner_(test::make_mesh({{0.2, 0.2, -1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 1}},
                               {{1, 2, 3, 4}, {5, 2, 4, 3}})),
        mesh_(*owner_) {
    between_ = test::add_triangle(mesh_, {2, 3, 4}, kFirstTag);
    EXPECT_GT(between_, 0);
    for (const int f : LiveIds(mesh_.triangles)) {
      const Triangle& corners = mesh_.triangles.vertices[f];
      if (corners[0] == 5 || corners[1] == 5 || corners[2] == 5) {
        EXPECT_EQ(mesh_.triangles.tag.set(f, kSecondTag), kOk);
      }
    }

    for (int c = 0; c < 2; ++c) {
      DomainConstraint implicit;
      implicit.kind = DomainKind::Implicit;
      EXPECT_EQ(specification_.constraints.push(std::move(implicit)), kOk);
    }
    mesh_.params.domain_specification = &specification_;
    EXPECT_EQ(create_array(mesh_.tetras, mesh_.tetras.domain, 1), kOk);
    mesh_.tetras.domain[2] = 2;
    auto& domains = mesh_.domains.emplace();
    EXPECT_EQ(domains.push({.tag = 10, .constraint = 1, .in_use = true}), kOk);
    EXPECT_EQ(domains.push({.tag = 20, .constraint = 2, .in_use = true}), kOk);

    EXPECT_EQ(tfe_mesh_ensure_volume_connectivity(mesh_), kOk);
    EXPECT_EQ(tfe_mesh_build_edge_faces(mesh_), kOk);
  }

  test::TestMesh owner_;
  tfe_mesh_t& mesh_;
  DomainSpecification specification_;
  int between_ = 0;
};

// Where the face between the domains meets the skin of its tag, it stops: that skin bounds the first domain only.
TEST_F(TwoDomains, TheFaceBetweenThemStopsAtTheSkinOfItsTag) {
  VyrPolyBody* made = nullptr;
  ASSERT_EQ(tfe_polybody_build_for_domains(mesh_, InputPoints{}, nullptr, made), kOk);
  const test::Released<VyrPolyBody> body(made);
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->GetNbVolumes(), 2);
  EXPECT_EQ(body->GetNbFaces(), 3);
  for (int i = 1; i <= 2; ++i) {
    const auto& uses = body->GetVolume(i)->GetFaces();
    ASSERT_EQ(uses.size(), 2U);
    for (const VyrPolyVolume::FaceUse& use : uses) {
      const bool between = use.qualifier == Poly::OrbitQualifier::Inner;
      EXPECT_EQ(use.face->GetSurface()->GetNbTriangles(), between ? 1 : 3);
    }
  }
}

}  // namespace
}  // namespace tfe
