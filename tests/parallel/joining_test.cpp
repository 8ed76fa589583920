// What makes one mesh of the leaves.
#include <gmock/gmock.h>

#include "api/host.h"
#include "kernel/domains/domain_table.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/optional_arrays.h"
#include "parallel/components.h"
#include "parallel/gathering.h"
#include "parallel/interface_matching.h"
#include "parallel/output_assembly.h"
#include "parallel/statistics.h"
#include "parallel/subdomain_count.h"
#include "pipeline/life_cycle.h"

namespace tfe {
namespace {

using testing::ElementsAre;

// Two faces with the same corners in opposite order join their regions. So 6 joins 4 and 4 joins
// 2, while 5 joins 1 and the outside. Region 3 has no face and stays alone.
TEST(Components, RegionsJoinThroughChainsOfFacesAndTheOutsideAbsorbsThem) {
  IdList<Region> regions;
  ASSERT_EQ(regions.resize(6), kOk);
  const InterfaceFace faces[] = {{{1, 2, 3}, 6}, {{3, 2, 1}, 4}, {{4, 5, 6}, 4},        {{5, 4, 6}, 2},
                                 {{7, 8, 9}, 5}, {{9, 8, 7}, 1}, {{1, 2, 9}, kOutside}, {{2, 1, 9}, 5}};
  int count = 0;
  ASSERT_EQ(tfe_subdomain_join_components(regions, faces, count), kOk);

  std::vector<int> components;
  for (const Region& region : regions) components.push_back(region.component);
  // Components are numbered by their first region: 2, 4 and 6 make component 1, and region 3 makes
  // component 2. Regions 1 and 5 belong to the outside, which is not counted.
  EXPECT_THAT(components, ElementsAre(kOutside, 1, 2, 1, kOutside, 1));
  EXPECT_EQ(count, 2);
}

TEST(Components, TheDomainOfAComponentStillAnswersToTheConstraintThatNamedIt) {
  test::Host host(test::nested(2));
  const Owned<tessiva_tfe_domain_specification_t> domains(tessiva_tfe_domain_specification_new(host.context),
                                                          {&tessiva_tfe_domain_specification_delete});
  const int cavity_tag = 2;
  const int in_front = 1;
  // The first constraint added, and the one that the check below refers to as number 1.
  ASSERT_EQ(tessiva_tfe_domain_specification_add_explicit_constraint(domains.get(), &cavity_tag, &in_front, 1, 1, 0),
            0);
  tessiva_tfe_session_set_domain_specification(host.session, domains.get());

  Owned<tfe_subdomain_t> root;
  ASSERT_EQ(tfe_subdomain_prepare_root(*host.session, root), kOk);
  ASSERT_EQ(tfe_subdomain_final_mesh(*root), kOk);
  tfe_pool_t pool;
  // Matching comes after the final mesh and gives the tetrahedra the domains that are read below.
  ASSERT_EQ(tfe_parallel_match_interfaces(*host.session, {&root, 1}, pool), kOk);

  const tfe_mesh_t& mesh = *root->mesh;
  for (const int t : LiveIds(mesh.tetras)) {
    // Points are taken back to input coordinates first, because the mesh keeps them in a frame of
    // its own. The limit of 0.51 leaves room for rounding.
    const auto in_core = [&](int v) { return norm(mesh.frame.to_input(mesh.point(v))) < 0.51; };
    const bool named = tfe_tags_refers_to_constraint(mesh, mesh.tetras.domain[t], 1);
    // Equality demands both directions: tetrahedra of the core refer to the constraint, and no
    // others do.
    ASSERT_EQ(named, std::ranges::all_of(mesh.tetras.vertices[t], in_core)) << "tetrahedron " << t;
  }
}

// Two tetrahedra, one in each leaf, on either side of a triangle of the input. They share the input vertices 1 and 2
// and a vertex of the interface; the first also has input vertex 3, the second one of its own.
class TwoLeaves : public testing::Test {
 protected:
  static constexpr int kInterfaceId = 1000;

  // An input id of 0 marks the vertex that belongs to the second leaf alone. The local triangles
  // {2, 3, 4} and {2, 3, 1} are the same one in space, with input ids 1, 1000 and 2.
  TwoLeaves() {
    add_leaf({3, 1, kInterfaceId, 2}, {{{0, 0, -1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {2, 3, 4});
    add_leaf({2, 1, kInterfaceId, 0}, {{{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 2}}}, {2, 3, 1});
  }

  // Returns nothing because the fatal assertions inside it need a void function.
  void add_leaf(const Tetra& input_ids, const std::array<Vec3, 4>& points, const Triangle& triangle) {
    Owned<tfe_subdomain_t> leaf = tfe_subdomain_new(*host.session);
    tfe_mesh_t& mesh = *leaf->mesh;
    ASSERT_EQ(resize_slots(mesh.vertices, 4), kOk);
    ASSERT_EQ(tfe_mesh_alloc_vertex_sizes(mesh), kOk);
    for (int corner = 0; corner < 4; ++corner) {
      const int v = append_slot(mesh.vertices);
      mesh.vertices.point[v] = points[corner];
      // The size follows from z, so each height can be told apart in the result: -1 gives 0.5, 0
      // gives 1 and 2 gives 2.
      mesh.vertices.size[v] = 1 + points[corner].z / 2;
      ASSERT_EQ(mesh.vertices.input_id.set(v, input_ids[corner]), kOk);
    }
    ASSERT_EQ(resize_slots(mesh.triangles, 1), kOk);
    mesh.triangles.vertices[append_slot(mesh.triangles)] = triangle;
    // Both leaves give their triangle the input id 1, which is how the result can tell that the
    // two are one.
    ASSERT_EQ(mesh.triangles.input_id.set(1, 1), kOk);
    ASSERT_EQ(resize_slots(mesh.tetras, 1), kOk);
    mesh.tetras.vertices[append_slot(mesh.tetras)] = {1, 2, 3, 4};
    mesh.parts.first = leaves.count() + 1;
    ASSERT_EQ(leaves.push(std::move(leaf)), kOk);
  }

  void gather(int input_vertices, int input_triangles) {
    // States which ids the input had, from 1 to the given number. Passing more than the leaves
    // hold simulates lost input entities.
    leaves[0]->ids.of(ElementKind::Vertex) = {1, input_vertices};
    leaves[0]->ids.of(ElementKind::Triangle) = {1, input_triangles};
    ASSERT_EQ(tfe_parallel_gather(*host.session, leaves), kOk);
  }

  test::HostMesh assemble() {
    // The leaves are given up while the output is written, so what a test needs from them must be
    // taken before this call.
    EXPECT_EQ(tfe_parallel_assemble_output(*host.session, leaves, {}, AfterWriting::DeleteLeaves), kOk);
    return test::read_mesh(host.session->results.mesh.get());
  }

  // The host is declared first and so outlives the leaves, which were made from its session.
  test::TestHost host;
  List<Owned<tfe_subdomain_t>> leaves;
};

TEST_F(TwoLeaves, InputIdsStayWhenNoneIsLost) {
  gather(3, 1);
  const test::HostMesh result = assemble();
  // Input vertices 1 to 3 are all present and keep their ids. The interface vertex gets the next
  // one, 4, and the second leaf's own vertex gets 5.
  EXPECT_EQ(result.tetrahedra[0].vertices, (Tetra{3, 1, 4, 2}));
  EXPECT_EQ(result.tetrahedra[1].vertices, (Tetra{2, 1, 4, 5}));
  EXPECT_EQ(result.triangles.size(), 1U);
  EXPECT_THAT(test::read_sizes(host.session->results.sizemap.get()), ElementsAre(1, 1, 0.5, 1, 2));
}

TEST_F(TwoLeaves, OneLostIdRenumbersItsKindAndWhatIsSharedStaysOne) {
  // No leaf holds input vertex 4 or input triangle 2, so both kinds have lost an id.
  gather(4, 2);
  const test::HostMesh result = assemble();
  // The ids now follow the order of first appearance: 3, 1, 1000 and 2 become 1, 2, 3 and 4. The
  // second leaf finds its shared vertices as 4, 2 and 3 and adds only vertex 5.
  EXPECT_EQ(result.tetrahedra[0].vertices, (Tetra{1, 2, 3, 4}));
  EXPECT_EQ(result.tetrahedra[1].vertices, (Tetra{4, 2, 3, 5}));
  EXPECT_EQ(result.triangles.size(), 1U);
  EXPECT_EQ(host.session->results.global_counts.vertices, 5);
}

TEST_F(TwoLeaves, TheResultDefinesTheCompositeTagsOfALaterLeaf) {
  for (const Owned<tfe_subdomain_t>& leaf : leaves) ASSERT_EQ(tfe_tags_build_tag_system(*leaf->mesh), kOk);
  int composite = 0;
  // The composite is defined in the second leaf only, so its definition cannot come from the
  // first.
  ASSERT_EQ(tfe_tags_composite_of_pair(*leaves[1]->mesh, 7, 9, composite), kOk);
  ASSERT_EQ(leaves[1]->mesh->vertices.tag.set(4, composite), kOk);
  gather(3, 1);

  std::array<int, 2> definition{};
  int count = 0;
  // Local vertex 4 of the second leaf becomes vertex 5 of the result, at index 4.
  const int tag = assemble().point_tags[4];
  ASSERT_EQ(tessiva_mesh_get_composite_tag_definition(host.session->results.mesh.get(), tag, &count, definition.data()),
            0);
  EXPECT_THAT(definition, ElementsAre(7, 9));
}

TEST_F(TwoLeaves, ALeafWithoutTetrahedraHasStatisticsThatAreNumbers) {
  // The mean quality of this leaf would be a sum of nothing divided by zero tetrahedra.
  leaves[0]->mesh->tetras.count = 0;
  gather(3, 1);
  ASSERT_EQ(tfe_parallel_report_statistics(*host.session, leaves), kOk);
  EXPECT_TRUE(host.inbox.said("tetrahedra (min, avg, max) : 0 5.0e-01 1\n"));
  EXPECT_FALSE(host.inbox.said("nan"));
}

// The mean is weighted by tetrahedra: (1000 * 2 + 3000 * 4) / 4000 = 3.5, not the plain average of
// 3. The best is the lower of 1.5 and 1.25, and the worst the higher of 9 and 8.
TEST(Statistics, TheGlobalRecordWeighsEachSubdomainByItsTetrahedra) {
  tfe_sdstats_t global;
  tfe_sdstats_accumulate({.subdomains = 1, .tetrahedra = {1000, 1000, 1000}, .best = 1.5, .worst = 9, .mean = 2},
                         global);
  tfe_sdstats_accumulate({.subdomains = 1, .tetrahedra = {3000, 3000, 3000}, .best = 1.25, .worst = 8, .mean = 4},
                         global);

  test::TestHost host;
  tfe_sdstats_print(global, *host.session, 0);
  // The subdomains hold 2000 tetrahedra on average and each is 1000 off, which gives 50%. The
  // larger exceeds the smaller by 2000 of 1000, which gives 200%.
  for (const char* line :
       {"Global stats (2 subdomains) :\n", "  tetrahedra : 4000\n", "min : 1.25000e+00\n", "max : 9.00000e+00\n",
        "avg : 3.50000e+00\n", "    number of triangle messages (min, avg, max)  : 0 0.0e+00 0\n",
        "    tetrahedra (min, avg, max) : 1000 2.0e+03 3000\n", "(avg, minmax) :  5.0e+01% 2.0e+02%\n"}) {
    EXPECT_TRUE(host.inbox.said(line)) << line;
  }
}

}  // namespace
}  // namespace tfe
