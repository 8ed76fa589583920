/*
 * Sets the message callback of a mesh and answers whether its size specification has layer
 * constraints.
 */
#include "kernel/mesh/run_context.h"

#include <tessiva/context.h>

#include "kernel/constraints/size_specification.h"

namespace tfe {

void tfe_mesh_set_message_callback(tfe_mesh_t& mesh, tessiva_message_cb_t function, void* data) {
  // Function and data are fetched as a pair, so data passed along with a null function is
  // replaced.
  if (function == nullptr) tessiva_context_get_message_callback(mesh.context, &function, &data);
  mesh.on_message = {function, data};
}

bool tfe_mesh_has_layer_constraints(const tfe_mesh_t& mesh) {
  return tfe_size_specification_has_layer_constraints(mesh.params.size_specification);
}

}  // namespace tfe
