#include "kernel/unavailable_features.h"

#include "kernel/mesh/messages.h"

namespace tfe {

int tfe_bl_insert_layers(tfe_mesh_t& mesh, int, int, int) {
  tfe_mesh_send_formatted(mesh, -kMessageError, "Feature not available : %s\n", "boundary layers");
  return kFailure;
}

}  // namespace tfe
