// Inputs as a host gives them, and the root sub-domain that they become.
#pragma once

#include <vector>

#include "pipeline/life_cycle.h"
#include "support/session_fixture.h"

namespace tfe::test {

// Indices in vertices, extras and seeds count from one, as in the host's interface. The members
// with default initialisers can be left out of a designated initialiser.
struct Input {
  struct Element {
    std::vector<int> vertices;
    // Zero means no tag; a tetrahedron without one gets no domain.
    int tag = 0;
    int required = 0;
    // Vertices on the element besides its corners. If empty, they are not set at all; a 0 inside
    // the list fills a place that has no vertex.
    std::vector<int> extra{};
  };

  struct Seed {
    int tag;
    int kind;
    // Counts within the list that kind selects, so triangle 1 and quadrangle 1 are different
    // sides.
    int index;
    int orientation;
  };

  std::vector<Vec3> points;
  std::vector<Element> edges{};
  std::vector<Element> triangles{};
  std::vector<Element> quadrangles{};
  std::vector<Element> tetrahedra{};
  std::vector<Seed> seeds{};
};

// The surface of the tetrahedron with three edges of this length along the axes, facing outwards and tagged 11 to 14.
inline Input corner_surface(double side = 1) {
  // Outwards by the right-hand rule: (1, 3, 2) runs along y and then x, which gives the normal -z
  // on the face z = 0.
  return {.points = {{0, 0, 0}, {side, 0, 0}, {0, side, 0}, {0, 0, side}},
          .triangles = {{{2, 3, 4}, 11}, {{1, 4, 3}, 12}, {{1, 2, 4}, 13}, {{1, 3, 2}, 14}}};
}

// A macro because the kind is pasted into the setter names, each kind having its own functions.
// The count is set first, and then the elements are filled in from index 1.
#define TFE_TEST_WRITE_ELEMENTS(mesh, kind, elements, extra_type)                                        \
  tessiva_mesh_set_##kind##_count(mesh, static_cast<int>((elements).size()));                            \
  for (int i = 1; const Input::Element& e : (elements)) {                                                \
    tessiva_mesh_set_##kind##_vertices(mesh, i, e.vertices.data());                                      \
    tessiva_mesh_set_##kind##_tag(mesh, i, &e.tag);                                                      \
    tessiva_mesh_set_##kind##_required_property(mesh, i, &e.required);                                   \
    if (!e.extra.empty()) tessiva_mesh_set_##kind##_extra_vertices(mesh, i, extra_type, e.extra.data()); \
    ++i;                                                                                                 \
  }

// Vertex i gets the tag 100 + i. The mesh goes with the context.
inline tessiva_mesh_t* to_host_mesh(tessiva_context_t* context, const Input& input) {
  tessiva_mesh_t* mesh = tessiva_mesh_new_in_memory(context);
  tessiva_mesh_set_vertex_count(mesh, static_cast<int>(input.points.size()));
  for (int i = 1; const Vec3& point : input.points) {
    const int tag = 100 + i;
    tessiva_mesh_set_vertex_coordinates(mesh, i, to_array(point).data());
    // The index moves on here, after both setters have used it.
    tessiva_mesh_set_vertex_tag(mesh, i++, &tag);
  }
  TFE_TEST_WRITE_ELEMENTS(mesh, edge, input.edges, TESSIVA_EXTRA_EDGE)
  TFE_TEST_WRITE_ELEMENTS(mesh, triangle, input.triangles, TESSIVA_EXTRA_TRIANGLE)
  TFE_TEST_WRITE_ELEMENTS(mesh, quadrangle, input.quadrangles, TESSIVA_EXTRA_QUADRANGLE)
  TFE_TEST_WRITE_ELEMENTS(mesh, tetrahedron, input.tetrahedra, TESSIVA_EXTRA_TETRAHEDRON)
  tessiva_mesh_set_subdomain_count(mesh, static_cast<int>(input.seeds.size()));
  for (int i = 1; const Input::Seed& seed : input.seeds) {
    tessiva_mesh_set_subdomain_description(mesh, i++, seed.tag, seed.kind, seed.index, seed.orientation);
  }
  return mesh;
}

#undef TFE_TEST_WRITE_ELEMENTS

// A session with its input, and after import() the root of a run of one sub-domain.
struct Root {
  TestHost host;
  Session& session = *host.session;
  // Declared after the host and so destroyed before it, while the session it was made from still
  // exists.
  Owned<tfe_subdomain_t> subdomain;

  explicit Root(const Input& input, const Settings& settings = {}) : host(settings) {
    session.input_mesh = to_host_mesh(host.context, input);
  }

  int import() {
    // A failure has to return here, since mesh() below would follow a null subdomain.
    TFE_TRY(tfe_subdomain_create_root(session, subdomain));
    // Marks the run as part 1 of 1, which the import itself leaves to its caller.
    mesh().parts = {.first = 1, .middle = 1, .last = 1, .total = 1};
    mesh().single_subdomain = true;
    return kOk;
  }

  // Like pending(), valid from a successful import until subdomain is reset; outside that span it
  // follows a null pointer.
  tfe_mesh_t& mesh() const { return *subdomain->mesh; }
  PendingEntities& pending() const { return subdomain->pending; }
};

}  // namespace tfe::test
