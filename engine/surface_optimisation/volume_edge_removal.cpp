// Removal of an edge from the tetrahedra, whatever it costs the volume around it.

#include "kernel/mesh/complexes.h"
#include "kernel/search/tetra_search.h"
#include "operators/edge_removal.h"
#include "surface_optimisation/escalation.h"
#include "surface_optimisation/operator_records.h"

namespace tfe {
namespace {

// The hybrid elements that hold a tetrahedron of the shell give their tetrahedra up.
int dissolve_complexes(tfe_mesh_t& mesh, const tfe_shell_t& shell) {
  for (const int t : shell.tetras) {
    const int complex = tfe_complex_of_tetra(mesh, t);
    if (complex != 0) TFE_TRY(tfe_complex_set_tetras(mesh, complex, {}));
  }
  return kOk;
}

}  // namespace

int tfe_smo_remove_volume_edge(tfe_mesh_t& mesh, tfe_smo_t& smo, int a, int b, bool& absent) {
  absent = false;
  smo.status.removal = SmoRemovalStatus::None;
  tfe_shell_t& shell = smo.ws.removal_shell;
  const tfe_shell_opts_t opts = smo_shell_opts(smo, ShellUse::EdgeRemoval);
  const std::array ends{a, b};
  const VolumeLoop loop{.remedies = kRepairOnly, .vertices = ends, .honours_no_volume_repair = false};
  // Done once no tetrahedron holds the edge; a removal that succeeds looks again at once.
  const auto attempt = [&](VolumeTry& tried) {
    tried.started = true;
    for (bool removed = true; removed;) {
      smo_prepare_shell(smo, shell);
      int tetra = 0;
      TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, ends, /*global=*/false, tetra));
      if (tetra == 0) {
        tried.done = true;
        return kOk;
      }
      TFE_TRY(tfe_shell_build(mesh, shell, a, b, tetra, tried.started));
      if (!tried.started) return kOk;
      TFE_TRY(dissolve_complexes(mesh, shell));
      TFE_TRY(tfe_shell_remove_edge(mesh, shell, opts, removed));
    }
    return kOk;
  };
  VolumeEnd end = VolumeEnd::Done;
  TFE_TRY(smo_volume_loop(mesh, smo, loop, attempt, end));
  absent = end == VolumeEnd::Done;
  switch (end) {
    case VolumeEnd::Done:
      smo.status.removal = SmoRemovalStatus::EdgeAbsent;
      return tfe_smo_volume_clean(mesh, smo);
    case VolumeEnd::NotStarted:
      smo.status.removal = SmoRemovalStatus::ShellNotBuilt;
      return kOk;
    case VolumeEnd::Failed:
    case VolumeEnd::NotRepaired:
      smo.status.removal = SmoRemovalStatus::GivenUp;
      return kOk;
  }
  return kOk;
}

}  // namespace tfe
