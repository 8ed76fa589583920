#include "hybrid/conformity_step.h"

#include "hybrid/boundary_layers/layer_recession.h"
#include "hybrid/complex_conformity.h"
#include "hybrid/complex_tools.h"
#include "hybrid/quad_conformity.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/timers.h"

namespace tfe {
namespace {

// Whether one of c's tetrahedra has its four vertices on one face of c, which can only be a quadrangle.
bool holds_flat_tetra(const tfe_mesh_t& mesh, int c) {
  for (int f = 0; f < tfe_complex_face_count(mesh, c); ++f) {
    const ComplexFace face = tfe_complex_face_vertices(mesh, c, f);
    if (face.count == 3) continue;
    for (const int t : tfe_complex_tetras(mesh, c)) {
      if (std::ranges::all_of(mesh.tetras.vertices[t], [&](int v) { return holds(face.ids, v); })) return true;
    }
  }
  return false;
}

struct Cleaning {
  int to_clean = 0;
  int cleaned = 0;
  int on_hold = 0;
};

int clean(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int c, Cleaning& counts) {
  ++counts.to_clean;
  TFE_TRY(tfe_complex_set_tetras(mesh, c, {}));
  TFE_TRY(tfe_conform_ws_reset(mesh, ws, c));
  const int first_new = mesh.vertices.count + 1;
  TFE_TRY(tfe_conform_apply_strategy(mesh, ws, InsertionStrategy::Centre, 0));
  if (tfe_complex_is_inserted(mesh, c)) {
    ++counts.cleaned;
    return kOk;
  }
  // A centre that went in but gave no match leaves c out; one that never went in leaves the old tetrahedra.
  if (mesh.vertices.count >= first_new && mesh.vertices.tetra[first_new] != 0) return kOk;
  bool found = false;
  TFE_TRY(tfe_conform_match_complex(mesh, ws, found));
  if (!found) return kOk;
  TFE_TRY(tfe_conform_record_match(mesh, ws));
  ++counts.on_hold;
  return kOk;
}

}  // namespace

int tfe_conform_clean_inside_complexes(tfe_mesh_t& mesh) {
  if (!tfe_complex_store_exists(mesh)) return kOk;
  TFE_TRY(tfe_mesh_alloc_tetra_mark(mesh));
  tfe_mesh_reset_protected_sets(mesh);
  tfe_mesh_new_modified_sets(mesh);
  const double start = tfe_timer_elapsed_time();

  tfe_conform_ws_t ws;
  Cleaning counts;
  const int count = tfe_complex_count(mesh);
  for (int c = 1; c <= count; ++c) {
    if (tfe_complex_is_deleted(mesh, c) || !tfe_complex_is_inserted(mesh, c) || !holds_flat_tetra(mesh, c)) continue;
    TFE_TRY(clean(mesh, ws, c, counts));
  }
  tfe_mesh_log(mesh, kVerboseStages, "Cleaning inside complex %d/%d done (%d on hold) in %lf seconds\n",
               counts.cleaned + counts.on_hold, counts.to_clean, counts.on_hold, tfe_timer_elapsed_time() - start);
  return kOk;
}

int tfe_complex_drop_uninserted(tfe_mesh_t& mesh) {
  if (!tfe_complex_store_exists(mesh)) return kOk;
  // Deleting the last complex lowers the count, so go down.
  for (int c = tfe_complex_count(mesh); c >= 1; --c) {
    if (!tfe_complex_is_deleted(mesh, c) && !tfe_complex_is_inserted(mesh, c)) tfe_complex_delete(mesh, c);
  }
  return kOk;
}

int tfe_surface_complex_drop_uninserted(tfe_mesh_t& mesh) {
  if (!tfe_surface_complex_store_exists(mesh)) return kOk;
  for (int s = tfe_surface_complex_count(mesh); s >= 1; --s) {
    if (!tfe_surface_complex_is_deleted(mesh, s) && tfe_surface_complex_first_triangle(mesh, s) == 0) {
      tfe_surface_complex_delete(mesh, s);
    }
  }
  return kOk;
}

int tfe_conform_hybrid_elements(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_conform_clean_inside_complexes(mesh));
  TFE_TRY(tfe_quadconf_enforce(mesh));
  TFE_TRY(tfe_conform_enforce(mesh));
  TFE_TRY(tfe_quadconf_enforce(mesh));
  TFE_TRY(tfe_complex_drop_uninserted(mesh));
  TFE_TRY(tfe_surface_complex_drop_uninserted(mesh));
  // The hybrid elements are final here, in a whole run as in the split of a sub-domain.
  return tfe_bl_warn_receded(mesh);
}

}  // namespace tfe
