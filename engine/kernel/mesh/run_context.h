// Setting the callbacks of a mesh, and questions to its parameters.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

inline void tfe_mesh_set_interrupt_callback(tfe_mesh_t& mesh, tessiva_interrupt_cb_t function, void* data) {
  mesh.on_interrupt = {function, data};
}

// A null function brings back the context's callback.
void tfe_mesh_set_message_callback(tfe_mesh_t& mesh, tessiva_message_cb_t function, void* data);

inline bool tfe_mesh_is_gap_filling_tag(const tfe_mesh_t& mesh, int tag) {
  return tag != 0 && tag == mesh.params.wrap.gap_filling_tag;
}

// Whether the size specification asks for a boundary layer.
bool tfe_mesh_has_layer_constraints(const tfe_mesh_t& mesh);

}  // namespace tfe
