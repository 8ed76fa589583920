#include "surface_optimisation/optimiser_passes.h"

#include "kernel/mesh/messages.h"

namespace tfe {

void tfe_so_print_pass(const tfe_mesh_t& mesh, const tfe_so_t& so, const char* name, const SoTally& tally, double start,
                       const int* a, const int* b) {
  const SmoTimes& t = so.smo->times;
  const double seconds = tfe_so_elapsed_seconds() - start;
  if (a != nullptr && b != nullptr) {
    tfe_mesh_log(mesh, kVerboseStages, "  %s : %d (%d) in %.2lf seconds %d %d (s=%.2lf, v=%.2lf, p=%.2lf, c=%.2lf)\n",
                 name, tally.done, tally.failed, seconds, *a, *b, t.operators, t.volume, t.repair, t.clean);
  } else {
    tfe_mesh_log(mesh, kVerboseStages, "  %s : %d (%d) in %.2lf seconds (s=%.2lf, v=%.2lf, p=%.2lf, c=%.2lf)\n", name,
                 tally.done, tally.failed, seconds, t.operators, t.volume, t.repair, t.clean);
  }
}

int tfe_so_collapse(tfe_mesh_t& mesh, tfe_so_t& so, const Edge& ends, SoSettings settings, int a, int b, bool& done) {
  done = false;
  SoEdgeSite site;
  TFE_TRY(tfe_so_find_edge_site(mesh, ends[0], ends[1], site));
  if (site.tetra == 0) return kOk;
  tfe_smo_t& smo = tfe_so_prepare_operator(so);
  settings(so, smo, a, b);
  return tfe_smo_collapse_edge(mesh, smo, site.tetra, site.signed_edge, done);
}

int tfe_so_collapse_either_way(tfe_mesh_t& mesh, tfe_so_t& so, const Edge& ends, SoSettings settings, int a, int b,
                               bool& done) {
  TFE_TRY(tfe_so_collapse(mesh, so, ends, settings, a, b, done));
  if (!done) TFE_TRY(tfe_so_collapse(mesh, so, {ends[1], ends[0]}, settings, a, b, done));
  return kOk;
}

int tfe_so_move(tfe_mesh_t& mesh, tfe_so_t& so, int v, const Vec3* target, SoSettings settings, int a, int b,
                bool& done) {
  done = false;
  const int t = mesh.vertices.tetra.value_or(v, 0);
  if (t == 0 || mesh.tetras.is_deleted(t)) return kOk;
  const int corner = position_of(mesh.tetras.vertices[t], v);
  if (corner == kNoPosition) return kOk;
  tfe_smo_t& smo = tfe_so_prepare_operator(so);
  settings(so, smo, a, b);
  return tfe_smo_move_vertex(mesh, smo, t, corner + 1, target, done);
}

}  // namespace tfe
