#include "kernel/unavailable_features.h"

#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

constexpr const char* kLayers = "boundary layers";
constexpr const char* kMorphing = "morphing";

int refuse(const tfe_mesh_t& mesh, const char* feature) {
  tfe_mesh_send_formatted(mesh, -kMessageError, "Feature not available : %s\n", feature);
  return kFailure;
}

}  // namespace

int tfe_bl_insert_layers(tfe_mesh_t& mesh, int, int, int) { return refuse(mesh, kLayers); }

int tfe_morph_apply(tfe_mesh_t& mesh) { return refuse(mesh, kMorphing); }

int tfe_morph_map_output_vertex_ids(tfe_mesh_t& mesh, const LabelArray&) { return refuse(mesh, kMorphing); }

int tfe_morph_set_linear_vertex_count(tfe_mesh_t& mesh, int) { return refuse(mesh, kMorphing); }

}  // namespace tfe
