/*
 * Exports a small mesh to the public mesh and size map and reads both back through the public
 * getters. The mesh mixes plain elements with a quadrangle and a pyramid made of simplices, so the
 * tests can see that the parts of a complex are not written again on their own. A second test
 * fails each allocation in turn, then reads the results after their source is gone.
 */
#include "pipeline/export.h"

#include <gtest/gtest.h>

#include "kernel/domains/colouring.h"
#include "kernel/domains/domain_table.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/surface_complexes.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"

namespace tfe::test {
namespace {

// A pyramid of two tetrahedra on a quadrangle, and a plain tetrahedron on one of its sides, in a frame of scale 4.
TestMesh pyramid_and_tetrahedron(MetricKind metric) {
  // Vertices count from 1. Tetrahedra 1 and 3 share the base diagonal 1-3 and the apex 5, and so
  // form the pyramid; tetrahedron 2 stands on its side 1, 2, 5.
  TestMesh owner =
      make_mesh({{8, 0, 0}, {16, 0, 0}, {16, 8, 0}, {8, 8, 0}, {12, 4, 4}, {12, -8, 4}},
                {{1, 2, 3, 5}, {1, 2, 5, 6}, {1, 3, 4, 5}}, {.boundary = false, .size = 2, .metric = metric});
  tfe_mesh_t& mesh = *owner;
  mesh.frame = {.offset = {8, 0, 0}, .scale = 4};
  // Triangles 1 and 2 become the halves of the quadrangle, while the third stays plain.
  add_triangle(mesh, {1, 4, 3}, 15);
  add_triangle(mesh, {1, 3, 2}, 15);
  mesh.triangles.set(add_triangle(mesh, {1, 6, 2}, 16), TriangleFlag::Required);
  add_edge(mesh, {5, 6}, 21);

  int id = 0;
  EXPECT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
  EXPECT_EQ(tfe_surface_complex_add(mesh, SurfaceComplexKind::Quadrangle, std::array{1, 4, 3, 2}, id), kOk);
  EXPECT_EQ(tfe_surface_complex_set_triangles(mesh, id, std::array{1, 2}), kOk);
  EXPECT_EQ(tfe_complex_store_create(mesh), kOk);
  EXPECT_EQ(tfe_complex_add(mesh, ComplexType::Pyramid, std::array{1, 2, 3, 4, 5}, id), kOk);
  EXPECT_EQ(tfe_complex_set_tetras(mesh, id, std::array{1, 3}), kOk);

  EXPECT_EQ(tfe_mesh_build_domains(mesh), kOk);
  EXPECT_EQ(tfe_tags_create_domain_table(mesh), kOk);
  // The domains have to be built first, since this reads the domain of the plain tetrahedron.
  EXPECT_EQ(tfe_tags_add_domain(mesh, mesh.tetras.domain[2]), kOk);
  mesh.domains->back().tag = 7;
  const SubdomainDescription seeds[] = {
      {.triangle = 3, .orientation = 1, .tag = 7}, {.triangle = 2, .orientation = -1, .tag = 8}, {.tag = 9}};
  EXPECT_EQ(mesh.descriptions.records.assign(seeds), kOk);
  return owner;
}

// What a getter gives for one entity.
template <std::size_t N, typename Handle, typename Value>
std::array<Value, N> read(int (*get)(const Handle*, int, Value*), const Owned<Handle>& handle, int index) {
  std::array<Value, N> values{};
  // The getter receives a bare pointer, so N must cover all the values that it writes.
  EXPECT_EQ(get(handle.get(), index, values.data()), kOk);
  return values;
}

TEST(Export, EachElementIsWrittenOnceUnderItsOwnKindInInputUnits) {
  const TestMesh mesh = pyramid_and_tetrahedron(MetricKind::Isotropic);
  Owned<tessiva_mesh_t> out;
  Owned<tessiva_sizemap_t> sizes;
  ASSERT_EQ(tfe_output_export_mesh(*mesh, *mesh->context, out, sizes), kOk);

  // Of three triangles two belong to the quadrangle, and of three tetrahedra two belong to the
  // pyramid, which leaves one of each.
  for (const auto get :
       {tessiva_mesh_get_edge_count, tessiva_mesh_get_triangle_count, tessiva_mesh_get_quadrangle_count,
        tessiva_mesh_get_tetrahedron_count, tessiva_mesh_get_pyramid_count}) {
    int count = 0;
    get(out.get(), &count);
    EXPECT_EQ(count, 1);
  }
  // Coordinates lose the offset and then the scale: (12 - 8) / 4 = 1, -8 / 4 = -2 and 4 / 4 = 1.
  // The size 2 becomes 2 / 4 = 0.5.
  EXPECT_EQ(read<3>(tessiva_mesh_get_vertex_coordinates, out, 6), (std::array{1.0, -2.0, 1.0}));
  EXPECT_EQ(read<1>(tessiva_sizemap_iso_mesh_vertex_get_size, sizes, 6)[0], 0.5);
  EXPECT_EQ(read<1>(tessiva_mesh_get_edge_tag, out, 1)[0], 21);
  EXPECT_EQ(read<3>(tessiva_mesh_get_triangle_vertices, out, 1), (Triangle{1, 6, 2}));
  EXPECT_EQ(read<1>(tessiva_mesh_get_triangle_required_property, out, 1)[0], 1);
  EXPECT_EQ(read<4>(tessiva_mesh_get_quadrangle_vertices, out, 1), (std::array{1, 4, 3, 2}));
  EXPECT_EQ(read<1>(tessiva_mesh_get_quadrangle_tag, out, 1)[0], 15);
  EXPECT_EQ(read<4>(tessiva_mesh_get_tetrahedron_vertices, out, 1), (Tetra{1, 2, 5, 6}));
  EXPECT_EQ(read<1>(tessiva_mesh_get_tetrahedron_tag, out, 1)[0], 7);
  EXPECT_EQ(read<5>(tessiva_mesh_get_pyramid_vertices, out, 1), (std::array{1, 2, 3, 4, 5}));

  // Seeds follow the new numbers: triangle 3 is now triangle 1, and triangle 2 is named through
  // its quadrangle. The orientation changes sign on the way out.
  const std::array<int, 4> seeds[] = {
      {7, TESSIVA_SEED_TRIANGLE, 1, -1}, {8, TESSIVA_SEED_QUADRANGLE, 1, 1}, {9, TESSIVA_SEED_NONE, 0, 0}};
  for (int j = 1; j <= 3; ++j) {
    std::array<int, 4> seed{};
    tessiva_mesh_get_subdomain_description(out.get(), j, &seed[0], &seed[1], &seed[2], &seed[3]);
    EXPECT_EQ(seed, seeds[j - 1]);
  }
}

TEST(Export, TheResultsOutliveTheContextAndAFailureLeavesNone) {
  Owned<tessiva_mesh_t> out;
  Owned<tessiva_sizemap_t> metrics;
  {
    const TestMesh mesh = pyramid_and_tetrahedron(MetricKind::Anisotropic);
    // Fails the first allocation, then the second, and so on, until n is past the last one and the
    // export succeeds.
    for (std::int64_t n = 1; !out; ++n) {
      const FailingAllocation failure(n);
      const int status = tfe_output_export_mesh(*mesh, *mesh->context, out, metrics);
      ASSERT_EQ(status, failure.happened() ? kNoMemory : kOk) << n;
      ASSERT_EQ(out != nullptr, status == kOk);
      ASSERT_EQ(metrics != nullptr, status == kOk);
    }
  }
  // A size of 2 in a frame of scale 4 is 0.5 in input units, and 1 / 0.5² = 4 on the diagonal.
  EXPECT_EQ(read<6>(tessiva_sizemap_aniso_mesh_vertex_get_metric, metrics, 2), (Tensor{4, 0, 4, 0, 0, 4}));
  EXPECT_EQ(read<1>(tessiva_mesh_get_edge_tag, out, 1)[0], 21);
}

}  // namespace
}  // namespace tfe::test
