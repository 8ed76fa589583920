/*
 * Writes vertices and elements to an output mesh through a table that maps each element kind to
 * the library's setters. A kind with an empty entry, as polygons and polyhedra have, is skipped
 * with kOk, so callers can go over the kinds without testing for it.
 */
#include "pipeline/element_writer.h"

#include "kernel/containers/status.h"

namespace tfe {
namespace {

// The setters read their values through a pointer to int, so one type fits both vertex lists and
// single values.
struct Setters {
  using Setter = int (*)(tessiva_mesh_t* mesh, int index, const int* values);

  int (*count)(tessiva_mesh_t* mesh, int count) = nullptr;
  Setter vertices = nullptr;
  Setter tag = nullptr;
  Setter required = nullptr;
};

// By ElementKind.
constexpr std::array<Setters, kElementKindCount> kSetters{{
    {tessiva_mesh_set_vertex_count, nullptr, tessiva_mesh_set_vertex_tag, tessiva_mesh_set_vertex_required_property},
    {tessiva_mesh_set_edge_count, tessiva_mesh_set_edge_vertices, tessiva_mesh_set_edge_tag,
     tessiva_mesh_set_edge_required_property},
    {tessiva_mesh_set_triangle_count, tessiva_mesh_set_triangle_vertices, tessiva_mesh_set_triangle_tag,
     tessiva_mesh_set_triangle_required_property},
    {tessiva_mesh_set_quadrangle_count, tessiva_mesh_set_quadrangle_vertices, tessiva_mesh_set_quadrangle_tag,
     tessiva_mesh_set_quadrangle_required_property},
    {},  // polygons
    {tessiva_mesh_set_tetrahedron_count, tessiva_mesh_set_tetrahedron_vertices, tessiva_mesh_set_tetrahedron_tag,
     tessiva_mesh_set_tetrahedron_required_property},
    {tessiva_mesh_set_pyramid_count, tessiva_mesh_set_pyramid_vertices, tessiva_mesh_set_pyramid_tag,
     tessiva_mesh_set_pyramid_required_property},
    {tessiva_mesh_set_prism_count, tessiva_mesh_set_prism_vertices, tessiva_mesh_set_prism_tag,
     tessiva_mesh_set_prism_required_property},
    {tessiva_mesh_set_hexahedron_count, tessiva_mesh_set_hexahedron_vertices, tessiva_mesh_set_hexahedron_tag,
     tessiva_mesh_set_hexahedron_required_property},
    {},  // polyhedra
}};

// The value of the kind is the index, so the rows must keep the order of ElementKind.
const Setters& setters_of(ElementKind kind) { return kSetters[static_cast<int>(kind)]; }

int write_attributes(tessiva_mesh_t& output, const Setters& set, int index, int tag, bool required) {
  const int property = required ? 1 : 0;
  // Both setters are called without a test, so the caller must have ruled out the empty entries.
  TFE_TRY(set.tag(&output, index, &tag));
  return set.required(&output, index, &property);
}

}  // namespace

int tfe_output_set_count(tessiva_mesh_t& output, ElementKind kind, int count) {
  const Setters& set = setters_of(kind);
  return set.count == nullptr ? kOk : set.count(&output, count);
}

int tfe_output_write_vertex(tessiva_mesh_t& output, int index, const Vec3& point, int tag, bool required) {
  // The temporary array lives until the call returns, so its pointer stays valid for the setter.
  TFE_TRY(tessiva_mesh_set_vertex_coordinates(&output, index, to_array(point).data()));
  return write_attributes(output, setters_of(ElementKind::Vertex), index, tag, required);
}

int tfe_output_write_element(tessiva_mesh_t& output, ElementKind kind, int index, std::span<const int> vertices,
                             int tag, bool required) {
  const Setters& set = setters_of(kind);
  // Also true for ElementKind::Vertex, which has coordinates in place of vertices and goes through
  // tfe_output_write_vertex.
  if (set.vertices == nullptr) return kOk;
  // The setter gets no length, so the span must hold as many ids as the kind has vertices, such as
  // 4 for a tetrahedron.
  TFE_TRY(set.vertices(&output, index, vertices.data()));
  return write_attributes(output, set, index, tag, required);
}

}  // namespace tfe
