/*
 * Makes a mesh that borrows its context, takes over the interrupt callback and starts its timers.
 */
#include "kernel/mesh/mesh.h"

#include <tessiva/context.h>

#include "kernel/mesh/run_context.h"
#include "kernel/mesh/timers.h"

namespace tfe {

Owned<tfe_mesh_t> tfe_mesh_create(tessiva_context_t& context) {
  Owned<tfe_mesh_t> mesh = make_owned<tfe_mesh_t>();
  if (!mesh) return nullptr;

  mesh->context = &context;
  tessiva_context_get_interrupt_callback(&context, &mesh->on_interrupt.function, &mesh->on_interrupt.data);
  tfe_mesh_set_message_callback(*mesh, nullptr, nullptr);

  // One reading serves all three timers, so that they start from the same instant.
  const Timers::Reading now = tfe_timer_read();
  mesh->timers = {.creation = now, .intermediate = now, .last = now};
  return mesh;
}

}  // namespace tfe
