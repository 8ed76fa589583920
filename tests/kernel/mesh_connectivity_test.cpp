/*
 * Checks how tetrahedra, triangles and edges find one another: through neighbour links, hashes and
 * incidence lists. The first case tests the validity checker itself, since other cases lean on it
 * after they change a mesh. The later ones add and delete entities while the lists exist, then
 * build surface or volume connectivity, which generates missing triangles and edges and drops them
 * again on a rebuild. Entities given by the caller have to outlive such a rebuild, with their tags
 * and references.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

using testing::ElementsAre;

void build_all_lists(tfe_mesh_t& mesh) {
  ASSERT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_edge_faces(mesh), kOk);
  ASSERT_EQ(tfe_mesh_build_edge_tetra_lists(mesh), kOk);
}

std::vector<int> entries_of(const Incident& list) {
  std::vector<int> entries;
  for (const int value : list) entries.push_back(value);
  return entries;
}

TEST(MeshValidity, AcceptsALatticeAndSeesEachKindOfDamage) {
  const Lattice lattice{.cells = 3, .spacing = 10, .jitter = 0.19};
  const Snapshot before = snapshot_of(*make_lattice(lattice));
  // Three cells of 10 give a side of 30 and a volume of 27000, so the jitter leaves the outer
  // shape alone. The boundary has 6 sides of 9 squares with 2 triangles each, which is 108.
  EXPECT_NEAR(before.volume, 27000, 1e-8);
  EXPECT_EQ(before.boundary.size(), 108U);
  EXPECT_TRUE(is_valid(*make_lattice(lattice), before));

  using Damage = void (*)(tfe_mesh_t&);
  // Each entry breaks one kind of data: orientation, a neighbour link, a vertex's tetrahedron, a
  // cached volume, a position, the count of deleted tetrahedra, and the face hash.
  for (const Damage damage : std::initializer_list<Damage>{
           [](tfe_mesh_t& m) { std::swap(m.tetras.vertices[5][0], m.tetras.vertices[5][1]); },
           [](tfe_mesh_t& m) { m.tetras.neighbours[5][1] = 100; },
           [](tfe_mesh_t& m) { m.vertices.tetra[1] = m.tetras.count; },
           [](tfe_mesh_t& m) { m.tetras.volume[5] = 1; },
           [](tfe_mesh_t& m) { m.vertices.point[2].x += 1; },
           [](tfe_mesh_t& m) { m.tetras.deleted = 1; },
           [](tfe_mesh_t& m) { tfe_facehash_remove(m, 1); },
       }) {
    TestMesh mesh = make_lattice(lattice);
    damage(*mesh);
    EXPECT_FALSE(is_valid(*mesh, before));
  }
}

TEST(MeshConnectivity, AThirdTetrahedronOnAFaceSeesTheOutside) {
  TestMesh mesh = make_mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {0, 0, 2}},
                            {{1, 2, 3, 4}, {5, 1, 2, 3}, {1, 2, 3, 6}}, {.boundary = false});
  // Entry i is the neighbour across the face opposite corner i. The three tetrahedra share face
  // {1, 2, 3}; the first two are paired, and the third gets 0, as if it lay on the outside.
  EXPECT_THAT(mesh->tetras.neighbours[1], ElementsAre(0, 0, 0, 2));
  EXPECT_THAT(mesh->tetras.neighbours[2], ElementsAre(1, 0, 0, 0));
  EXPECT_THAT(mesh->tetras.neighbours[3], ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(mesh->vertices.tetra[1], 3);

  // Joins face 3 of tetrahedron 3 to tetrahedron 2, whose link to tetrahedron 1 is replaced.
  tfe_mesh_join_tetras(*mesh, 3, 3, 2);
  EXPECT_THAT(mesh->tetras.neighbours[2], ElementsAre(3, 0, 0, 0));
}

TEST(MeshConnectivity, AHashGrowsAndStillFindsTheNewestDuplicate) {
  constexpr int kVertices = 500;
  TestMesh owner;
  tfe_mesh_t& mesh = *owner;
  for (int v = 1; v <= kVertices; ++v) add_vertex(mesh, {});
  ASSERT_EQ(tfe_mesh_ensure_surface_connectivity(mesh), kOk);

  const int older = add_edge(mesh, {1, 2});
  // The same edge with its ends swapped counts as a duplicate, and a lookup must give the newer of
  // the two even after the buckets have been rebuilt.
  const int newer = add_edge(mesh, {2, 1});
  for (int v = 3; v <= kVertices; ++v) {
    add_edge(mesh, {1, v});
    ASSERT_EQ(tfe_mesh_find_edge(mesh, {1, 2}), newer);
  }
  EXPECT_GE(mesh.edges.hash.buckets.count(), kVertices);
  EXPECT_TRUE(is_valid(mesh));
  // No triangle uses the edge, so it is found as an edge but not as a surface edge.
  EXPECT_EQ(tfe_mesh_find_surface_edge(mesh, {1, 2}), 0);

  tfe_mesh_delete_edge(mesh, newer);
  EXPECT_EQ(tfe_mesh_find_edge(mesh, {1, 2}), older);
}

TEST(MeshConnectivity, TrianglesBringAndTakeTheirGeneratedEdges) {
  TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  build_all_lists(mesh);
  ASSERT_EQ(tfe_mesh_alloc_tetra_face_cache(mesh), kOk);
  // The cube has 12 edges and 6 face diagonals; the inner diagonal is not yet among them.
  ASSERT_EQ(mesh.edges.count, 18);
  EXPECT_EQ(tfe_mesh_tetra_face_id(mesh, 1, 2), 0);

  // The triangle brings the diagonal from 8 to 1, round which the six tetrahedra turn in falling order.
  const int f = add_triangle(mesh, {1, 2, 8});
  const int diagonal = tfe_mesh_find_edge(mesh, {8, 1});
  ASSERT_EQ(diagonal, 19);
  EXPECT_TRUE(is_valid(mesh));
  EXPECT_THAT(entries_of(tfe_mesh_edge_tetras(mesh, diagonal)), ElementsAre(6, 5, 4, 3, 2, 1));
  // The new triangle comes first in the list of an edge that already had faces.
  EXPECT_EQ(tfe_mesh_edge_faces(mesh, tfe_mesh_find_edge(mesh, {1, 2})).item(0), f);
  EXPECT_EQ(tfe_mesh_tetra_face_id(mesh, 1, 2), f);

  tfe_mesh_delete_face(mesh, f);
  // Edge 19 was generated for this triangle and no other uses it, so it goes too; the edges shared
  // with the boundary stay.
  EXPECT_EQ(mesh.edges.count, 18);
  EXPECT_EQ(tfe_mesh_tetra_face_id(mesh, 1, 2), 0);
  EXPECT_TRUE(is_valid(mesh));

  // An edge on the outside has an open shell.
  tfe_mesh_delete_edge(mesh, tfe_mesh_find_edge(mesh, {1, 2}));
  EXPECT_THAT(entries_of(tfe_mesh_edge_tetras(mesh, add_edge(mesh, {1, 2}))), ElementsAre(1, 6));
}

TEST(MeshConnectivity, AGeneratedEdgeStaysWhenItIsSplitOrItsUsersAreUnknown) {
  for (const bool split : {false, true}) {
    TestMesh mesh = make_lattice({.cells = 1});
    const int f = add_triangle(*mesh, {1, 2, 8});
    const int diagonal = tfe_mesh_find_edge(*mesh, {1, 8});
    if (split) {
      // With lists and a link on the diagonal, the edge is kept because it is split. In the other
      // round the lists are missing, so nothing can show that no other face uses it.
      build_all_lists(*mesh);
      ASSERT_EQ(tfe_mesh_set_edge_link(*mesh, diagonal, 3), kOk);
    }
    tfe_mesh_delete_face(*mesh, f);
    EXPECT_EQ(tfe_mesh_find_edge(*mesh, {1, 8}), diagonal);
  }
}

// The lower and the upper half of a lattice of 2 x 2 x 2 cells, as domains with these tags.
TestMesh two_domains(int lower_tag, int upper_tag) {
  TestMesh mesh = make_lattice({.boundary = false});
  mesh->domains.emplace();
  EXPECT_EQ(mesh->domains->resize(2), kOk);
  (*mesh->domains)[1].tag = lower_tag;
  (*mesh->domains)[2].tag = upper_tag;
  // Everything starts in domain 2, then the first half of the tetrahedra, the lower layer of
  // cells, goes to domain 1.
  EXPECT_EQ(create_array(mesh->tetras, mesh->tetras.domain, 2), kOk);
  mesh->tetras.domain.fill(mesh->tetras.count / 2, 1);
  return mesh;
}

TEST(MeshConnectivity, GeneratesTheMissingBoundariesOfDomains) {
  struct Case {
    int upper_tag, cube_corners, triangles, edges;
  };
  // The outside alone has 48 triangles and 72 edges. Different tags add the plane between the
  // halves, with 8 triangles and 8 inner edges. Equal tags make no boundary there, and with cube
  // corners present nothing is generated.
  for (const Case& c : {Case{1, 0, 48, 72}, Case{2, 0, 56, 80}, Case{2, 8, 0, 0}}) {
    TestMesh mesh = two_domains(1, c.upper_tag);
    mesh->vertices.cube_corners = c.cube_corners;
    // The second build must replace what the first one generated, not add to it.
    for (int build = 0; build < 2; ++build) {
      ASSERT_EQ(tfe_mesh_build_volume_connectivity(*mesh), kOk);
      EXPECT_EQ(mesh->triangles.count, c.triangles);
      EXPECT_EQ(mesh->edges.count, c.edges);
      EXPECT_TRUE(holds_its_surface(*mesh));
    }
  }
}

TEST(MeshConnectivity, ARebuildDropsWhatWasGeneratedAndKeepsTheRestRight) {
  TestMesh owner = two_domains(1, 2);
  tfe_mesh_t& mesh = *owner;
  ASSERT_EQ(tfe_mesh_ensure_volume_connectivity(mesh), kOk);
  EXPECT_EQ(mesh.triangles.vertices[1], inward_face(mesh.tetras.vertices[1], 3));
  build_all_lists(mesh);

  tfe_mesh_delete_face(mesh, 2);
  const int given_edge = add_edge(mesh, {1, 14}, 7);
  const int given = add_triangle(mesh, {1, 2, 14}, 8);
  mesh.triangles.set(given, TriangleFlag::Required);
  ASSERT_EQ(mesh.descriptions.records.push({.key = {1, 2, 14}, .triangle = given}), kOk);
  ASSERT_GT(given_edge, 1);

  ASSERT_EQ(tfe_mesh_build_volume_connectivity(mesh), kOk);
  EXPECT_TRUE(is_valid(mesh));
  EXPECT_TRUE(tfe_mesh_has_edge_tetra_lists(mesh));
  // The generated triangles and edges below the given ones are dropped, so the given ones move
  // down to slot 1 before new ones follow, and the description has to move along.
  EXPECT_EQ(mesh.descriptions.records[1].triangle, 1);
  EXPECT_EQ(mesh.triangles.tag[1], 8);
  EXPECT_EQ(mesh.edges.tag[1], 7);
  // The test marks just the triangle as required; its edge has to be required as well after the
  // build.
  EXPECT_TRUE(mesh.edges.is_required(1));

  ASSERT_EQ(tfe_mesh_ensure_surface_connectivity(mesh), kOk);
  EXPECT_TRUE(is_valid(mesh));
  // Surface connectivity does without the generated boundaries, so the given triangle and the
  // given edge are what is left.
  EXPECT_EQ(mesh.triangles.count, 1);
  EXPECT_EQ(mesh.edges.count, 1);
  EXPECT_TRUE(mesh.edges.has(1, EdgeFlag::BoundsTriangle));
  EXPECT_FALSE(tfe_mesh_has_edge_face_lists(mesh));
}

}  // namespace
}  // namespace tfe::test
