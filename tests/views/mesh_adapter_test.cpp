/*
 * Builds one small mesh in a fixture and reads it back through the adapter's views, checking which
 * vertices, elements and domains they list. Control runs from a MeshWatch on the mesh to a view,
 * made for the whole mesh or for a key, and on to the services that the view hands out. Two
 * helpers walk those services from Begin to End into plain lists for comparison. The expected
 * numbers follow from the one prism in the fixture. The last test renumbers and then ends the
 * watch, to tell services made before such a change from those made after it.
 */
#include "views/mesh_adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kernel/mesh/complexes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/surface_complexes.h"
#include "support/mesh_fixtures.h"
#include "support/released.h"

namespace tfe {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

template <typename T>
using Service = test::Released<T>;

struct Listed {
  int index;
  int type;
  std::vector<int> vertices;
  int tag;

  bool operator==(const Listed&) const = default;
};

std::vector<Listed> elements_of(const VyrMshElementService& service) {
  std::vector<Listed> listed;
  VyrMshIterator it;
  VyrMshIterator end;
  service.Begin(it);
  service.End(end);
  for (; it != end; service.Advance(it)) {
    VyrMshElement element;
    service.Item(it, element);
    EXPECT_EQ(element.GetOrientation(), VyrMshElement::NoOrientation);
    std::vector<int> vertices;
    for (const VyrMshVertexIndex& v : element) vertices.push_back(static_cast<int>(v.GetValue()));
    listed.push_back(
        {static_cast<int>(element.GetIndex().GetValue()), element.GetType(), vertices, element.GetTag().GetValue()});
  }
  // Count must agree with the walk at zero too, so a check that a stale service lists nothing also
  // checks that it reports 0.
  EXPECT_EQ(service.Count(), listed.size());
  return listed;
}

std::vector<int> vertices_of(const VyrMshVertexService& service) {
  std::vector<int> listed;
  VyrMshIterator it;
  VyrMshIterator end;
  service.Begin(it);
  service.End(end);
  for (; it != end; service.Advance(it)) {
    VyrMshVertex vertex;
    service.Item(it, vertex);
    listed.push_back(static_cast<int>(vertex.GetIndex().GetValue()));
  }
  return listed;
}

std::vector<int> types_of(const std::vector<Listed>& elements) {
  std::vector<int> types;
  for (const Listed& element : elements) types.push_back(element.type);
  return types;
}

// A prism of three tetrahedra in domain 1, with a quadrangle on one side and a tagged edge, over an excluded
// tetrahedron whose apex, vertex 7, nothing else holds. The mesh lives in a frame of scale 2 and offset (10, 0, 0).
class PrismMesh : public testing::Test {
 protected:
  static constexpr int kDomainTag = 7;
  static constexpr int kEdgeTag = 5;
  static constexpr int kVertexTag = 9;

  // Vertices and tetrahedra are numbered from 1. The checks are EXPECT because ASSERT returns from
  // the function, which a constructor does not allow; after a failed step the setup goes on.
  PrismMesh()
      : owner_(test::make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0.2, 0.2, -1}},
                               {{1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}, {1, 3, 2, 7}})),
        mesh_(*owner_) {
    const int edge = test::add_edge(mesh_, {1, 4}, kEdgeTag);
    EXPECT_GT(edge, 0);
    EXPECT_EQ(mesh_.vertices.tag.set(1, kVertexTag), kOk);
    // Vertex 7 gets the tag of vertex 1 but hangs on the excluded tetrahedron, so the view of this
    // tag must list {1} and not {1, 7}.
    EXPECT_EQ(mesh_.vertices.tag.set(7, kVertexTag), kOk);

    int prism = 0;
    EXPECT_EQ(tfe_complex_store_create(mesh_), kOk);
    EXPECT_EQ(tfe_complex_add(mesh_, ComplexType::Prism, std::array{1, 2, 3, 4, 5, 6}, prism), kOk);
    // Tetrahedra 1, 2 and 3 fill the prism; once linked to it they are listed as one prism and no
    // longer on their own.
    EXPECT_EQ(tfe_complex_set_tetras(mesh_, prism, std::array{1, 2, 3}), kOk);

    // The diagonal (2, 4) splits the side 1, 2, 5, 4 into a face of tetrahedron 1 and a face of
    // tetrahedron 2.
    quad_triangles_ = {tfe_mesh_find_face(mesh_, {1, 2, 4}), tfe_mesh_find_face(mesh_, {2, 5, 4})};
    int quad = 0;
    EXPECT_EQ(tfe_surface_complex_store_alloc(mesh_), kOk);
    EXPECT_EQ(tfe_surface_complex_add(mesh_, SurfaceComplexKind::Quadrangle, std::array{1, 2, 5, 4}, quad), kOk);
    EXPECT_EQ(tfe_surface_complex_set_triangles(mesh_, quad, quad_triangles_), kOk);

    // Tetrahedron 4 is left out both by its flag and by domain 0. The array starts at 1, so
    // tetrahedra 1 to 3 belong to the domain pushed below.
    mesh_.tetras.set(4, TetraFlag::Excluded);
    EXPECT_EQ(create_array(mesh_.tetras, mesh_.tetras.domain, 1), kOk);
    mesh_.tetras.domain[4] = 0;
    EXPECT_EQ(mesh_.domains.emplace().push({.tag = kDomainTag, .constraint = 1, .in_use = true}), kOk);

    // A view gives a point p as (p - offset) / scale: vertex 2 at (1, 0, 0) reads as (1 - 10) / 2
    // = -4.5 in x.
    mesh_.frame = {.offset = {10, 0, 0}, .scale = 2};
    EXPECT_EQ(MeshWatch::create(mesh_, watch_), kOk);
  }

  // Made after the first view, which builds the surface lookups and so renumbers edges and triangles.
  int first_tetra_index() const { return mesh_.edges.count + mesh_.triangles.count + 1; }

  VyrIMshMesh* new_view(int (*make)(const MeshWatch&, const InputPoints&, int, VyrIMshMesh*&), int key) {
    VyrIMshMesh* view = nullptr;
    EXPECT_EQ(make(watch_, given_, key, view), kOk);
    return view;
  }

  test::TestMesh owner_;
  // Bound to what owner_ holds, so owner_ must be declared first, and this reference must not be
  // used after owner_ is assigned another mesh.
  tfe_mesh_t& mesh_;
  std::array<int, 2> quad_triangles_{};
  MeshWatch watch_;
  InputPoints given_;  // none: every vertex is the engine's
};

TEST_F(PrismMesh, TheWholeViewListsEachElementOnceWithEngineIdsAndLeavesTheExcludedOut) {
  VyrIMshMesh* made = nullptr;
  ASSERT_EQ(tfe_adapter_new_all(watch_, given_, made), kOk);
  const std::unique_ptr<VyrIMshMesh> view(made);

  EXPECT_THAT(vertices_of(*Service<VyrMshVertexService>(view->Vertices())), ElementsAre(1, 2, 3, 4, 5, 6));
  VyrMshVertex vertex;
  const Service<VyrMshVertexService> vertices(view->Vertices());
  vertices->Item({2, vertices.get()}, vertex);
  EXPECT_THAT(std::vector<double>(vertex.GetCoordinates(), vertex.GetCoordinates() + 3), ElementsAre(-4.5, 0, 0));
  // The mesh has a vertex 7, yet access by number must give an empty vertex, just as the walk
  // skips it.
  vertices->Item({7, vertices.get()}, vertex);
  EXPECT_TRUE(vertex.IsEmpty());

  const std::vector<Listed> elements = elements_of(*Service<VyrMshElementService>(view->Elements()));
  ASSERT_FALSE(elements.empty());
  // Tetrahedra are numbered after edges and triangles, and the prism stands at the index of its
  // first one. As the last item it also shows that tetrahedra 2 and 3 are not listed separately.
  const Listed& prism = elements.back();
  EXPECT_EQ(prism, (Listed{first_tetra_index(), VyrMshElement::Prism, {1, 2, 3, 4, 5, 6}, kDomainTag}));
  EXPECT_EQ(std::ranges::count(types_of(elements), VyrMshElement::Quadrangle), 1);
  EXPECT_EQ(std::ranges::count(types_of(elements), VyrMshElement::Edge), mesh_.edges.count);
  // Every boundary face but the two that make the quadrangle.
  EXPECT_EQ(std::ranges::count(types_of(elements), VyrMshElement::Triangle), mesh_.triangles.count - 2);

  VyrMshIterator end;
  const Service<VyrMshElementService> service(view->Elements());
  service->End(end);
  // End lies past the whole index range, not past the last item listed: all four tetrahedra take
  // up an index, though only the first of these yields an element.
  EXPECT_EQ(end.index, static_cast<std::uint32_t>(first_tetra_index() + 4));

  const Service<VyrMshDomainService> domains(view->Domains());
  ASSERT_NE(domains, nullptr);
  ASSERT_EQ(domains->Count(), 1U);
  VyrMshIterator first;
  domains->Begin(first);
  VyrMshDomain domain;
  domains->Item(first, domain);
  EXPECT_EQ(domain.GetTag().GetValue(), kDomainTag);
  const VyrMshDomain copy = domain;  // clones the container
  const std::vector<Listed> in_domain = elements_of(*copy.GetElements());
  EXPECT_EQ(in_domain.back(), prism);
  EXPECT_EQ(std::ranges::count(types_of(in_domain), VyrMshElement::Quadrangle), 1);
  EXPECT_EQ(view->TagSystem(), nullptr);
}

TEST_F(PrismMesh, FilteredViewsShowTheirPartOnly) {
  using Make = int (*)(const MeshWatch&, const InputPoints&, int, VyrIMshMesh*&);
  const auto all_vertices = std::vector<int>{1, 2, 3, 4, 5, 6};
  // The key is a tag in the first four rows and a domain constraint in the last two. A key that
  // matches nothing still makes a view, with empty lists.
  const struct {
    const char* name;
    Make make;
    int key;
    std::vector<int> vertices;
    std::vector<int> types;
    bool has_domains;
  } cases[] = {
      {"edge tag", tfe_adapter_new_edge, kEdgeTag, {1, 4}, {VyrMshElement::Edge}, false},
      {"an unused edge tag", tfe_adapter_new_edge, 99, {}, {}, false},
      {"vertex tag", tfe_adapter_new_vertex, kVertexTag, {1}, {}, false},
      {"face tag, all of the quadrangle included", tfe_adapter_new_face, 1, all_vertices, {}, false},
      {"domain constraint", tfe_adapter_new_domain_constraint, 1, all_vertices, {}, true},
      {"a constraint that no domain stands for", tfe_adapter_new_domain_constraint, 2, {}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<VyrIMshMesh> view(new_view(c.make, c.key));
    ASSERT_NE(view, nullptr);
    EXPECT_THAT(vertices_of(*Service<VyrMshVertexService>(view->Vertices())), ElementsAreArray(c.vertices));
    const std::vector<Listed> elements = elements_of(*Service<VyrMshElementService>(view->Elements()));
    // An empty types list skips this comparison; the face and domain rows leave it empty, and
    // their elements are counted by type after the loop.
    if (!c.types.empty()) {
      EXPECT_THAT(types_of(elements), ElementsAreArray(c.types));
    }
    const Service<VyrMshDomainService> domains(view->Domains());
    // Of these views, those by domain constraint offer a domain service, even for constraint 2,
    // which no domain has.
    EXPECT_EQ(domains != nullptr, c.has_domains);
  }

  const std::unique_ptr<VyrIMshMesh> faces(new_view(tfe_adapter_new_face, 1));
  const std::vector<Listed> tagged = elements_of(*Service<VyrMshElementService>(faces->Elements()));
  EXPECT_EQ(std::ranges::count(types_of(tagged), VyrMshElement::Quadrangle), 1);
  EXPECT_EQ(std::ranges::count(types_of(tagged), VyrMshElement::Triangle), mesh_.triangles.count - 2);

  const std::unique_ptr<VyrIMshMesh> domain(new_view(tfe_adapter_new_domain_constraint, 1));
  // The skin of the prism has two ends and three sides of two triangles, 8 in all. Face (1, 2, 3)
  // lies against the excluded tetrahedron and the quadrangle takes two, which leaves 5.
  const std::vector<Listed> constrained = elements_of(*Service<VyrMshElementService>(domain->Elements()));
  EXPECT_EQ(constrained.back().type, VyrMshElement::Prism);
  // The faces of the excluded tetrahedron are no faces of the domain.
  EXPECT_EQ(std::ranges::count(types_of(constrained), VyrMshElement::Triangle), 5);
}

TEST_F(PrismMesh, ServicesOfARenumberedOrLostMeshReadAsEmptyAndViewsReadTheNewState) {
  std::unique_ptr<VyrIMshMesh> view(new_view(tfe_adapter_new_face, 1));
  const Service<VyrMshElementService> before(view->Elements());
  const Service<VyrMshVertexService> vertices(view->Vertices());
  const std::size_t listed = elements_of(*before).size();
  ASSERT_GT(listed, 0U);

  watch_.note_renumbering();
  EXPECT_TRUE(elements_of(*before).empty());
  VyrMshElement element;
  // An index that was good before the renumbering must give nothing now, or a host could read
  // another element under an old number.
  before->Item({1, before.get()}, element);
  EXPECT_TRUE(element.IsEmpty());
  EXPECT_EQ(elements_of(*Service<VyrMshElementService>(view->Elements())).size(), listed);

  // The services and views outlive the mesh itself.
  const Service<VyrMshElementService> last(view->Elements());
  // The watch ends before the mesh is replaced; in the other order the services and the view would
  // for a moment refer to a destroyed mesh.
  watch_.end();
  owner_ = test::TestMesh();
  // This service was made after the renumbering and was still current, so it is the end of the
  // watch that empties it. The vertex service had gone stale earlier.
  EXPECT_TRUE(elements_of(*last).empty());
  EXPECT_TRUE(vertices_of(*vertices).empty());
  EXPECT_EQ(view->Elements(), nullptr);
  EXPECT_EQ(view->Domains(), nullptr);
  VyrIMshMesh* none = nullptr;
  // With the mesh gone no new view can be made, and the output pointer keeps its null.
  EXPECT_EQ(tfe_adapter_new_all(watch_, given_, none), kFailure);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace tfe
