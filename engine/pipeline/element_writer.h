// Writing the elements of a host's mesh by their kind. Kinds that such a mesh cannot hold are passed over.
#pragma once

#include <tessiva/mesh.h>

#include <span>

#include "kernel/geometry/vec3.h"
#include "kernel/mesh/element_kind.h"

namespace tfe {

[[nodiscard]] int tfe_output_set_count(tessiva_mesh_t& output, ElementKind kind, int count);

[[nodiscard]] int tfe_output_write_vertex(tessiva_mesh_t& output, int index, const Vec3& point, int tag, bool required);

// Not for ElementKind::Vertex.
[[nodiscard]] int tfe_output_write_element(tessiva_mesh_t& output, ElementKind kind, int index,
                                           std::span<const int> vertices, int tag, bool required);

}  // namespace tfe
