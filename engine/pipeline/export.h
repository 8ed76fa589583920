#pragma once

#include <tessiva/mesh.h>
#include <tessiva/sizemap.h>

#include "kernel/mesh/mesh.h"

namespace tfe {

// Writes a compacted engine mesh, in its own numbering and in input units, as a new mesh and size map. Both are
// detached from the context, and are written only on success. Polygons and polyhedra are left out.
[[nodiscard]] int tfe_output_export_mesh(const tfe_mesh_t& mesh, tessiva_context_t& context,
                                         Owned<tessiva_mesh_t>& output, Owned<tessiva_sizemap_t>& sizemap);

inline int tfe_output_sizemap_type(const SharedParameters& params) {
  return params.is_anisotropic() ? TESSIVA_SIZEMAP_ANISO_MESH_VERTEX : TESSIVA_SIZEMAP_ISO_MESH_VERTEX;
}

// Writes the size or metric of a vertex, in input units, into a map of that type.
[[nodiscard]] int tfe_output_write_size(const tfe_mesh_t& mesh, int v, tessiva_sizemap_t& sizemap, int index);

// `face` is the number that the face of the record's triangle has in the output.
[[nodiscard]] int tfe_output_write_description(const tfe_mesh_t& mesh, const SubdomainDescription& record, int face,
                                               tessiva_mesh_t& output, int index);

}  // namespace tfe
