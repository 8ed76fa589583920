/*
 * Wraps tessiva meshes as VyrIMshMesh views, converts views back, and checks that numbering,
 * kinds, tags, domains and tag systems come through. The fixture provides an empty in-memory mesh,
 * which a test fills through the tessiva setters before ConvertLegacyMesh wraps it. Elements are
 * then read through the services of the view, with indices from 1. The way back goes through
 * ConvertMeshToLegacyMesh, which hands a new context and mesh to the caller, who deletes them.
 * Views are deleted by their owner, while the services they give out are released.
 */
#include <gtest/gtest.h>

#include <utility>

#include "bindings/test_mesher.h"

namespace tfe::test {
namespace {

// Gives back a reference with Release instead of deleting the object. unique_ptr does not call its
// deleter for a null pointer, so none is dereferenced here.
struct Held {
  void operator()(VyrMshBase* service) const { service->Release(); }
};
// Holds a service for the length of a scope, so that a test that stops at an ASSERT still releases
// it.
template <class S>
using Service = std::unique_ptr<S, Held>;

// An index that names no element gives an empty element and no error, which the tests use to probe
// both ends of the numbering. The service is released on return, so callers use the element after
// its service reference is gone.
VyrMshElement element_at(const VyrIMshMesh& view, std::uint32_t index) {
  const Service<VyrMshElementService> elements(view.Elements());
  VyrMshElement element;
  elements->Item({index, elements.get()}, element);
  return element;
}

// `mesh` is made anew for each test from the context of `host`.
class LegacyServices : public testing::Test {
 protected:
  void SetUp() override { mesh = tessiva_mesh_new_in_memory(host.context); }

  // Vertex v lies at (v, v², 1) with tag 100 + v, so vertex 3 is at (3, 9, 1) with tag 103. No two
  // vertices share a position or tag, so a mix-up shows. All lie in one plane, which does no harm
  // as these meshes are only converted and never meshed.
  void add_vertices(int count) {
    tessiva_mesh_set_vertex_count(mesh, count);
    for (int v = 1; v <= count; ++v) {
      const double xyz[3] = {double(v), double(v * v), 1};
      const int tag = 100 + v;
      tessiva_mesh_set_vertex_coordinates(mesh, v, xyz);
      tessiva_mesh_set_vertex_tag(mesh, v, &tag);
    }
  }

  TestHost host;
  tessiva_mesh_t* mesh = nullptr;
  VyrMshTFELegacyServices services;
};

// The view numbers all elements in one sequence: edges 1 and 2 come first, then triangles 1 to 3
// as elements 3 to 5.
TEST_F(LegacyServices, NumbersElementsByKindEdgesFirst) {
  add_vertices(4);
  const int edge[2] = {1, 2}, triangle[3] = {1, 2, 3}, tag = 9;
  tessiva_mesh_set_edge_count(mesh, 2);
  tessiva_mesh_set_triangle_count(mesh, 3);
  for (int e = 1; e <= 2; ++e) tessiva_mesh_set_edge_vertices(mesh, e, edge);
  for (int t = 1; t <= 3; ++t) tessiva_mesh_set_triangle_vertices(mesh, t, triangle);
  // Only the first triangle is tagged, so finding tag 9 on element 3 shows where the triangles
  // begin.
  tessiva_mesh_set_triangle_tag(mesh, 1, &tag);
  tessiva_mesh_set_subdomain_count(mesh, 1);
  // Subdomain 1 has tag 4 and is seeded by triangle 2 with sign -1. In the view that seed is
  // element 2 + 2 = 4 with negative orientation.
  tessiva_mesh_set_subdomain_description(mesh, 1, 4, TESSIVA_SEED_TRIANGLE, 2, -1);

  const std::unique_ptr<VyrIMshMesh> view(services.ConvertLegacyMesh(mesh));
  const VyrMshElement third = element_at(*view, 3);
  EXPECT_EQ(third.GetType(), VyrMshElement::Triangle);
  EXPECT_EQ(third.GetTag(), VyrMshTag(9));
  EXPECT_EQ(std::vector<VyrMshVertexIndex>(third.begin(), third.end()),
            (std::vector{VyrMshVertexIndex(1), VyrMshVertexIndex(2), VyrMshVertexIndex(3)}));
  // One past the last element, and below it the index before the first: both are empty.
  EXPECT_TRUE(element_at(*view, 6).IsEmpty());
  EXPECT_TRUE(element_at(*view, 0).IsEmpty());
  EXPECT_EQ(Service<VyrMshElementService>(view->Elements())->Count(), 5u);

  const Service<VyrMshDomainService> domains(view->Domains());
  VyrMshDomain domain;
  domains->Item({1, domains.get()}, domain);
  EXPECT_EQ(domain.GetTag(), VyrMshTag(4));
  ASSERT_NE(domain.GetElements(), nullptr);
  EXPECT_EQ(domain.GetElements()->Count(), 1u);
  VyrMshElement seed;
  // The container of a domain finds its item by index even when the position names no service.
  domain.GetElements()->Item({1, nullptr}, seed);
  EXPECT_EQ(seed.GetIndex(), VyrMshElementIndex(4));
  EXPECT_EQ(seed.GetOrientation(), VyrMshElement::Negative);
  EXPECT_EQ(VyrMshDomain(domain).GetElements()->Count(), 1u);  // copies clone the container

  EXPECT_EQ(services.ConvertLegacyMesh(nullptr), nullptr);
}

// One mesh with quadrangles and prisms, both quadratic, shows most slips of numbering and kind.
TEST_F(LegacyServices, ConvertingAWrappedMeshBackKeepsIt) {
  add_vertices(40);
  // The elements share vertices freely, since only the indices have to survive.
  const int quadrangle[4] = {1, 2, 3, 4}, prism[6] = {1, 2, 3, 4, 5, 6}, tetra[4] = {1, 2, 3, 5};
  // Five extra vertices make a quadrangle of 4 + 5 = 9, and the twelve below make a prism of 6 +
  // 12 = 18.
  int quadrangle_extra[5] = {11, 12, 13, 14, 15};
  int prism_extra[12] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  tessiva_mesh_set_quadrangle_count(mesh, 2);
  tessiva_mesh_set_prism_count(mesh, 1);
  tessiva_mesh_set_tetrahedron_count(mesh, 1);
  for (int q = 1; q <= 2; ++q) {
    const int tag = 7 + q;
    tessiva_mesh_set_quadrangle_vertices(mesh, q, quadrangle);
    tessiva_mesh_set_quadrangle_tag(mesh, q, &tag);
  }
  // Only the second quadrangle becomes quadratic, so the kind has to be kept per element and not
  // per mesh.
  tessiva_mesh_set_quadrangle_extra_vertices(mesh, 2, TESSIVA_EXTRA_QUADRANGLE, quadrangle_extra);
  tessiva_mesh_set_prism_vertices(mesh, 1, prism);
  tessiva_mesh_set_prism_extra_vertices(mesh, 1, TESSIVA_EXTRA_PRISM, prism_extra);
  tessiva_mesh_set_tetrahedron_vertices(mesh, 1, tetra);
  // Two subdomains are counted but only the first is described; the count has to come back as 2
  // all the same.
  tessiva_mesh_set_subdomain_count(mesh, 2);
  tessiva_mesh_set_subdomain_description(mesh, 1, 6, TESSIVA_SEED_QUADRANGLE, 2, 1);

  const std::unique_ptr<VyrIMshMesh> view(services.ConvertLegacyMesh(mesh));
  // Quadrangles are elements 1 and 2, the tetrahedron is 3 and the prism 4. That order is by kind,
  // although the prism count was set before that of the tetrahedra.
  EXPECT_EQ(element_at(*view, 2).GetType(), VyrMshElement::QuadraticQuadrangle);
  EXPECT_EQ(element_at(*view, 3).GetType(), VyrMshElement::Tetrahedron);
  EXPECT_EQ(element_at(*view, 4).GetType(), VyrMshElement::QuadraticPrism);
  EXPECT_EQ(element_at(*view, 4).GetNumberOfVertices(), 18);

  // Both are filled in by the conversion and belong to the test afterwards.
  tessiva_context_t* context = nullptr;
  tessiva_mesh_t* copy = nullptr;
  ASSERT_EQ(services.ConvertMeshToLegacyMesh(view.get(), context, copy), VYR_S_OK);
  const std::unique_ptr<VyrIMshMesh> again(services.ConvertLegacyMesh(copy));
  EXPECT_EQ(read_mesh(copy), read_mesh(mesh));
  // Element 5 is past the last one, so both views must also agree on where the elements end.
  for (std::uint32_t e = 1; e <= 5; ++e) {
    const VyrMshElement a = element_at(*view, e), b = element_at(*again, e);
    EXPECT_EQ(a.GetType(), b.GetType());
    EXPECT_EQ(a.GetTag(), b.GetTag());
    // Passing both ends of both ranges makes a different number of vertices count as a difference.
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "element " << e;
  }
  int count = 0, tag = 0, kind = 0, seed = 0, sign = 0;
  tessiva_mesh_get_subdomain_count(copy, &count);
  EXPECT_EQ(count, 2);
  tessiva_mesh_get_subdomain_description(copy, 1, &tag, &kind, &seed, &sign);
  EXPECT_EQ(std::vector<int>({tag, kind, seed, sign}), std::vector<int>({6, TESSIVA_SEED_QUADRANGLE, 2, 1}));
  // The mesh goes before its context, because deleting the context would take the mesh with it.
  tessiva_mesh_delete(copy);
  tessiva_context_delete(context);
}

// A host element that names an unknown vertex or has no known type fails; the caller owns what was made.
// The view's tag system gives the base tags of a composite tag of the mesh, in increasing order, and a plain tag as
// its own; a mesh without a tag system gives none.
TEST_F(LegacyServices, TheTagSystemOfAViewReadsTheMeshsDefinitions) {
  add_vertices(1);
  tessiva_tag_system_t* system = tessiva_tag_system_new(0);
  // Given in falling order on purpose: the view has to return 3 at position 1 and 5 at position 2.
  const int bases[2] = {5, 3};
  int composite = 0;
  ASSERT_EQ(tessiva_tag_system_get_composite_tag(system, bases, 2, &composite), 0);
  ASSERT_EQ(tessiva_mesh_set_tag_system(mesh, system), 0);
  // Replaces the tag 101 that add_vertices gave.
  ASSERT_EQ(tessiva_mesh_set_vertex_tag(mesh, 1, &composite), 0);

  const std::unique_ptr<VyrIMshMesh> view(services.ConvertLegacyMesh(mesh));
  const Service<VyrMshTagSystem> tags(view->TagSystem());
  ASSERT_NE(tags, nullptr);
  const Service<VyrMshVertexService> vertices(view->Vertices());
  VyrMshVertex vertex;
  vertices->Item({1, vertices.get()}, vertex);
  ASSERT_EQ(vertex.GetTag().GetValue(), composite);
  EXPECT_EQ(tags->GetNumberOfBaseTags(vertex.GetTag()), 2);
  EXPECT_EQ(tags->GetBaseTag(vertex.GetTag(), 1), VyrMshBaseTag(3));
  EXPECT_EQ(tags->GetBaseTag(vertex.GetTag(), 2), VyrMshBaseTag(5));
  // Positions run from 1 to the number of base tags; past the end comes a default base tag.
  EXPECT_EQ(tags->GetBaseTag(vertex.GetTag(), 3), VyrMshBaseTag());
  EXPECT_EQ(tags->GetNumberOfBaseTags(VyrMshTag(3)), 1);
  EXPECT_EQ(tags->GetBaseTag(VyrMshTag(3), 1), VyrMshBaseTag(3));

  tessiva_mesh_t* plain = tessiva_mesh_new_in_memory(host.context);
  const std::unique_ptr<VyrIMshMesh> plain_view(services.ConvertLegacyMesh(plain));
  // as_const selects the const overload. Even without a tag system the view returns an object that
  // can be called, and tag 3, which counted as its own base tag above, has none here.
  const Service<VyrMshTagSystem> none(std::as_const(*plain_view).TagSystem());
  EXPECT_EQ(none->GetNumberOfBaseTags(VyrMshTag(3)), 0);
}

TEST_F(LegacyServices, ConversionFailures) {
  // A host mesh with good vertices and one chosen element, returned whatever index is asked for.
  // Its service calls back into this object, which therefore has to outlive it. It has no domains
  // and no tag system, and a conversion must accept null for these.
  struct BadElement final : VyrIMshMesh {
    SparseHostMesh good{sphere(2)};
    VyrMshElement bad;
    VyrMshVertexService* Vertices() override { return good.Vertices(); }
    VyrMshVertexService* Vertices() const override { return good.Vertices(); }
    VyrMshElementService* Elements() override { return std::as_const(*this).Elements(); }
    VyrMshElementService* Elements() const override {
      return indexed_service<VyrMshElement>(2, [this](std::uint32_t) { return bad; });
    }
    VyrMshDomainService* Domains() override { return nullptr; }
    VyrMshDomainService* Domains() const override { return nullptr; }
    VyrMshTagSystem* TagSystem() override { return nullptr; }
    VyrMshTagSystem* TagSystem() const override { return nullptr; }
  };
  // Vertex numbers of the host mesh have gaps: 25 lies between the known 20 and 30 and is still
  // unknown, so checking a range would not catch it.
  const VyrMshVertexIndex unknown[VyrMshElement::kMaxVertices] = {VyrMshVertexIndex(10), VyrMshVertexIndex(20),
                                                                  VyrMshVertexIndex(25)};
  const VyrMshVertexIndex known[VyrMshElement::kMaxVertices] = {VyrMshVertexIndex(10), VyrMshVertexIndex(20),
                                                                VyrMshVertexIndex(30)};
  struct Row {
    VyrMshElement element;
    long status;
  };
  // Lets a row carry a number that is no known type, such as 15.
  const auto type = [](int t) { return static_cast<VyrMshElement::Type>(t); };
  // Each failing row has a single cause: the first an unknown vertex, the second an unknown type
  // with known vertices. The third combines the good halves and must succeed.
  for (const Row& row : {Row{{type(3), {}, VyrMshElementIndex(1), unknown, VyrMshTag()}, VYR_E_FAIL},
                         Row{{type(15), {}, VyrMshElementIndex(1), known, VyrMshTag()}, VYR_E_FAIL},
                         Row{{type(3), {}, VyrMshElementIndex(1), known, VyrMshTag()}, VYR_S_OK}}) {
    BadElement host_mesh;
    host_mesh.bad = row.element;
    tessiva_context_t* context = nullptr;
    tessiva_mesh_t* copy = nullptr;
    EXPECT_EQ(services.ConvertMeshToLegacyMesh(&host_mesh, context, copy), row.status);
    // Starts at -1 so that a call that wrote nothing is not taken for a count of 0.
    int domains = -1;
    if (row.status == VYR_S_OK) {
      tessiva_mesh_get_subdomain_count(copy, &domains);
      EXPECT_EQ(domains, 0);
    }
    tessiva_context_delete(context);  // takes the mesh with it

    // Import rolls a failed conversion back, so a good mesh may follow.
    TestMesher mesher;
    ASSERT_EQ(mesher.Init(), VYR_S_OK);
    EXPECT_EQ(mesher.SetInputMesh(&host_mesh), row.status);
    SparseHostMesh good(sphere(2));
    // A mesher takes one input mesh. After a success the second is refused, and after a failure it
    // is accepted, which shows that nothing of the first was left behind.
    EXPECT_EQ(mesher.SetInputMesh(&good), row.status == VYR_S_OK ? VYR_E_FAIL : VYR_S_OK);
  }
}

}  // namespace
}  // namespace tfe::test
