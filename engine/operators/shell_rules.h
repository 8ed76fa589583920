// What the removal and the split of an edge both ask of its shell.
#pragma once

#include <optional>

#include "operators/edge_shell.h"

namespace tfe {

// Whether the shell is complete, its tetrahedra may be replaced, and the options keep neither its edge nor one of the
// surface triangles on it.
bool tfe_shell_may_lose_edge(const tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts);

// A new tetrahedron must reach the volume and, when qualities are compared, exceed the quality.
struct ShellTargets {
  double volume = 0;
  double quality = 0;

  bool operator==(const ShellTargets&) const = default;
};

// From the shell's present tetrahedra, whose caches it fills. Nothing when the shell is good enough to be left alone.
std::optional<ShellTargets> tfe_shell_targets(tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts);

}  // namespace tfe
