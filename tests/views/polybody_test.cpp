// Views and bodies of a kept run, as a host reaches them through the C interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vyr/mesh_interface.h>
#include <vyr/polyhedral.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "api/host.h"
#include "support/released.h"

namespace tfe::test {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Used relative to the volume in the volume check, and as an absolute length in the distance
// check.
constexpr double kRounding = 1e-9;

template <typename T>
using Held = Released<T>;

// The upper half of the surface gets tag 2.
HostMesh two_tags(HostMesh surface) {
  // The sum of the three heights has the sign of the centroid's height, so a triangle across the
  // equator goes by where its centre lies; a sum of exactly zero keeps the old tag. The surface is
  // a copy, so the caller's own stays unchanged.
  for (Element<3>& triangle : surface.triangles) {
    double z = 0;
    for (const int v : triangle.vertices) z += surface.point(v).z;
    if (z > 0) triangle.tag = 2;
  }
  return surface;
}

// The sides that a triangle of one tag shares with a triangle of another.
std::set<std::pair<int, int>> edges_between_tags(const HostMesh& surface) {
  std::map<std::pair<int, int>, std::set<int>> tags_at;
  for (const Element<3>& triangle : surface.triangles) {
    for (int k = 0; k < 3; ++k) {
      // Neighbours may run along their common side in opposite directions, so the ends are put in
      // order: (4, 9) and (9, 4) both give the key (4, 9). The references that minmax returns
      // point into the triangle, which outlives them.
      const auto [a, b] = std::minmax(triangle.vertices[k], triangle.vertices[(k + 1) % 3]);
      tags_at[{a, b}].insert(triangle.tag);
    }
  }
  std::set<std::pair<int, int>> between;
  for (const auto& [edge, tags] : tags_at) {
    if (tags.size() > 1) between.insert(edge);
  }
  return between;
}

// Six times the volume that a closed surface with outward normals encloses.
double enclosed_by(const VyrIPolyMesh& surface) {
  double six_volume = 0;
  for (int t = 1; t <= surface.GetNbTriangles(); ++t) {
    int corners[3];
    surface.GetTriangle(t, corners);
    Vec3 p[3];
    for (int k = 0; k < 3; ++k) {
      double xyz[3];
      surface.GetVertexPosition(corners[k], xyz);
      p[k] = {xyz[0], xyz[1], xyz[2]};
    }
    // Each term is six times the signed volume of the tetrahedron between the origin and the
    // triangle. For corners (1, 0, 0), (0, 1, 0) and (0, 0, 1) it is 1, and the function returns 1
    // / 6. On a closed surface the choice of origin cancels out, and triangles turned inwards make
    // the total negative.
    six_volume += dot(p[0], cross(p[1], p[2]));
  }
  return six_volume / 6;
}

// A host whose run is kept, with domain constraints of (tag, orientation) pairs.
struct KeptHost : Host {
  using Pairs = std::vector<std::pair<int, int>>;

  // The two options ask for the run to be kept, which is what bodies and views are read from. Host
  // is constructed first, so its context exists when the specification is made from it.
  KeptHost(const HostMesh& surface, const Pairs& implicit, const Pairs& explicit_pairs = {})
      : Host(surface, {{"extract_polybody", "yes"}, {"extract_vyrimshmesh", "yes"}}),
        domains(tessiva_tfe_domain_specification_new(context)) {
    add(implicit, tessiva_tfe_domain_specification_add_implicit_constraint);
    add(explicit_pairs, tessiva_tfe_domain_specification_add_explicit_constraint);
    // The session gets the specification once, yet tests add further constraints to it afterwards;
    // those count too, as long as they come before compute().
    EXPECT_EQ(tessiva_tfe_session_set_domain_specification(session, domains), 0);
  }
  // This body runs before the Host part is destroyed, so the specification goes first.
  ~KeptHost() { tessiva_tfe_domain_specification_delete(domains); }

  template <typename Add>
  void add(const Pairs& pairs, Add add_constraint) {
    // No pairs means no constraint at all, not an empty one. Otherwise one call makes one
    // constraint of all its pairs: {{1, -1}, {2, -1}} passes tags {1, 2} and orientations {-1, -1}
    // for a single domain bounded by both tags. A second domain takes a second call.
    if (pairs.empty()) return;
    std::vector<int> tags;
    std::vector<int> orientations;
    for (const auto& [tag, orientation] : pairs) {
      tags.push_back(tag);
      orientations.push_back(orientation);
    }
    EXPECT_EQ(add_constraint(domains, tags.data(), orientations.data(), static_cast<int>(tags.size()), 1, 0), 0);
  }

  // The pointer can be null although the call succeeds, as with explicit domains, so callers must
  // check it. They keep the body in a Held, while a view is owned by a unique_ptr.
  VyrPolyBody* body(VyrPolyCellTagMap& tags) const {
    VyrPolyBody* made = nullptr;
    EXPECT_EQ(tessiva_tfe_session_get_polybody(session, &made, &tags), 0);
    return made;
  }

  std::unique_ptr<VyrIMshMesh> view() const {
    VyrIMshMesh* made = nullptr;
    EXPECT_EQ(tessiva_tfe_session_get_vyrimshmesh_all(session, &made), 0);
    return std::unique_ptr<VyrIMshMesh>(made);
  }

  tessiva_tfe_domain_specification_t* domains;
};

// Takes over the service and lets go of it on return, so view->Elements() can be passed straight
// in, but a service that is still needed must not be. It walks the elements because Count() takes
// all types together.
std::uint32_t count_of(VyrMshElementService* service, VyrMshElement::Type type) {
  const Held<VyrMshBase> held(service);
  std::uint32_t count = 0;
  VyrMshIterator it;
  VyrMshIterator end;
  service->Begin(it);
  service->End(end);
  for (; it != end; service->Advance(it)) {
    VyrMshElement element;
    service->Item(it, element);
    count += element.GetType() == type ? 1 : 0;
  }
  return count;
}

// The host's points, to compare bit for bit.
std::set<std::array<double, 3>> points_of(const HostMesh& surface) {
  std::set<std::array<double, 3>> points;
  for (const Vec3& p : surface.points) points.insert(to_array(p));
  return points;
}

// A surface with no tag at all bounds its domain as one of tag 1 does.
TEST(KeptRun, OneTagAroundAnImplicitDomainIsOneVolumeOfOneOuterFace) {
  // The constraint names the tag that the triangles carry in both rounds, and the tag map must
  // give back 0 as 0, not as 1.
  for (const int tag : {1, 0}) {
    SCOPED_TRACE(tag);
    // Neither at the origin nor of unit size, so coordinates that were converted and came back
    // rounded would miss the exact lookup below.
    HostMesh surface = scaled(sphere(3), 10, {100, 0, 0});
    for (Element<3>& triangle : surface.triangles) triangle.tag = tag;
    KeptHost host(surface, {{tag, -1}});
    ASSERT_EQ(host.compute(), 0) << host.errors();

    VyrPolyCellTagMap tags;
    const Held<VyrPolyBody> body(host.body(tags));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->GetNbVolumes(), 1);
    // Body edges lie where faces of different tags meet. A closed surface of one tag has no such
    // border, hence no edges and no vertices.
    EXPECT_EQ(body->GetNbEdges(), 0);
    EXPECT_EQ(body->GetNbVertices(), 0);
    ASSERT_EQ(body->GetNbFaces(), 1);
    const VyrPolyFace* face = body->GetFace(1);
    const auto& uses = body->GetVolume(1)->GetFaces();
    ASSERT_EQ(uses.size(), 1U);
    EXPECT_EQ(uses[0].face, face);
    EXPECT_EQ(uses[0].orientation, +1);
    EXPECT_EQ(uses[0].qualifier, Poly::OrbitQualifier::Outer);
    EXPECT_EQ(tags, (VyrPolyCellTagMap{{face, tag}}));
    EXPECT_EQ(body->GetSolidType(), Poly::SolidType::Solid);

    // In input units, the host's own points exactly, and turned outwards.
    const VyrIPolyMesh& mesh = *face->GetSurface();
    EXPECT_EQ(mesh.GetNbTriangles(), static_cast<int>(surface.triangles.size()));
    // The sign matters as well as the size, since enclosed_by turns negative for triangles that
    // face inwards.
    EXPECT_NEAR(enclosed_by(mesh), enclosed_volume(surface), kRounding * enclosed_volume(surface));
    const std::set<std::array<double, 3>> given = points_of(surface);
    for (int v = 1; v <= mesh.GetNbVertices(); ++v) {
      double xyz[3];
      mesh.GetVertexPosition(v, xyz);
      EXPECT_TRUE(given.contains({xyz[0], xyz[1], xyz[2]})) << v;
    }

    // So are they in a view of the whole mesh.
    const std::unique_ptr<VyrIMshMesh> view = host.view();
    ASSERT_NE(view, nullptr);
    const Held<VyrMshVertexService> vertices(view->Vertices());
    int found = 0;
    VyrMshIterator it;
    VyrMshIterator end;
    vertices->Begin(it);
    vertices->End(end);
    for (; it != end; vertices->Advance(it)) {
      VyrMshVertex vertex;
      vertices->Item(it, vertex);
      const double* xyz = vertex.GetCoordinates();
      found += given.contains({xyz[0], xyz[1], xyz[2]}) ? 1 : 0;
    }
    // The view may also list vertices that the host did not give, so hits are counted, not misses:
    // every input point has to turn up.
    EXPECT_EQ(found, surface.vertex_count());
  }
}

TEST(KeptRun, TwoTagsMeetAlongOneBodyEdgePerMeshEdge) {
  const HostMesh surface = two_tags(sphere(3));
  KeptHost host(surface, {{1, -1}, {2, -1}});
  ASSERT_EQ(host.compute(), 0) << host.errors();

  VyrPolyCellTagMap tags;
  const Held<VyrPolyBody> body(host.body(tags));
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->GetNbFaces(), 2);
  ASSERT_EQ(body->GetNbVolumes(), 1);
  const auto between = edges_between_tags(surface);
  EXPECT_EQ(body->GetNbEdges(), static_cast<int>(between.size()));
  EXPECT_EQ(body->GetNbVertices(), static_cast<int>(between.size()));  // the edges close a loop
  for (int i = 1; i <= 2; ++i) {
    const VyrPolyFace& face = *body->GetFace(i);
    EXPECT_EQ(tags.at(&face), static_cast<std::uint32_t>(i));
    // The loop borders both faces, so each lists all of its edges. The other face lies across each
    // edge, so no use is marked as twice.
    EXPECT_EQ(face.GetEdges().size(), between.size());
    for (const VyrPolyFace::EdgeUse& use : face.GetEdges()) EXPECT_FALSE(use.twice);
  }
  for (int i = 1; i <= body->GetNbEdges(); ++i) {
    const VyrPolyEdge& edge = *body->GetEdge(i);
    EXPECT_TRUE(tags.contains(&edge));
    EXPECT_TRUE(tags.contains(edge.GetStartVertex()) && tags.contains(edge.GetEndVertex()));
    double start[3];
    EXPECT_TRUE(Poly::GetPoint(edge.GetStartVertex(), start));
    EXPECT_NEAR(std::hypot(start[0], start[1], start[2]), 1, 1e-6);
    const Held<VyrPolyPolyline> curve(Poly::GetCurve(&edge));
    ASSERT_NE(curve, nullptr);
    // A last index of 2 stands for two points, the ends of one mesh edge; the edges of the loop
    // are not joined into longer curves.
    EXPECT_EQ(curve->GetLastIndex(), 2);
  }

  // The cell layer names the body cell under each vertex of a face.
  const VyrPolyFace& face = *body->GetFace(1);
  const Held<VyrPolySurfaceVertexCellLayer> layer(VyrPolySurfaceVertexCellLayer::New(&face, nullptr, nullptr));
  int on_vertices = 0;
  for (int v = 1; v <= face.GetSurface()->GetNbVertices(); ++v) {
    const VyrPolyCell* cell = nullptr;
    int index = -1;
    ASSERT_EQ(layer->GetCell(v, cell, index), VYR_POLY_S_OK);
    // The cell can stay null, so that is tested before its dimension is read. Dimension 0 is a
    // body vertex, and all of those lie on the loop around this face, so one face is enough to
    // reach the body's total.
    on_vertices += cell != nullptr && cell->GetDimension() == 0 ? 1 : 0;
  }
  EXPECT_EQ(on_vertices, body->GetNbVertices());
}

TEST(KeptRun, TwoImplicitDomainsShareTheFaceBetweenThem) {
  // A ball of tag 2 in a shell whose outer skin has tag 1; the inner sphere's normals point into the ball.
  const HostMesh surface = nested(3);
  // The shell is bounded by both tags. The ball is a constraint of its own, with the opposite
  // orientation on tag 2, because it lies on the other side of that sphere.
  KeptHost host(surface, {{1, -1}, {2, -1}});
  host.add({{2, +1}}, tessiva_tfe_domain_specification_add_implicit_constraint);
  ASSERT_EQ(host.compute(), 0) << host.errors();

  VyrPolyCellTagMap tags;
  const Held<VyrPolyBody> body(host.body(tags));
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(body->GetNbFaces(), 2);  // the skin stays out of the face between the domains
  ASSERT_EQ(body->GetNbVolumes(), 2);
  std::map<std::uint32_t, std::vector<std::pair<int, Poly::OrbitQualifier>>> uses_by_tag;
  for (int i = 1; i <= 2; ++i) {
    for (const VyrPolyVolume::FaceUse& use : body->GetVolume(i)->GetFaces()) {
      // Grouped by face tag across both volumes, so a face that the volumes share gathers two
      // entries under one key.
      uses_by_tag[tags.at(use.face)].push_back({use.orientation, use.qualifier});
    }
  }
  using Q = Poly::OrbitQualifier;
  EXPECT_THAT(uses_by_tag[1], ElementsAre(std::pair{+1, Q::Outer}));
  // Each volume uses the sphere between them once, with opposite orientations, and it counts as
  // Inner for both. Which volume comes first is left open, hence the unordered match.
  EXPECT_THAT(uses_by_tag[2], UnorderedElementsAre(std::pair{+1, Q::Inner}, std::pair{-1, Q::Inner}));
}

TEST(KeptRun, ExplicitDomainsGiveNoBody) {
  KeptHost host(sphere(2), {}, {{1, -1}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  VyrPolyCellTagMap tags;
  // The call still reports success, which body() checks; the absence of a body shows only in the
  // null pointer and the empty map.
  EXPECT_EQ(host.body(tags), nullptr);
  EXPECT_TRUE(tags.empty());
}

// A key that matches nothing must still give a view, so null counts as a failure here and callers
// use the result without a check of their own.
std::unique_ptr<VyrIMshMesh> view_of(int (*get)(tessiva_tfe_session_t*, VyrIMshMesh**, int),
                                     tessiva_tfe_session_t* session, int key) {
  VyrIMshMesh* made = nullptr;
  EXPECT_EQ(get(session, &made, key), 0);
  EXPECT_NE(made, nullptr);
  return std::unique_ptr<VyrIMshMesh>(made);
}

std::uint32_t vertex_count(const VyrIMshMesh& view) { return Held<VyrMshVertexService>(view.Vertices())->Count(); }

// The views of one domain constraint, one edge tag and one vertex tag show that part of a kept run only: a shell and
// the ball inside it, an input edge of tag 7 on the outer skin, and an input vertex of tag 9 on it.
TEST(KeptRun, FilteredViewsShowADomainAnEdgeAndAVertex) {
  HostMesh surface = nested(3);
  // A reference into the triangles of the surface. What follows changes only its edges and point
  // tags, so the reference stays valid to the end of the test.
  const Element<3>& first = surface.triangles.front();
  surface.edges.push_back({{first.vertices[0], first.vertices[1]}, 7});
  surface.point_tags.assign(surface.points.size(), 0);
  // Vertices are numbered from 1 and the tag array starts at 0, hence the minus one.
  surface.point_tags[first.vertices[2] - 1] = 9;
  KeptHost host(surface, {{1, -1}, {2, -1}});
  host.add({{2, +1}}, tessiva_tfe_domain_specification_add_implicit_constraint);
  VyrIMshMesh* none = nullptr;
  EXPECT_EQ(tessiva_tfe_session_get_vyrimshmesh_domain_constraint(host.session, &none, 1), -1);  // no kept run yet
  ASSERT_EQ(host.compute(), 0) << host.errors();
  const HostMesh result = host.result();

  // Constraints are numbered from 1 in the order they were added: the shell in the constructor,
  // then the ball. There is no constraint 3, and its view must be empty, not an error.
  const auto shell = view_of(tessiva_tfe_session_get_vyrimshmesh_domain_constraint, host.session, 1);
  const auto ball = view_of(tessiva_tfe_session_get_vyrimshmesh_domain_constraint, host.session, 2);
  const auto nowhere = view_of(tessiva_tfe_session_get_vyrimshmesh_domain_constraint, host.session, 3);
  const std::uint32_t in_shell = count_of(shell->Elements(), VyrMshElement::Tetrahedron);
  const std::uint32_t in_ball = count_of(ball->Elements(), VyrMshElement::Tetrahedron);
  EXPECT_GT(in_shell, 0U);
  EXPECT_GT(in_ball, 0U);
  EXPECT_EQ(in_shell + in_ball, result.tetrahedra.size());
  // Tag 2 marks the inner sphere, which bounds both domains. The shell therefore shows all
  // triangles of the surface, and the ball only these.
  const auto inner = static_cast<std::uint32_t>(std::ranges::count(surface.triangles, 2, &Element<3>::tag));
  EXPECT_EQ(count_of(shell->Elements(), VyrMshElement::Triangle), surface.triangles.size());
  EXPECT_EQ(count_of(ball->Elements(), VyrMshElement::Triangle), inner);
  EXPECT_EQ(count_of(nowhere->Elements(), VyrMshElement::Tetrahedron), 0U);
  EXPECT_EQ(vertex_count(*nowhere), 0U);

  const auto edge = view_of(tessiva_tfe_session_get_vyrimshmesh_edge, host.session, 7);
  EXPECT_EQ(count_of(edge->Elements(), VyrMshElement::Edge), 1U);
  EXPECT_EQ(vertex_count(*edge), 2U);
  EXPECT_EQ(edge->Domains(), nullptr);
  EXPECT_EQ(
      count_of(view_of(tessiva_tfe_session_get_vyrimshmesh_edge, host.session, 8)->Elements(), VyrMshElement::Edge),
      0U);

  const auto vertex = view_of(tessiva_tfe_session_get_vyrimshmesh_vertex, host.session, 9);
  const Held<VyrMshVertexService> tagged(vertex->Vertices());
  ASSERT_EQ(tagged->Count(), 1U);
  VyrMshIterator it;
  tagged->Begin(it);
  VyrMshVertex found;
  tagged->Item(it, found);
  const double* at = found.GetCoordinates();
  EXPECT_LT(distance(Vec3{at[0], at[1], at[2]}, surface.point(first.vertices[2])), kRounding);
  EXPECT_EQ(found.GetTag().GetValue(), 9);
  // A vertex view lists its vertex directly, not by way of elements, so it has one vertex and no
  // element at all.
  EXPECT_EQ(Held<VyrMshElementService>(vertex->Elements())->Count(), 0U);
  EXPECT_EQ(vertex->Domains(), nullptr);

  EXPECT_EQ(tessiva_tfe_session_get_vyrimshmesh_edge(nullptr, &none, 7), -1);
  EXPECT_EQ(tessiva_tfe_session_get_vyrimshmesh_vertex(host.session, nullptr, 9), -1);
}

TEST(KeptRun, ViewsShowTheResultAndNeverOutliveWhatTheyRead) {
  const HostMesh surface = sphere(3);
  KeptHost host(surface, {{1, -1}});
  VyrIMshMesh* none = nullptr;
  EXPECT_EQ(tessiva_tfe_session_get_vyrimshmesh_all(host.session, &none), -1);
  ASSERT_EQ(host.compute(), 0) << host.errors();
  const HostMesh result = read_mesh(host.mesh());

  // The exterior that the body needs stays in the run, but out of the views.
  const std::unique_ptr<VyrIMshMesh> view = host.view();
  ASSERT_NE(view, nullptr);
  const auto tetrahedra = static_cast<std::uint32_t>(result.tetrahedra.size());
  EXPECT_EQ(count_of(view->Elements(), VyrMshElement::Tetrahedron), tetrahedra);
  EXPECT_EQ(count_of(view->Elements(), VyrMshElement::Triangle), surface.triangles.size());
  // A set, so a vertex shared by many tetrahedra counts once. The view must list just as many
  // vertices, and the result must have no point that no tetrahedron uses.
  std::set<int> used;
  for (const Element<4>& tetrahedron : result.tetrahedra)
    used.insert(tetrahedron.vertices.begin(), tetrahedron.vertices.end());
  const Held<VyrMshVertexService> vertices(view->Vertices());
  EXPECT_EQ(vertices->Count(), used.size());
  EXPECT_EQ(used.size(), result.points.size());

  // A body renumbers edges and triangles: the services made before read as empty, new ones read the new state.
  VyrMshElementService* before = view->Elements();
  VyrPolyCellTagMap tags;
  const Held<VyrPolyBody> body(host.body(tags));
  EXPECT_NE(body, nullptr);
  // This service is held as a plain pointer and released by hand, so it is still alive after the
  // body call has renumbered the mesh, and must then read as empty.
  EXPECT_EQ(before->Count(), 0U);
  before->Release();
  // The view itself does not go stale: a service taken from it now follows the new numbering and
  // gives the same counts as before.
  EXPECT_EQ(count_of(view->Elements(), VyrMshElement::Tetrahedron), tetrahedra);
  EXPECT_EQ(count_of(view->Elements(), VyrMshElement::Triangle), surface.triangles.size());

  VyrIMshMesh* faces = nullptr;
  ASSERT_EQ(tessiva_tfe_session_get_vyrimshmesh_face(host.session, &faces, 1), 0);
  const std::unique_ptr<VyrIMshMesh> face_view(faces);
  EXPECT_EQ(count_of(face_view->Elements(), VyrMshElement::Triangle), surface.triangles.size());

  // An update, even one that fails, changes the mesh under the services.
  VyrMshElementService* held = view->Elements();
  // The return code is dropped because the service has to read as empty whether the update
  // succeeds or fails.
  static_cast<void>(tessiva_tfe_session_update_mesh(host.session));
  EXPECT_EQ(held->Count(), 0U);
  held->Release();

  // A new compute drops the kept run: what the host still holds reads as nothing.
  VyrMshElementService* last = view->Elements();
  // With an empty input compute() fails, and the earlier kept run is gone all the same; it does
  // not come back as a fallback.
  host.set_input({});
  EXPECT_EQ(host.compute(), -1);
  EXPECT_EQ(last->Count(), 0U);
  last->Release();
  EXPECT_EQ(vertices->Count(), 0U);
  // The test owns the view, so it is still there after its run has gone, but it has no service
  // left to give. The getters below fail just as they did before the first compute().
  EXPECT_EQ(view->Elements(), nullptr);
  EXPECT_EQ(tessiva_tfe_session_get_vyrimshmesh_all(host.session, &none), -1);
  VyrPolyBody* no_body = nullptr;
  EXPECT_EQ(tessiva_tfe_session_get_polybody(host.session, &no_body, &tags), -1);
}

}  // namespace
}  // namespace tfe::test
