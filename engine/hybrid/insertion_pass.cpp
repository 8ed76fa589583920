/*
 * Makes one pass over the mesh's complexes with a single insertion strategy and measures how many
 * went in. The shared workspace is reset to each candidate before its vertices are tested and the
 * strategy runs. The protected sets are cleared before and after the pass, not between complexes,
 * so what one complex adds to them can still hold for the next.
 */
#include "hybrid/insertion_pass.h"

#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/timers.h"

namespace tfe {
namespace {

bool is_candidate(const tfe_mesh_t& mesh, int c, int priority) {
  return !tfe_complex_is_deleted(mesh, c) && (priority == 0 || mesh.complexes.groups[c].priority == priority) &&
         !tfe_complex_is_inserted(mesh, c);
}

bool is_in_tetrahedra(const tfe_mesh_t& mesh, std::span<const int> vertices) {
  return std::ranges::all_of(vertices,
                             [&](int v) { return !mesh.vertices.is_deleted(v) && mesh.vertices.tetra[v] != 0; });
}

int run_pass(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int priority, InsertionStrategy strategy, int colour,
             double& percentage) {
  const double start = tfe_timer_elapsed_time();
  int attempted = 0;
  int inserted = 0;
  for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
    if (!is_candidate(mesh, c, priority)) continue;
    TFE_TRY(tfe_conform_ws_reset(mesh, ws, c));
    if (!is_in_tetrahedra(mesh, ws.vertices)) continue;
    int blocking = 0;
    TFE_TRY(tfe_conform_apply_strategy(mesh, ws, strategy, colour, blocking));
    // A blocked complex is left out of both counts, so it does not lower the percentage.
    if (blocking != 0) {
      if (!tfe_complex_is_deleted(mesh, c)) tfe_complex_delete(mesh, c);
      continue;
    }
    ++attempted;
    inserted += tfe_complex_is_inserted(mesh, c) ? 1 : 0;
  }
  // Leaves the caller's 0 in place and avoids a division by zero; 3 inserted of 4 attempted would
  // give 75.
  if (attempted == 0) return kOk;
  percentage = inserted * 100.0 / attempted;
  tfe_mesh_log(mesh, kVerboseStages, "CI  with s=%d, p=%d : %d/%d inserted %d uninserted %.2lf%% done in %lf seconds\n",
               static_cast<int>(strategy), priority, inserted, attempted, attempted - inserted, percentage,
               tfe_timer_elapsed_time() - start);
  return kOk;
}

}  // namespace

int tfe_conform_insert_complexes_pass(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int priority, InsertionStrategy strategy,
                                      int colour, double& percentage) {
  percentage = 0;
  tfe_mesh_clear_protected_sets(mesh);
  if (!tfe_complex_store_exists(mesh)) return kOk;
  TFE_TRY(tfe_mesh_poll_interrupt(mesh));
  // The status is held back so that the sets are cleared after a failed pass too.
  const int status = run_pass(mesh, ws, priority, strategy, colour, percentage);
  tfe_mesh_clear_protected_sets(mesh);
  return status;
}

}  // namespace tfe
