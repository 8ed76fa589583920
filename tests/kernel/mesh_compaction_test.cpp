/*
 * Checks that closing the gaps left by deleted entities renumbers the survivors and whatever
 * refers to them. Each case builds a small mesh, deletes or excludes some entities, compresses,
 * and then compares the Compaction map, the references and the general validity of the mesh. In
 * the map an old id leads to its new id, or to 0 if the entity is gone. The last cases cover the
 * end of a run, where compaction is joined with the trimming of arrays and the return to input
 * units.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/search/point_grid.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

using testing::ElementsAre;

std::vector<int> entries_of(const Compaction& compaction) {
  // Ids start at 1, and old_count is the count before compaction, so deleted entities and those
  // that moved are listed too.
  std::vector<int> entries;
  for (int id = 1; id <= compaction.old_count; ++id) entries.push_back(compaction.map[id]);
  return entries;
}

std::vector<int> to_vector(std::span<const int> ids) { return {ids.begin(), ids.end()}; }

TEST(MeshCompaction, EdgesFillTheHolesFromTheEnd) {
  TestMesh owner = make_lattice({.cells = 1, .boundary = false});
  tfe_mesh_t& mesh = *owner;
  // The tag is ten times the id, which lets a moved edge be recognised afterwards.
  for (int e = 1; e <= 6; ++e) add_edge(mesh, {1, e + 1}, 10 * e);
  ASSERT_EQ(tfe_mesh_ensure_surface_connectivity(mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
  tfe_mesh_delete_edge(mesh, 2);
  tfe_mesh_delete_edge(mesh, 3);

  Compaction done;
  ASSERT_EQ(tfe_mesh_compress_edges(mesh, Compact::Now, &done), kOk);
  EXPECT_EQ(done.removed, 2);
  // Edges are not kept in order: the last edge drops into the first hole, so 6 goes to 2 and 5 to
  // 3, while 4 stays where it is. Few edges move, but code that holds edge ids must go through the
  // map.
  EXPECT_THAT(entries_of(done), ElementsAre(1, 0, 0, 4, 3, 2));
  EXPECT_EQ(mesh.edges.tag[2], 60);
  EXPECT_TRUE(tfe_mesh_has_vertex_edge_lists(mesh));
  EXPECT_TRUE(is_valid(mesh));
}

TEST(MeshCompaction, ReferencesToTrianglesFollow) {
  TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  int quadrangle = 0;
  ASSERT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
  ASSERT_EQ(tfe_surface_complex_add(mesh, SurfaceComplexKind::Quadrangle, std::array{1, 2, 6, 5}, quadrangle), kOk);
  ASSERT_EQ(tfe_surface_complex_set_triangles(mesh, quadrangle, std::array{10, 12}), kOk);
  ASSERT_EQ(mesh.descriptions.records.push({.key = mesh.triangles.vertices[12], .triangle = 12}), kOk);
  ASSERT_EQ(tfe_mesh_build_edge_faces(mesh), kOk);
  // Of the 12 boundary triangles the last one moves into this hole, so references to 12 must
  // become 3 while 10 stays.
  tfe_mesh_delete_face(mesh, 3);

  ASSERT_EQ(tfe_mesh_compress_triangles_all(mesh), kOk);
  EXPECT_THAT(to_vector(tfe_surface_complex_get_triangles(mesh, quadrangle)), ElementsAre(10, 3));
  EXPECT_EQ(tfe_surface_complex_of_triangle(mesh, 3), quadrangle);
  EXPECT_EQ(mesh.descriptions.records[1].triangle, 3);
  EXPECT_TRUE(is_valid(mesh));
}

TEST(MeshCompaction, WaitsUntilItIsWorthwhile) {
  struct Case {
    int deleted;
    bool with_edge_lists;
    int removed;
  };
  // Of 150000 tetrahedra, 25000 deleted ones, exactly a sixth, are left in place, and one more
  // sets off the compaction. With edge lists present even 30000 are left, as the lists would have
  // to follow the move.
  for (const Case& c : {Case{25000, false, 0}, Case{25001, false, 25001}, Case{30000, true, 0}}) {
    TestMesh mesh = make_lattice({.cells = 1});
    if (c.with_edge_lists) {
      ASSERT_EQ(tfe_mesh_build_edge_tetra_lists(*mesh), kOk);
    }
    while (mesh->tetras.count < 150000) add_tetra(*mesh, {1, 2, 4, 8});
    for (int t = 1; t <= c.deleted; ++t) tfe_mesh_delete_tetra(*mesh, t);

    Compaction done;
    ASSERT_EQ(tfe_mesh_compress_tetra_map(*mesh, done), kOk);
    EXPECT_EQ(done.removed, c.removed);
    // When nothing is removed no map is made, so a caller has to test exists() before it looks up
    // an id.
    EXPECT_EQ(done.map.exists(), c.removed > 0);
  }
}

TEST(MeshCompaction, TetrahedraMoveDownWithTheirReferences) {
  for (const bool vertex_links : {true, false}) {
    TestMesh owner = make_lattice({.cells = 2});
    tfe_mesh_t& mesh = *owner;
    const int count = mesh.tetras.count;
    // Tetrahedra 1 and 3 move to the end, leaving holes below the others.
    for (const int t : {1, 3}) {
      const Tetra corners = mesh.tetras.vertices[t];
      tfe_mesh_delete_tetra(mesh, t);
      add_tetra(mesh, corners);
    }
    // The copies were appended without being joined to the tetrahedra around them, so the
    // neighbours are built anew before the references are tested.
    ASSERT_EQ(tfe_mesh_build_tetra_neighbours(mesh), kOk);
    tfe_mesh_update_vertex_tetra(mesh);
    // Without the links from vertices to tetrahedra, compaction must still work and must not
    // create them.
    if (!vertex_links) mesh.vertices.tetra.release();

    Compaction done;
    ASSERT_EQ(tfe_mesh_compress_tetra(mesh, Compact::Now, &done), kOk);
    EXPECT_EQ(done.removed, 2);
    EXPECT_EQ(mesh.tetras.count, count);
    // Unlike edges, tetrahedra slide down in their old order: with holes at 1 and 3, tetrahedron 2
    // becomes 1 and the last, 50, becomes 48.
    EXPECT_EQ(done.map[2], 1);
    EXPECT_EQ(done.map[count + 2], count);
    EXPECT_TRUE(is_valid(mesh));
    ASSERT_EQ(mesh.vertices.tetra.exists(), vertex_links);
    if (vertex_links) {
      const std::vector<int> linked(&mesh.vertices.tetra[1], &mesh.vertices.tetra[1] + mesh.vertices.count);
      // Since the order is kept, links that were carried through the map equal the links found by
      // a fresh pass over the tetrahedra.
      tfe_mesh_update_vertex_tetra(mesh);
      EXPECT_EQ(linked, std::vector<int>(&mesh.vertices.tetra[1], &mesh.vertices.tetra[1] + mesh.vertices.count));
    }
  }
}

TEST(MeshCompaction, VerticesStayWhileTheInsertionGridExists) {
  TestMesh mesh;
  add_vertex(*mesh, {});
  add_vertex(*mesh, {});
  tfe_mesh_delete_vertex(*mesh, 1);
  // While the insertion grid exists the call succeeds but does nothing: the deleted vertex 1 keeps
  // its slot and the count stays 2.
  mesh->insertion_grid = make_owned<tfe_pointgrid_t>();
  ASSERT_EQ(tfe_mesh_compress_vertices_all(*mesh), kOk);
  EXPECT_EQ(mesh->vertices.count, 2);
}

TEST(MeshCompaction, ReferencesToVerticesFollow) {
  TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  const Snapshot before = snapshot_of(mesh);
  // The messages checked at the end depend on this level of verbosity.
  mesh.params.verbose = 10;

  // Vertices 1 and 2 are to go; the cube becomes 3..10.
  ASSERT_EQ(tfe_mesh_prepare_memory(mesh, 2, 0, 0), kOk);
  // Vertex 1 now counts as a corner of the bounding box and vertex 2 as a surface vertex, so their
  // removal is reported in separate messages.
  mesh.vertices.cube_corners = 1;
  mesh.vertices.set_kind(2, VertexKind::Surface);
  add_edge(mesh, {2, 3});
  ASSERT_EQ(tfe_mesh_set_edge_link(mesh, 1, 10), kOk);
  ASSERT_EQ(tfe_mesh_set_face_link(mesh, 1, 9), kOk);
  ASSERT_EQ(tfe_mesh_alloc_vertex_layer_link(mesh), kOk);
  mesh.vertices.layer_root[10] = 4;
  tfe_mesh_new_modified_sets(mesh);
  // Marking the face marks its edges as well. The face and two of its edges go with vertex 2, and
  // edge {3, 4} remains as {1, 2}.
  ASSERT_EQ(tfe_mesh_mark_face_modified(mesh, {2, 3, 4}), kOk);
  int id = 0;
  ASSERT_EQ(tfe_mesh_add_subdomain_description(mesh, {3, 4, 6}, 1, id), kOk);
  ASSERT_EQ(tfe_mesh_build_subdomain_map(mesh), kOk);
  ASSERT_EQ(tfe_complex_store_create(mesh), kOk);
  // The first pyramid uses vertex 2 and is dropped with it; the second has surviving corners
  // throughout and is renumbered.
  ASSERT_EQ(tfe_complex_add(mesh, ComplexType::Pyramid, std::array{3, 4, 6, 5, 2}, id), kOk);
  ASSERT_EQ(tfe_complex_add(mesh, ComplexType::Pyramid, std::array{3, 4, 6, 5, 10}, id), kOk);
  tfe_mesh_delete_vertex(mesh, 1);
  tfe_mesh_delete_vertex(mesh, 2);

  ASSERT_EQ(tfe_mesh_compress_vertices_all(mesh), kOk);
  EXPECT_TRUE(is_valid(mesh, before));
  EXPECT_TRUE(holds_its_surface(mesh));
  // Two vertices below the cube are gone, so each surviving id falls by 2: link 10 becomes 8, link
  // 9 becomes 7, and the root 4 of vertex 10 becomes root 2 of vertex 8.
  EXPECT_EQ(mesh.edges.link[1], 8);
  EXPECT_EQ(mesh.triangles.link[1], 7);
  EXPECT_EQ(mesh.vertices.layer_root[8], 2);
  EXPECT_EQ(mesh.vertices.box_watermark, 0);
  EXPECT_TRUE(mesh.modified->faces.empty());
  EXPECT_THAT(std::vector(mesh.modified->edges.begin(), mesh.modified->edges.end()), ElementsAre(Edge{1, 2}));
  EXPECT_EQ(tfe_mesh_subdomain_description_of_face(mesh, {1, 2, 4}), 1);
  // The dropped complex keeps its number as a deleted entry, so the second pyramid is still
  // complex 2.
  EXPECT_TRUE(tfe_complex_is_deleted(mesh, 1));
  EXPECT_THAT(to_vector(tfe_complex_vertices(mesh, 2)), ElementsAre(1, 2, 4, 3, 8));
  EXPECT_TRUE(owner.said("  compressed 1 bbox vertices (0 remaining)\n"));
  EXPECT_TRUE(owner.said("  compressed 1 vertices (1 on surface)\n"));
  EXPECT_TRUE(owner.said("    compression removed 1 uninserted complex\n"));
}

TEST(MeshCompaction, ARunEndsWithTheKeptPartInInputUnits) {
  const Lattice lattice{.spacing = 2, .boundary = false};
  TestMesh owner = make_lattice(lattice);
  tfe_mesh_t& mesh = *owner;
  mesh.frame = {.offset = {1, 2, 3}, .scale = 2};

  // Only the last cell is kept, as a hexahedron, and with it a required and a surface vertex.
  for (int t = 1; t <= 42; ++t) mesh.tetras.set(t, TetraFlag::Excluded);
  mesh.vertices.set(1, VertexFlag::Required);
  mesh.vertices.set_kind(2, VertexKind::Surface);
  int id = 0;
  ASSERT_EQ(tfe_complex_store_create(mesh), kOk);
  ASSERT_EQ(tfe_complex_add(mesh, ComplexType::Pyramid, std::array{1, 2, 5, 4, 14}, id), kOk);
  ASSERT_EQ(tfe_complex_set_tetras(mesh, id, std::array{1, 2}), kOk);
  ASSERT_EQ(tfe_complex_add(mesh, ComplexType::Hexahedron, std::array{14, 15, 18, 17, 23, 24, 27, 26}, id), kOk);
  ASSERT_EQ(tfe_complex_set_tetras(mesh, id, std::array{43, 44, 45, 46, 47, 48}), kOk);

  ASSERT_EQ(tfe_mesh_purge_excluded_tets(mesh), kOk);
  EXPECT_TRUE(is_valid(mesh));
  ASSERT_EQ(tfe_mesh_compact_and_rescale(mesh), kOk);
  EXPECT_TRUE(is_valid(mesh));

  EXPECT_EQ(mesh.tetras.capacity, 6);
  // The eight corners of the last cell and vertices 1 and 2 remain: 14 becomes 3, 15 becomes 4,
  // and so on up to 27, which becomes 10.
  EXPECT_EQ(mesh.vertices.capacity, 10);
  EXPECT_DOUBLE_EQ(snapshot_of(mesh).volume, 1);
  // Returning to input units subtracts the offset and divides by the scale: corner (4, 4, 4)
  // becomes ((4-1)/2, (4-2)/2, (4-3)/2). The cell's volume of 8 shrinks by 2 cubed to 1.
  EXPECT_EQ(mesh.point(10), (Vec3{1.5, 1, 0.5}));
  EXPECT_EQ(mesh.vertices.size[10], 1);
  EXPECT_EQ(mesh.frame.scale, 1);
  // The pyramid lost its tetrahedra to the purge and is removed, so the hexahedron moves from
  // complex 2 to complex 1.
  ASSERT_EQ(tfe_complex_count(mesh), 1);
  EXPECT_THAT(to_vector(tfe_complex_tetras(mesh, 1)), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(to_vector(tfe_complex_vertices(mesh, 1)), ElementsAre(3, 4, 6, 5, 7, 8, 10, 9));
}

TEST(MeshCompaction, MetricsReturnToInputUnitsUnlessTheRunAdapts) {
  for (const bool adaptation : {false, true}) {
    TestMesh mesh = make_lattice({.cells = 1, .spacing = 2, .metric = MetricKind::Anisotropic});
    mesh->frame.scale = 2;
    mesh->params.adaptation = adaptation;
    ASSERT_EQ(tfe_mesh_compact_and_rescale(*mesh), kOk);
    // A tensor entry is one over the size squared: size 2 gives 0.25, and size 1 in input units
    // gives 1. With adaptation on, the entry stays in scaled units.
    EXPECT_EQ(mesh->vertices.tensor[1][0], adaptation ? 0.25 : 1);
  }
}

}  // namespace
}  // namespace tfe::test
