#include "hybrid/boundary_layers/layer_context.h"

namespace tfe {

Owned<tfe_bl_t> tfe_bl_ctx_new(const tfe_mesh_t& mesh) {
  Owned<tfe_bl_t> bl = make_owned<tfe_bl_t>();
  if (!bl) return nullptr;
  // Room for what the surface usually brings, so that the first records do not grow every table in turn.
  const int triangles = mesh.triangles.count / 2 + 1;
  if (bl->vertex_map.reserve(mesh.vertices.count / 2 + 1) != kOk || bl->wire_of_edge.reserve(triangles) != kOk ||
      bl->prism_map.reserve(triangles) != kOk || bl->hexa_map.reserve(triangles) != kOk) {
    return nullptr;
  }
  return bl;
}

}  // namespace tfe
