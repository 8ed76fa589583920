/*
 * Converts linear meshes into meshes with extra nodes on edges, faces and centres, and checks
 * where those nodes land. Reference elements give the corners and, for each extra node, the
 * corners it lies between. The fixture builds small volume and surface meshes, passes them to one
 * session and returns the computed mesh. Surface meshes supply curved node positions, which the
 * session pulls back towards the straight ones when an element would become too distorted.
 */
#include <cmath>
#include <numeric>
#include <string>

#include "platform/mesh_data_fixture.h"

namespace tessiva::test {
namespace {

// The supports use corner numbers from 1, written as digits. The place of a string in the list is
// the index of that node among the extras, so its length matches the last three digits of the
// kind's extra_type.
struct Reference {
  ElementKind kind;
  std::vector<Xyz> points;
  std::vector<std::string> supports;  // the corners around each extra vertex, as the header lists them
};

// The third support is "31", so index 2 of a tetrahedron's extras is the node between corners 3
// and 1; later tests read it by that index.
const Reference kTetrahedron{kTetrahedra, kUnitTetrahedron, {"12", "23", "31", "41", "42", "43"}};
const Reference kPyramid{kPyramids,
                         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
                         {"12", "23", "34", "41", "15", "25", "35", "45", "1234"}};
const Reference kPrism{kPrisms,
                       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
                       {"12", "23", "31", "46", "65", "54", "14", "25", "36", "1452", "2563", "3641"}};
// Twelve edges come first, then six faces, then the centre: index 12 is the base 1234, index 17
// the top 6587 and index 18 the middle.
const Reference kHexahedron{kHexahedra,
                            {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                            {"12", "23", "34", "41", "87", "76", "65", "58", "15", "26", "37", "48", "1234", "2673",
                             "3784", "1485", "5621", "6587", "12345678"}};

class HighOrder : public MeshDataTest {
 protected:
  // Runs before the base destructor, so the session goes while its context still exists, and the
  // base counts the live blocks after both are gone.
  ~HighOrder() override { tessiva_highorder_session_delete(session_); }

  tessiva_mesh_t* mesh_of_one(const Reference& element) {
    tessiva_mesh_t* mesh = mesh_of(element.points);
    // Numbers the corners 1, 2, 3 and so on, which makes the digits in the supports valid vertex
    // numbers of this mesh.
    Ids vertices(element.points.size());
    std::iota(vertices.begin(), vertices.end(), 1);
    add_element(mesh, element.kind, vertices);
    return mesh;
  }

  // The edge from the origin to (1, 0, 0).
  tessiva_mesh_t* edge_through(const Xyz& middle) {
    // The ends are vertices 3 and 1 here but 1 and 2 in the volume meshes, so the node can reach
    // the result only if the ends are matched by position.
    tessiva_mesh_t* mesh = mesh_of({{1, 0, 0}, middle, {0, 0, 0}});
    add_element(mesh, kEdges, {1, 3}, {2});
    return mesh;
  }

  void set(const char* name, const char* value) { EXPECT_EQ(tessiva_highorder_set_param(session_, name, value), 0); }

  // Without a surface the setter is not called, so a surface given earlier to the same session is
  // not replaced here. The caller gets a plain pointer and does not delete it; the block count in
  // the base destructor shows that it goes with the session or context.
  tessiva_mesh_t* convert(const tessiva_mesh_t* volume, const tessiva_mesh_t* surface = nullptr) {
    tessiva_highorder_set_volume_mesh(session_, volume);
    if (surface != nullptr) tessiva_highorder_set_surface_mesh(session_, surface);
    EXPECT_EQ(tessiva_highorder_compute_mesh(session_), 0);
    return read<tessiva_mesh_t*>(tessiva_highorder_get_mesh, session_);
  }

  // Index 0 is the node of edge 12 in all four reference elements, the edge from the origin to (1,
  // 0, 0).
  static Xyz first_node(const tessiva_mesh_t* mesh, const ElementKind& kind) {
    return position(mesh, extras(mesh, kind, 1).at(0));
  }

  tessiva_highorder_session_t* session_ = tessiva_highorder_session_new(context_);
};

TEST_F(HighOrder, NodesLieAtTheMeansInTheDocumentedOrder) {
  for (const Reference& element : {kTetrahedron, kPyramid, kPrism, kHexahedron}) {
    const tessiva_mesh_t* mesh = convert(mesh_of_one(element));
    const Ids nodes = extras(mesh, element.kind, 1);
    ASSERT_EQ(nodes.size(), element.supports.size());
    for (int k = 0; const std::string& support : element.supports) {
      Xyz mean{};
      for (char corner : support) {
        // The corners are 0 or 1 on each axis and the supports hold 2, 4 or 8 of them, so the
        // means are exact and can be compared without a tolerance. For "1234" of the hexahedron, x
        // is 0 + 0.25 + 0.25 + 0 = 0.5.
        for (int axis : {0, 1, 2}) mean[axis] += element.points[corner - '1'][axis] / support.size();
      }
      EXPECT_EQ(position(mesh, nodes[k++]), mean) << element.kind.name << " " << support;
    }
  }
}

TEST_F(HighOrder, NeighboursShareNodesAndEverythingElseIsKept) {
  std::vector<Xyz> points = kHexahedron.points;
  points.push_back({0.5, 0.5, 2});
  tessiva_mesh_t* linear = mesh_of(points);
  add_element(linear, kHexahedra, {1, 2, 3, 4, 5, 6, 7, 8});
  add_element(linear, kPyramids, {6, 7, 8, 5, 9});
  add_element(linear, kQuadrangles, {4, 3, 2, 1});
  add_element(linear, kTriangles, {5, 6, 9});
  const int tag = 6;
  kPyramids.set_tag(linear, 1, &tag);
  tessiva_mesh_set_subdomain_count(linear, 1);
  tessiva_mesh_set_subdomain_description(linear, 1, tag, TESSIVA_SEED_TRIANGLE, 1, -1);
  tessiva_mesh_set_tag_system(linear, tessiva_tag_system_new(0));

  const tessiva_mesh_t* mesh = convert(linear);
  // The hexahedron has 8 corners and 19 nodes, 27 in all. The pyramid adds its apex and the nodes
  // of the four edges that meet there; its base shares four edge nodes and a face node. The
  // quadrangle and triangle add nothing.
  EXPECT_EQ(read(tessiva_mesh_get_vertex_count, mesh), 27 + 5);
  EXPECT_EQ(position(mesh, 9), points[8]);
  EXPECT_EQ(corners(mesh, kPyramids, 1), (Ids{6, 7, 8, 5, 9}));
  const Ids hexahedron = extras(mesh, kHexahedra, 1), pyramid = extras(mesh, kPyramids, 1);
  // The pyramid's base 6 7 8 5 is the top face of the hexahedron, so both must name the same
  // centre node.
  EXPECT_EQ(pyramid[8], hexahedron[17]);
  // The quadrangle runs 4 3 2 1, so its edges are 43, 32, 21 and 14: the hexahedron's nodes 2, 1,
  // 0 and 3, followed by the centre of face 1234.
  EXPECT_EQ(extras(mesh, kQuadrangles, 1),
            (Ids{hexahedron[2], hexahedron[1], hexahedron[0], hexahedron[3], hexahedron[12]}));
  EXPECT_EQ(extras(mesh, kTriangles, 1), (Ids{pyramid[3], pyramid[4], pyramid[7]}));

  EXPECT_EQ(read(kPyramids.get_tag, mesh, 1), tag);
  Ids seed(4);
  EXPECT_EQ(tessiva_mesh_get_subdomain_description(mesh, 1, &seed[0], &seed[1], &seed[2], &seed[3]), 0);
  EXPECT_EQ(seed, (Ids{tag, 2000, 1, -1}));
  EXPECT_NE(read<tessiva_tag_system_t*>(tessiva_mesh_get_tag_system, mesh), nullptr);
  // The input mesh stays linear; only the result carries nodes.
  EXPECT_EQ(extras(linear, kPyramids, 1), Ids{});
}

TEST_F(HighOrder, BoundaryNodesComeFromTheSurfaceByPosition) {
  // The third point misses corner 3 by about one rounding error, so matching by exact equality
  // would lose both edges that end there.
  const Xyz n12{0.5, -0.1, -0.1}, n23{0.55, 0.55, -0.1}, nearly_corner_3{1e-16, std::nextafter(1.0, 0), 0};
  tessiva_mesh_t* surface = mesh_of({n23, nearly_corner_3, n12, {1, 0, 0}, {0, 0, 0}});
  // The edges are 3-2, 2-1 and 1-3 in the numbers of the tetrahedron. The last has 0 for a node,
  // which means none is given, so its node is expected at the plain mean (0, 0.5, 0).
  add_element(surface, kTriangles, {2, 4, 5}, {1, 3, 0});
  const int tag = 4;
  tessiva_mesh_set_vertex_tag(surface, 3, &tag);
  const tessiva_mesh_t* volume = mesh_of_one(kTetrahedron);

  const tessiva_mesh_t* mesh = convert(volume, surface);
  const Ids nodes = extras(mesh, kTetrahedra, 1);
  EXPECT_EQ(position(mesh, nodes[0]), n12);
  EXPECT_EQ(position(mesh, nodes[1]), n23);
  EXPECT_EQ(position(mesh, nodes[2]), (Xyz{0, 0.5, 0}));
  EXPECT_EQ(read(tessiva_mesh_get_vertex_tag, mesh, nodes[0]), tag);

  set("curve", "0");
  // With curving off, the same surface no longer moves the node from the mean.
  EXPECT_EQ(first_node(convert(volume, surface), kTetrahedra), (Xyz{0.5, 0, 0}));
}

// Sliding the node of an edge by s along it leaves a Jacobian of 1 - 4 s at the end that it nears.
TEST_F(HighOrder, NodesMoveBackUntilTheJacobianReachesTheThreshold) {
  // The offset is halved until the Jacobian passes. A slide of 0.26 gives 1 - 1.04 = -0.04, and
  // 0.13 gives 0.48. A slide of -0.6 needs two halvings. Five halvings would bring 5 to 0.156,
  // which passes, yet 0 is expected: a node that far out goes back to the mean. With a threshold
  // of 2 even the straight edge, at 1, falls short, so the slide ends at 0 too.
  const struct {
    const char* threshold;
    double slide, kept;
  } cases[] = {{"1e-6", 0.24, 0.24},    {"1e-6", 0.26, 0.13}, {"1e-6", -0.6, -0.15},
               {"5.0e-01", 0.24, 0.12}, {"1e-6", 5, 0},       {"2", 0.01, 0}};
  for (const Reference& element : {kTetrahedron, kPyramid, kPrism, kHexahedron}) {
    for (const auto& [threshold, slide, kept] : cases) {
      set("jacobian_threshold", threshold);
      const tessiva_mesh_t* mesh = convert(mesh_of_one(element), edge_through({0.5 + slide, 0, 0}));
      EXPECT_NEAR(first_node(mesh, element.kind)[0], 0.5 + kept, 1e-15) << element.kind.name << " " << slide;
    }
  }
}

// Lifting the centre of the base of a unit cube by h leaves a Jacobian of 1 - 3 h there.
TEST_F(HighOrder, FaceNodesCountInTheJacobian) {
  // A lift of 0.33 leaves 1 - 0.99 = 0.01 and stays. A lift of 0.34 gives -0.02, so it is halved
  // to 0.17.
  for (auto [lift, kept] : {std::pair{0.33, 0.33}, {0.34, 0.17}}) {
    tessiva_mesh_t* surface = mesh_of({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, lift}});
    // The four zeros leave the edge nodes at their means, so the centre node alone bends the face.
    add_element(surface, kQuadrangles, {1, 2, 3, 4}, {0, 0, 0, 0, 5});
    const tessiva_mesh_t* mesh = convert(mesh_of_one(kHexahedron), surface);
    EXPECT_EQ(position(mesh, extras(mesh, kHexahedra, 1).at(12))[2], kept);
  }
}

// The first tetrahedron is sound with both nodes in place: at corner 1 its Jacobian is 1 - 4 * 0.3 + 16 * 0.2 * 0.1.
// The flat second one needs the node of their common edge back, which spoils the first.
TEST_F(HighOrder, StraighteningSpreadsToNeighbours) {
  tessiva_mesh_t* volume = mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1e-3, 0}});
  add_element(volume, kTetrahedra, {1, 2, 3, 4});
  add_element(volume, kTetrahedra, {1, 2, 4, 5});
  tessiva_mesh_t* surface = mesh_of({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, -0.2, 0}, {0.1, 0.2, 0}});
  // Node 4 belongs to edge 12 and node 5 to edge 31; edge 23 has none.
  add_element(surface, kTriangles, {1, 2, 3}, {4, 0, 5});
  const auto node_of_edge_31 = [](const tessiva_mesh_t* mesh) {
    return position(mesh, extras(mesh, kTetrahedra, 1).at(2));
  };

  EXPECT_EQ(node_of_edge_31(convert(mesh_of_one(kTetrahedron), surface)), (Xyz{0.1, 0.2, 0}));
  // Once the node of edge 12 is straight, the product term vanishes and corner 1 is left with 1 -
  // 1.2 = -0.2. The node of edge 31 must then move from y = 0.2 towards the mean at 0.5.
  EXPECT_GT(node_of_edge_31(convert(volume, surface))[1], 0.25);
}

TEST_F(HighOrder, RefusesBadParametersAndMeshes) {
  set("max_number_of_threads", "4");
  set("curve_propagation_mode", "1");
  set("use_MODQUAD_jacobian", "no");
  set("verbose", "1");
  // An unknown name, a number with trailing text, a value that is not a number and a value this
  // parameter does not take are each refused.
  for (auto [name, value] :
       {std::pair{"colour", "1"}, {"curve", "1x"}, {"jacobian_threshold", "nan"}, {"use_MODQUAD_jacobian", "1"}}) {
    EXPECT_EQ(tessiva_highorder_set_param(session_, name, value), -1) << name;
  }

  Ids numbers;
  const auto record = [](tessiva_message_t* message, void* data) {
    static_cast<Ids*>(data)->push_back(read(tessiva_message_get_number, message));
    return 0;
  };
  tessiva_highorder_set_message_callback(session_, record, &numbers);
  // No volume mesh has been set yet.
  EXPECT_EQ(tessiva_highorder_compute_mesh(session_), -1);
  tessiva_mesh_t* volume = mesh_of_one(kTetrahedron);
  // A surface node without a usable position is no error: convert() expects the computation to
  // succeed.
  convert(volume, edge_through({NAN, 0, 0}));
  // Vertex 5 does not exist in this mesh of four. The mesh is not set again, so the failure below
  // shows that the session reads it when it computes, not when it is set.
  add_element(volume, kTetrahedra, {1, 2, 3, 5});
  EXPECT_EQ(tessiva_highorder_compute_mesh(session_), -1);
  // The failed run leaves no mesh to fetch, although the run before it succeeded.
  EXPECT_EQ(tessiva_highorder_get_mesh(session_, &volume), -1);
  EXPECT_EQ(numbers, (Ids{0, -1}));
}

}  // namespace
}  // namespace tessiva::test
