/*
 * Exercises the mesh container itself: storing and copying elements, refusing bad arguments,
 * surviving failed allocations, measuring tetrahedra and extracting a surface. Tests that apply to
 * more than one element type go through the ElementKind table, so they call the same functions for
 * each type. Meshes are built on the fixture's context and are mostly left for it to release.
 */
#include <cmath>
#include <numeric>

#include "platform/mesh_data_fixture.h"

namespace tessiva::test {
namespace {

using MeshData = MeshDataTest;

constexpr std::array kAllKinds{kEdges, kTriangles, kQuadrangles, kTetrahedra, kPyramids, kPrisms, kHexahedra};

// Consecutive numbers that make each stored list recognisable: run_from(-4006, 6) is -4006 to
// -4001.
Ids run_from(int first, int count) {
  Ids ids(count);
  std::iota(ids.begin(), ids.end(), first);
  return ids;
}

TEST_F(MeshData, EveryKindKeepsItsOwnElementsThroughCopiesAndNewCounts) {
  tessiva_mesh_t* original = mesh_of({});
  for (const ElementKind& kind : kAllKinds) {
    // The extra type differs from kind to kind, so values that ended up in another kind's storage
    // would show.
    const int mark = kind.extra_type;
    ASSERT_EQ(kind.set_count(original, 3), 0);
    // Element 1 is left unset to check the defaults, and element 3 is filled so that its old
    // values could reappear after the count shrinks and grows again.
    for (int index : {3, 2}) {
      EXPECT_EQ(kind.set_vertices(original, index, run_from(mark, kind.corners).data()), 0);
      EXPECT_EQ(kind.set_tag(original, index, &mark), 0);
      EXPECT_EQ(kind.set_required(original, index, &mark), 0);
      // Negative vertex numbers are stored as they are; the mesh does not check them at this
      // point.
      EXPECT_EQ(kind.set_extras(original, index, kind.extra_type, run_from(-mark, mark % 1000).data()), 0);
    }
  }
  tessiva_mesh_t* mesh = tessiva_mesh_new_in_memory_copy(original);
  // The original goes before the copy is read, so anything still shared between them would fail.
  tessiva_mesh_delete(original);

  for (const ElementKind& kind : kAllKinds) {
    SCOPED_TRACE(kind.name);
    const int mark = kind.extra_type;
    // Cutting to 2 drops element 3. After growing to 4, elements 3 and 4 must both read as new,
    // and only element 2 keeps its data.
    ASSERT_EQ(kind.set_count(mesh, 2), 0);
    ASSERT_EQ(kind.set_count(mesh, 4), 0);
    EXPECT_EQ(read(kind.get_count, mesh), 4);
    for (int index : {1, 2, 3, 4}) {
      const bool kept = index == 2;
      // A new element has zeros for corners.
      EXPECT_EQ(corners(mesh, kind, index), kept ? run_from(mark, kind.corners) : Ids(kind.corners));
      EXPECT_EQ(read(kind.get_tag, mesh, index), kept ? mark : 0);
      // The property is a yes or no: a mark such as 4006 reads back as 1.
      EXPECT_EQ(read(kind.get_required, mesh, index), kept ? 1 : 0);
      EXPECT_EQ(extras(mesh, kind, index), kept ? run_from(-mark, mark % 1000) : Ids{});
    }
    // Type 0 removes the nodes, and then no array is needed.
    EXPECT_EQ(kind.set_extras(mesh, 2, 0, nullptr), 0);
    EXPECT_EQ(extras(mesh, kind, 2), Ids{});
  }
}

TEST_F(MeshData, RefusesBadIndicesCountsAndTypes) {
  tessiva_mesh_t* mesh = mesh_of({{1, 2, 3}});
  add_element(mesh, kPrisms, {1, 1, 1, 1, 1, 1});
  ASSERT_EQ(tessiva_mesh_set_subdomain_count(mesh, 1), 0);
  int ids[TESSIVA_MAX_EXTRA_VERTICES] = {};
  double xyz[3] = {};
  // The mesh holds exactly one vertex, one prism and one subdomain, so 0, 2 and -1 are out of
  // range for all the calls below. The last pair has a valid index but no mesh.
  for (auto [m, index] : {std::pair{mesh, 0}, {mesh, 2}, {mesh, -1}, {nullptr, 1}}) {
    const std::array statuses{tessiva_mesh_set_vertex_coordinates(m, index, xyz),
                              tessiva_mesh_get_vertex_coordinates(m, index, xyz),
                              kPrisms.set_vertices(m, index, ids),
                              kPrisms.get_vertices(m, index, ids),
                              kPrisms.set_tag(m, index, ids),
                              kPrisms.get_tag(m, index, ids),
                              kPrisms.set_required(m, index, ids),
                              kPrisms.get_required(m, index, ids),
                              kPrisms.set_extras(m, index, 0, ids),
                              kPrisms.get_extras(m, index, ids, ids),
                              tessiva_mesh_set_subdomain_description(m, index, 0, 0, 0, 0),
                              tessiva_mesh_get_subdomain_description(m, index, ids, ids, ids, ids)};
    EXPECT_THAT(statuses, testing::Each(-1)) << index;
  }
  EXPECT_EQ(kPrisms.set_count(mesh, -1), -1);
  EXPECT_EQ(kPrisms.set_vertices(mesh, 1, nullptr), -1);
  // The extra type has to fit the element: a prism refuses that of a hexahedron.
  EXPECT_EQ(kPrisms.set_extras(mesh, 1, TESSIVA_EXTRA_HEXAHEDRON, ids), -1);
}

TEST_F(MeshData, ZeroTagsAndMarksTakeNoMemory) {
  tessiva_mesh_t* mesh = mesh_of({});
  ASSERT_EQ(kTetrahedra.set_count(mesh, 1000), 0);
  // The very next allocation fails. It is set up after the count, whose own storage needs memory,
  // so the calls below pass only if they allocate nothing.
  const tfe::test::FailingAllocation no_memory(1);
  const int zero = 0;
  EXPECT_EQ(kTetrahedra.set_tag(mesh, 1, &zero), 0);
  EXPECT_EQ(kTetrahedra.set_required(mesh, 1, &zero), 0);
  EXPECT_EQ(kTetrahedra.set_extras(mesh, 1, 0, nullptr), 0);
}

TEST_F(MeshData, AFailedGrowthChangesNothing) {
  tessiva_mesh_t* mesh = mesh_of({});
  const int tag = 7;
  add_element(mesh, kEdges, {1, 2});
  kEdges.set_tag(mesh, 1, &tag);
  {
    // The first allocation of the growth succeeds and the second fails. The edge also carries a
    // tag, so more than one array has to grow, and the mesh must not be left with only some of
    // them enlarged. The scope ends the failure before the mesh is read.
    const tfe::test::FailingAllocation tags_fail(2);
    EXPECT_EQ(kEdges.set_count(mesh, 100), TESSIVA_STATUS_NO_MEMORY);
  }
  EXPECT_EQ(read(kEdges.get_count, mesh), 1);
  EXPECT_EQ(corners(mesh, kEdges, 1), (Ids{1, 2}));
  EXPECT_EQ(read(kEdges.get_tag, mesh, 1), 7);
}

TEST_F(MeshData, AspectRatio) {
  // The longest edge over 2 sqrt(6) times the inradius, which is 1 for a regular tetrahedron. Here
  // the longest edge is sqrt(2) and the inradius 3V / S = 0.5 / ((3 + sqrt(3)) / 2) = 1 / (3 +
  // sqrt(3)), so the ratio is about 1.366.
  const double corner_ratio = std::sqrt(2) * (3 + std::sqrt(3)) / (2 * std::sqrt(6));
  // The tiny case has a volume near 1e-361, which underflows to zero unless the points are scaled
  // first; two of its corners are also swapped, so the orientation must not matter. The last two,
  // one flat and one with all corners in one point, have no volume and get the maximum.
  const std::pair<std::vector<Xyz>, double> cases[] = {
      {{{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}, 1},
      {kUnitTetrahedron, corner_ratio},
      {{{0, 0, 0}, {0, 1e-120, 0}, {1e-120, 0, 0}, {0, 0, 1e-120}}, corner_ratio},
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, TESSIVA_MAX_ASPECT_RATIO},
      {std::vector<Xyz>(4), TESSIVA_MAX_ASPECT_RATIO},
  };
  for (const auto& [points, expected] : cases) {
    tessiva_mesh_t* mesh = mesh_of(points);
    add_element(mesh, kTetrahedra, {1, 2, 3, 4});
    // There is no vertex 5, so the ratio of this second element is refused.
    add_element(mesh, kTetrahedra, {1, 2, 3, 5});
    double ratio = read<double>(tessiva_mesh_get_tetrahedron_aspect_ratio, mesh, 1);
    EXPECT_NEAR(ratio, expected, 1e-14);
    EXPECT_EQ(tessiva_mesh_get_tetrahedron_aspect_ratio(mesh, 2, &ratio), -1);
  }
}

TEST_F(MeshData, TheExtractedSurfaceHasOnlyItsOwnVertices) {
  // Each x is the vertex's own number, so a position in the result tells which vertex it came
  // from.
  tessiva_mesh_t* mesh = mesh_of({{1}, {2}, {3}, {4}, {5}, {6}, {7}});
  add_element(mesh, kTetrahedra, {1, 2, 4, 5});
  add_element(mesh, kTriangles, {5, 2, 4});
  // Triangle and edge use vertices 2, 4, 5, 6 and 7, the node 6 included. Vertex 1 belongs to the
  // tetrahedron alone and 3 to nothing, so both are dropped.
  add_element(mesh, kEdges, {2, 7}, {6});
  const int tag = 9;
  tessiva_mesh_set_vertex_tag(mesh, 4, &tag);
  kTriangles.set_tag(mesh, 1, &tag);

  auto* surface = read<tessiva_mesh_t*>(tessiva_mesh_new_extract_surface_mesh, context_, mesh);
  EXPECT_EQ(read(tessiva_mesh_get_vertex_count, surface), 5);
  EXPECT_EQ(read(kTetrahedra.get_count, surface), 0);
  // The vertices that stay are renumbered in their old order: 2, 4, 5, 6, 7 become 1, 2, 3, 4, 5.
  // Triangle 5 2 4 therefore turns into 3 1 2, and edge 2 7 into 1 5 with node 4.
  EXPECT_EQ(corners(surface, kTriangles, 1), (Ids{3, 1, 2}));
  EXPECT_EQ(corners(surface, kEdges, 1), (Ids{1, 5}));
  EXPECT_EQ(extras(surface, kEdges, 1), Ids{4});
  EXPECT_EQ(position(surface, 2), Xyz{4});
  EXPECT_EQ(read(tessiva_mesh_get_vertex_tag, surface, 2), 9);
  EXPECT_EQ(read(kTriangles.get_tag, surface, 1), 9);

  // Vertex 8 lies past the last one, so the extraction fails as a whole.
  add_element(mesh, kTriangles, {1, 2, 8});
  EXPECT_EQ(tessiva_mesh_new_extract_surface_mesh(context_, mesh, &surface), -1);
  EXPECT_EQ(tessiva_mesh_new_extract_surface_mesh(context_, nullptr, &surface), -1);
}

}  // namespace
}  // namespace tessiva::test
