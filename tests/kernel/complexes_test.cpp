/*
 * Exercises complexes, which group tetrahedra under one element such as a prism, and surface
 * complexes, which do the same for triangles. Two helpers create the store, add an element by its
 * vertices and attach its members; the tests then compare the element's lists with the owner that
 * each member reports. These two directions have to agree through edits, deletion, compression,
 * renumbering and failed allocations. Two short tests at the end cover the sets of modified and
 * protected entities and the reading of vertex sizes. Ids start at 1, and 0 stands for no owner.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "kernel/geometry/metric.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/elements.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/vertex_size_access.h"
#include "kernel/quality/surface_shape.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

using Ints = std::vector<int>;

// A span has no equality operator, so the ids are copied into a vector that can be compared.
Ints ints(std::span<const int> values) { return {values.begin(), values.end()}; }

int add_complex(tfe_mesh_t& mesh, ComplexType type, const Ints& vertices, const Ints& tetras = {}) {
  int c = 0;
  // The store is requested before each addition, so asking for it again must keep the complexes
  // already in it.
  EXPECT_EQ(tfe_complex_store_create(mesh), kOk);
  EXPECT_EQ(tfe_complex_add(mesh, type, vertices, c), kOk);
  EXPECT_EQ(tfe_complex_set_tetras(mesh, c, tetras), kOk);
  return c;
}

int add_surface_complex(tfe_mesh_t& mesh, SurfaceComplexKind kind, const Ints& vertices, const Ints& triangles = {}) {
  int s = 0;
  // As with the volume store, a repeated request must not disturb what was added before.
  EXPECT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
  EXPECT_EQ(tfe_surface_complex_add(mesh, kind, vertices, s), kOk);
  EXPECT_EQ(tfe_surface_complex_set_triangles(mesh, s, triangles), kOk);
  return s;
}

TEST(Complexes, FacesCloseEachTypeAndFaceInwards) {
  const Lattice lattice{.cells = 1};
  const TestMesh owner = make_lattice(lattice);
  tfe_mesh_t& mesh = *owner;
  const struct {
    ComplexType type;
    Ints vertices;
    ElementKind kind;
  } cases[] = {
      {ComplexType::Tetrahedron, {1, 2, 3, 5}, ElementKind::Tetrahedron},
      {ComplexType::Pyramid, {1, 2, 4, 3, 5}, ElementKind::Pyramid},
      {ComplexType::Prism, {1, 2, 3, 5, 6, 7}, ElementKind::Prism},
      {ComplexType::Hexahedron, {1, 2, 4, 3, 5, 6, 8, 7}, ElementKind::Hexahedron},
  };
  for (const auto& element : cases) {
    const int c = add_complex(mesh, element.type, element.vertices);
    EXPECT_EQ(tfe_complex_output_type(mesh, c), element.kind);
    EXPECT_GT(tfe_complex_quality(mesh, c), 0);

    // Each edge is entered in both directions. On a closed surface with consistent orientation the
    // faces run through each edge once each way, so the two collections match: 12 entries for a
    // tetrahedron, 24 for a hexahedron. A multiset also reveals a direction that occurs twice.
    std::multiset<Edge> of_edges;
    for (int edge = 0; edge < tfe_complex_edge_count(mesh, c); ++edge) {
      const auto [a, b] = tfe_complex_edge_vertices(mesh, c, edge);
      of_edges.insert({Edge{a, b}, Edge{b, a}});
    }
    std::multiset<Edge> of_faces;
    for (int face = 0; face < tfe_complex_face_count(mesh, c); ++face) {
      const auto [n, ids] = tfe_complex_face_vertices(mesh, c, face);
      for (int i = 0; i < n; ++i) {
        of_faces.insert({ids[i], ids[(i + 1) % n]});
        // Three successive corners identify the face from any starting corner, including one of
        // four vertices. The reversed order must not find it, since it belongs to the other side.
        const Triangle corner{ids[i], ids[(i + 1) % n], ids[(i + 2) % n]};
        EXPECT_EQ(tfe_complex_find_face(mesh, c, corner), face);
        EXPECT_EQ(tfe_complex_find_face(mesh, c, reversed(corner)), kNoPosition);
        for (const int v : element.vertices)
          EXPECT_GE(tfe_geom_orient3d(mesh, {corner[0], corner[1], corner[2], v}), 0);
      }
    }
    EXPECT_EQ(of_faces, of_edges);
  }

  // A general polyhedron has no fixed pattern of faces, so no face is found and its quality is 0.
  const int polyhedron = add_complex(mesh, ComplexType::Polyhedron, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(tfe_complex_find_face(mesh, polyhedron, {1, 2, 3}), kNoPosition);
  EXPECT_EQ(tfe_complex_quality(mesh, polyhedron), 0);
}

TEST(Complexes, OwnersAndListsAgreeThroughRandomEdits) {
  const TestMesh owner = make_lattice({.cells = 3});
  tfe_mesh_t& mesh = *owner;
  std::mt19937 random(1);

  // A complex is known by its first vertex, which no compression changes.
  std::map<int, Ints> model;
  for (int step = 1; step <= 1500; ++step) {
    // The range goes one past the last id, so that a new complex is added now and then even when
    // no slot is deleted.
    const int c = 1 + static_cast<int>(random() % (tfe_complex_count(mesh) + 1));
    if (c > tfe_complex_count(mesh) || tfe_complex_is_deleted(mesh, c)) {
      // Here the vertex ids are only labels and need not exist in the mesh. The step number is the
      // key in the model, and lists of 1 to 9 entries vary the storage that is needed.
      add_complex(mesh, ComplexType::Polyhedron, Ints(1 + step % 9, step));
      model[step] = {};
    } else if (step % 4 == 0) {
      model.erase(tfe_complex_vertices(mesh, c)[0]);
      tfe_complex_delete(mesh, c);
    } else {
      Ints& tetras = model[tfe_complex_vertices(mesh, c)[0]] = {};
      for (int t = 1; t <= mesh.tetras.count; ++t) {
        // Only tetrahedra without an owner are taken, so those the complex holds now are not
        // chosen again. Setting the new list has to release them.
        if (tfe_complex_of_tetra(mesh, t) == 0 && random() % 50 == 0) tetras.push_back(t);
      }
      ASSERT_EQ(tfe_complex_set_tetras(mesh, c, tetras), kOk);
    }
    // Compression changes the ids of complexes, and the owners stored with the tetrahedra must
    // follow.
    if (step % 20 == 0) tfe_complex_compress_all(mesh);

    std::map<int, Ints> stored;
    // The owners are rebuilt from the lists and then compared with the direct lookup, which
    // catches an owner left behind by a deleted complex or a replaced list.
    Ints owners(mesh.tetras.count + 1);
    for (int id = 1; id <= tfe_complex_count(mesh); ++id) {
      if (tfe_complex_is_deleted(mesh, id)) continue;
      stored[tfe_complex_vertices(mesh, id)[0]] = ints(tfe_complex_tetras(mesh, id));
      for (const int t : tfe_complex_tetras(mesh, id)) owners[t] = id;
    }
    ASSERT_EQ(stored, model);
    ASSERT_EQ(tfe_complex_count(mesh) - mesh.complexes.deleted, std::ssize(model));
    for (int t = 1; t <= mesh.tetras.count; ++t) ASSERT_EQ(tfe_complex_of_tetra(mesh, t), owners[t]);
  }
  // The lists are replaced again and again, so this bound shows that the room of old lists is
  // reclaimed.
  EXPECT_LE(mesh.complexes.member_pool.count(), 2 * mesh.tetras.count);
}

TEST(Complexes, QualityIsCachedUntilTheTetrahedraChange) {
  const TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  // An old value is put in place first. Attaching the tetrahedra must discard it, or the cache
  // would return 0.125 as the quality of the complex.
  mesh.tetras.quality[2] = 0.125;
  const int c = add_complex(mesh, ComplexType::Hexahedron, {1, 2, 4, 3, 5, 6, 8, 7}, {2, 1, 3, 4, 5, 6});
  const double quality = tfe_complex_quality(mesh, c);
  EXPECT_EQ(tfe_complex_quality_cached(mesh, c), quality);
  // The quality of the complex is kept with the first tetrahedron of its list, here 2, not the one
  // with the lowest id.
  EXPECT_EQ(mesh.tetras.quality[2], quality);

  EXPECT_EQ(tfe_mesh_element_first_tetra(mesh, 6), 2);
  EXPECT_EQ(tfe_mesh_element_kind(mesh, 6), ElementKind::Hexahedron);
  EXPECT_EQ(tfe_mesh_element_vertices(mesh, 6).size(), 8U);

  tfe_complex_delete(mesh, c);
  // The value belonged to the complex, so it must not be left behind as the quality of the single
  // tetrahedron. Tetrahedron 6 then counts as an element of its own again.
  EXPECT_EQ(mesh.tetras.quality[2], kUnsetQuality);
  EXPECT_EQ(tfe_mesh_element_first_tetra(mesh, 6), 6);
  EXPECT_EQ(ints(tfe_mesh_element_vertices(mesh, 6)), ints(mesh.tetras.vertices[6]));
}

TEST(Complexes, RenumberingLeavesNoIdZeroBehind) {
  const TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  const int loser = add_complex(mesh, ComplexType::Tetrahedron, {1, 2, 3, 5}, {4});
  const int keeper = add_complex(mesh, ComplexType::Tetrahedron, {2, 3, 4, 8}, {2, 1, 3});
  IdMap without_first;
  ASSERT_EQ(without_first.resize(8), kOk);
  // Each id moves down by one, and id 1 becomes 0, which marks it as removed.
  for (int id = 1; id <= 8; ++id) without_first[id] = id - 1;

  tfe_complex_renumber_vertices(mesh, loser, without_first);
  tfe_complex_renumber_vertices(mesh, keeper, without_first);
  tfe_complex_renumber_tetras(mesh, keeper, without_first);
  // Losing a vertex ends the whole complex and frees its tetrahedra. Losing a tetrahedron only
  // shortens the list: {2, 1, 3} becomes 1, 0 and 2, and the 0 is dropped.
  EXPECT_TRUE(tfe_complex_is_deleted(mesh, loser));
  EXPECT_EQ(tfe_complex_of_tetra(mesh, 4), 0);
  EXPECT_EQ(ints(tfe_complex_vertices(mesh, keeper)), (Ints{1, 2, 3, 7}));
  EXPECT_EQ(ints(tfe_complex_tetras(mesh, keeper)), (Ints{1, 2}));
}

TEST(Complexes, StayConsistentWhenMemoryRunsOut) {
  for (int n = 1;; ++n) {
    const TestMesh owner = make_lattice({.cells = 1});
    tfe_mesh_t& mesh = *owner;
    const FailingAllocation failure(n);
    // TFE_TRY leaves the function it stands in on failure, so the calls are wrapped in a lambda
    // that returns the first bad status.
    const auto fill = [&] {
      int c = 0;
      TFE_TRY(tfe_complex_store_create(mesh));
      TFE_TRY(tfe_complex_add(mesh, ComplexType::Pyramid, Ints{1, 2, 4, 3, 5}, c));
      TFE_TRY(tfe_complex_set_tetras(mesh, c, Ints{1, 2}));
      return tfe_complex_set_tetras(mesh, c, Ints{2, 3});
    };
    const int status = fill();
    ASSERT_EQ(status, failure.happened() ? kNoMemory : kOk);
    // Tetrahedron 1 is free either way: on success the second list no longer has it, and on
    // failure no partial ownership may remain, whichever call ran out of memory.
    EXPECT_EQ(tfe_complex_of_tetra(mesh, 1), 0);
    EXPECT_EQ(tfe_complex_of_tetra(mesh, 2), status == kOk ? 1 : 0);
    if (status == kOk) break;
  }
}

TEST(SurfaceComplexes, KnowTheirOutlineShapeAndTriangles) {
  const TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  const int quad = add_surface_complex(mesh, SurfaceComplexKind::Quadrangle, {1, 2, 4, 3}, {5, 2});
  const int triangle = add_surface_complex(mesh, SurfaceComplexKind::Triangle, {2, 3, 5}, {7});
  const int pinched = add_surface_complex(mesh, SurfaceComplexKind::Quadrangle, {1, 2, 1, 3});
  const int polygon = add_surface_complex(mesh, SurfaceComplexKind::Polygon, {1, 2, 1, 3, 4});

  EXPECT_EQ(tfe_surface_complex_get_edge(mesh, quad, 3), (Edge{3, 1}));
  // Edge 3 of the quadrangle runs from its vertex 3 back to vertex 0, but edge 0 of the triangle
  // lies opposite its vertex 0. The two kinds number their edges differently.
  EXPECT_EQ(tfe_surface_complex_get_edge(mesh, triangle, 0), (Edge{3, 5}));
  EXPECT_EQ(tfe_surface_complex_edge_count(mesh, polygon), 0);
  EXPECT_NEAR(tfe_surface_complex_quality(mesh, quad), 1, 1e-6);
  // Vertices 2, 3 and 5 are the neighbours of one cube corner, so the sides are three face
  // diagonals and the triangle is equilateral.
  EXPECT_NEAR(tfe_surface_complex_quality(mesh, triangle), 1, 1e-12);
  for (const int s : {quad, triangle, pinched, polygon}) {
    // The polygon also repeats vertex 1, but only the quadrangle counts as degenerate for it.
    EXPECT_EQ(tfe_surface_complex_is_degenerate(mesh, s), s == pinched);
  }

  EXPECT_EQ(tfe_surface_complex_edge_orientation(mesh, quad, {3, 1}), 1);
  // Vertices 1 and 4 are joined by a diagonal, not by an edge of the quadrangle, so there is no
  // orientation.
  EXPECT_EQ(tfe_surface_complex_edge_orientation(mesh, quad, {1, 4}), 0);
  tfe_surface_complex_reverse(mesh, quad);
  EXPECT_EQ(tfe_surface_complex_edge_orientation(mesh, quad, {3, 1}), -1);

  // The first triangle is the first in the list {5, 2}, not the lowest id.
  EXPECT_EQ(tfe_mesh_surface_element_first(mesh, 2), 5);
  EXPECT_EQ(tfe_mesh_surface_element_kind(mesh, 2), ElementKind::Quadrangle);
  EXPECT_EQ(ints(tfe_mesh_surface_element_vertices(mesh, 2)), (Ints{3, 4, 2, 1}));

  tfe_surface_complex_delete_of_triangle(mesh, 2);
  // Deleting through triangle 2 removes the whole quadrangle, so its other triangle is free as
  // well.
  EXPECT_EQ(tfe_surface_complex_of_triangle(mesh, 5), 0);
  // One of four entries is deleted, a share of 0.25. A threshold of 0.3 is not reached and the ids
  // stay; at 0.25 the compression runs and the triangle moves from id 2 to 1.
  tfe_surface_complex_compress_entries(mesh, 0.3);
  EXPECT_EQ(tfe_surface_complex_of_triangle(mesh, 7), 2);
  tfe_surface_complex_compress_entries(mesh, 0.25);
  EXPECT_EQ(tfe_surface_complex_of_triangle(mesh, 7), 1);

  // The last one takes the count down as it goes, and still reads as deleted to a caller that held its id.
  const int last = tfe_surface_complex_count(mesh);
  tfe_surface_complex_delete(mesh, last);
  EXPECT_EQ(tfe_surface_complex_count(mesh), last - 1);
  EXPECT_TRUE(tfe_surface_complex_is_deleted(mesh, last));
}

TEST(EntitySets, ATriangleIsMarkedOnceWithItsEdgesAndVertices) {
  const TestMesh mesh;
  tfe_mesh_new_modified_sets(*mesh);
  ASSERT_EQ(tfe_mesh_mark_face_modified(*mesh, {3, 7, 9}), kOk);
  ASSERT_EQ(tfe_mesh_mark_face_modified(*mesh, {9, 7, 3}), kOk);
  tfe_mesh_unmark_edge_modified(*mesh, {7, 3});
  const ModifiedSets& sets = *mesh->modified;
  // The second marking names the same triangle in reverse and adds nothing. Of the three edges one
  // was unmarked, also in reverse, while its vertices stay marked: 3 vertices, 2 edges, 1 face.
  EXPECT_EQ((Ints{sets.vertices.count(), sets.edges.count(), sets.faces.count()}), (Ints{3, 2, 1}));

  tfe_mesh_reset_protected_sets(*mesh);
  ASSERT_EQ(tfe_mesh_add_constrained_pair(*mesh, {4, 5}), kOk);
  EXPECT_TRUE(mesh->protected_sets->edges.contains({5, 4}));
  // The first reset made the sets available, and the second must empty them.
  tfe_mesh_reset_protected_sets(*mesh);
  EXPECT_TRUE(mesh->protected_sets->edges.empty());
}

TEST(VertexSizeAccess, FollowsTheMetricRecordAndUndoesTheFrame) {
  const TestMesh isotropic = make_lattice({.cells = 1});
  const TestMesh anisotropic = make_lattice({.cells = 1, .metric = MetricKind::Anisotropic});
  isotropic->frame.scale = anisotropic->frame.scale = 4;
  Tensor size{};
  tfe_mesh_vertex_size_scaled(*isotropic, 1, size);
  // A length is divided by the scale: 1000 / 4 = 250.
  EXPECT_EQ(size[0], 250);

  tfe_metric_set_isotropic(anisotropic->vertices.metric[1], 2);
  // The metric stores the inverse square of the size, 1 / 2^2 = 0.25, and entry 5 is the last one
  // on the diagonal.
  EXPECT_EQ(tfe_mesh_vertex_size_ptr(*anisotropic, 1)[5], 0.25);
  tfe_mesh_vertex_size_scaled(*anisotropic, 1, size);
  // A size of 2 in the frame is 0.5 in input units, whose inverse square is 4. The metric is thus
  // multiplied by the square of the scale, 0.25 * 16, and not divided by it.
  EXPECT_EQ(size, (Tensor{4, 0, 4, 0, 0, 4}));
}

}  // namespace
}  // namespace tfe::test
