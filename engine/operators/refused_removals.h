// Edge removals that found no triangulation, kept with what that answer was drawn from, so that a caller that tries the
// same shell again and again is told at once. Only refusals that the ring's shape decided alone are kept: the ring's
// vertices with their coordinates, the targets, the options and the measures in force. Whatever else a choice may
// consult (split edges, the tetrahedra round the shell) can only refuse more, so that it cannot turn such a refusal
// into a choice.
#pragma once

#include "kernel/mesh/mesh.h"
#include "operators/edge_shell.h"
#include "operators/shell_rules.h"

namespace tfe {

class RefusedRemovals {
 public:
  // Whether a choice on this shell, with these options and targets, is known to find nothing.
  bool holds(const tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts,
             const ShellTargets& targets) const;

  // Keeps a refusal that the ring's shape decided alone. A lack of memory only loses it.
  void keep(const tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts,
            const ShellTargets& targets);

  int count() const { return refusals_.count(); }

 private:
  // What the choice read; a shell that reads the same is refused the same.
  struct Refusal {
    tfe_shell_opts_t opts;
    ShellTargets targets;
    QualityFunctions::Volume volume = nullptr;
    QualityFunctions::OfTetra quality = nullptr;
    int ring_size = 0;
    std::array<int, kMaxRingSize> ring{};
    std::array<Vec3, kMaxRingSize + 2> points{};  // of a, b, then the ring
  };

  TupleMap<tfe_ordered_pairset_t, Refusal> refusals_;  // by edge, the last refusal of each
};

}  // namespace tfe
