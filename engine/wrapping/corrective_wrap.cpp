/*
 * Sets up and runs a wrap whose two sides are fixed by a seed list and an opposite list, leaving
 * the work to the general classification.
 */
#include "wrapping/corrective_wrap.h"

#include "kernel/mesh/messages.h"
#include "wrapping/classification.h"
#include "wrapping/wrap_driver.h"

namespace tfe {

tfe_wrap_t tfe_wrap_context_new_corrective(const tfe_mesh_t& mesh, const tfe_intlist_t& seeds,
                                           const tfe_intlist_t& opposite) {
  return tfe_wrap_context_new(mesh, WrapMode::Corrective, &seeds, &opposite, 0, /*create_surface=*/false);
}

int tfe_wrap_run_corrective(tfe_mesh_t& mesh, tfe_wrap_t& wrap) {
  // Comes first, because the classification needs volume connectivity and stamps.
  TFE_TRY(tfe_wrap_prepare_mesh(mesh));
  tfe_mesh_log(mesh, kVerboseStages, "* Starting corrective wrap of explicit domain *\n");
  return tfe_wrap_classify(mesh, wrap);
}

}  // namespace tfe
