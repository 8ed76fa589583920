/*
 * Checks the two kinds of map tied to a mesh: one that stores a value for each vertex, and one
 * that wraps a function and data of the caller. Stored values go in through the vertex setters and
 * come back through the getter or the map's own function. Both kinds are read after something they
 * were made from has been deleted.
 */
#include "platform/mesh_data_fixture.h"

namespace tessiva::test {
namespace {

using SizeMap = MeshDataTest;

TEST_F(SizeMap, StoredValuesOutliveTheMeshAndReadThroughTheFunction) {
  tessiva_mesh_t* mesh = mesh_of(kUnitTetrahedron);
  tessiva_sizemap_t* sizes = tessiva_sizemap_new_in_memory(mesh, 4);
  tessiva_sizemap_t* metrics = tessiva_sizemap_new_in_memory(mesh, 8);
  EXPECT_EQ(tessiva_sizemap_new_in_memory(mesh, 7), nullptr);
  tessiva_mesh_delete(mesh);

  using Metric = std::array<double, 6>;
  const Metric metric{1, 2, 3, 4, 5, 6};
  const double size = 0.5;
  EXPECT_EQ(tessiva_sizemap_iso_mesh_vertex_set_size(sizes, 4, &size), 0);
  EXPECT_EQ(tessiva_sizemap_aniso_mesh_vertex_set_metric(metrics, 4, metric.data()), 0);
  // Vertices count from 1, so 0 and 5 fall just outside the four of the tetrahedron.
  EXPECT_EQ(tessiva_sizemap_iso_mesh_vertex_set_size(sizes, 0, &size), -1);
  EXPECT_EQ(tessiva_sizemap_iso_mesh_vertex_set_size(sizes, 5, &size), -1);
  EXPECT_EQ(tessiva_sizemap_aniso_mesh_vertex_set_metric(sizes, 1, metric.data()), -1);
  EXPECT_EQ(read<double>(tessiva_sizemap_iso_mesh_vertex_get_size, sizes, 4), 0.5);

  // The buffer holds six values, so one call serves both maps; an isotropic map fills the first
  // and leaves the rest at zero.
  const auto call = [](const tessiva_sizemap_t* map, int vertex) {
    const auto function = read<tessiva_size_function_t>(tessiva_sizemap_get_function, map);
    void* data = read<void*>(tessiva_sizemap_get_user_data, map);
    Metric values{};
    EXPECT_EQ(reinterpret_cast<tessiva_size_at_vertex_cb_t>(function)(vertex, values.data(), data), 0);
    return values;
  };
  EXPECT_EQ(call(sizes, 4), Metric{0.5});
  EXPECT_EQ(call(metrics, 4), metric);
  // A vertex that was never set reads as zeros.
  EXPECT_EQ(call(metrics, 3), Metric{});
}

TEST_F(SizeMap, AWrappedFunctionBelongsToTheCaller) {
  const tessiva_size_function_t function = [] {};
  tessiva_mesh_t* mesh = mesh_of(kUnitTetrahedron);
  EXPECT_EQ(tessiva_sizemap_new(mesh, 5, function, nullptr), nullptr);
  tessiva_sizemap_t* map = tessiva_sizemap_new(mesh, 4, function, this);
  // The exchange leaves context_ null, so the context cannot be deleted again through it.
  tessiva_context_delete(std::exchange(context_, nullptr));

  double size = 0;
  EXPECT_EQ(read(tessiva_sizemap_get_type, map), 4);
  EXPECT_EQ(read<tessiva_size_function_t>(tessiva_sizemap_get_function, map), function);
  EXPECT_EQ(read<void*>(tessiva_sizemap_get_user_data, map), this);
  // A wrapped function has no stored sizes for the getter to read.
  EXPECT_EQ(tessiva_sizemap_iso_mesh_vertex_get_size(map, 1, &size), -1);
  tessiva_sizemap_delete(map);
}

}  // namespace
}  // namespace tessiva::test
