/*
 * Decides whether a shell's edge may go and what its replacements must reach. One check refuses on
 * constraints alone; the other measures the old tetrahedra and turns the options into volume and
 * quality floors, or returns nothing when the shell is good enough to leave alone.
 */
#include "operators/shell_rules.h"

#include "kernel/quality/tetra_measures.h"
#include "operators/element_quality.h"
#include "operators/surface_entities.h"

namespace tfe {
namespace {

bool keeps_surface(const tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts) {
  // An edge with an end off the surface cannot be a surface edge, so no lookup is needed.
  if (!mesh.vertices.is_surface(shell.a) || !mesh.vertices.is_surface(shell.b)) return false;
  if (opts.has(SHELL_KEEP_SURFACE_EDGE)) {
    if (tfe_topo_find_free_edge(mesh, {shell.a, shell.b}) != 0) return true;
    // Only in volume connectivity is every side of a triangle a mesh edge.
    if (mesh.connectivity == Connectivity::Volume) return false;
  }
  return opts.has(SHELL_KEEP_SURFACE_TRIANGLE) && std::ranges::any_of(shell.ring, [&](int r) {
           return tfe_shell_find_free_triangle(mesh, {shell.a, shell.b, r}) != 0;
         });
}

}  // namespace

bool tfe_shell_may_lose_edge(const tfe_mesh_t& mesh, const tfe_shell_t& shell, const tfe_shell_opts_t& opts) {
  if (!shell.complete) return false;
  for (const int t : shell.tetras) {
    if (!is_replaceable(mesh, t, shell.colour)) return false;
  }
  if (opts.has(SHELL_KEEP_REQUIRED_EDGE) && mesh.modified && mesh.modified->edges.contains({shell.a, shell.b})) {
    return false;
  }
  return !keeps_surface(mesh, shell, opts);
}

std::optional<ShellTargets> tfe_shell_targets(tfe_mesh_t& mesh, const tfe_shell_t& shell,
                                              const tfe_shell_opts_t& opts) {
  const bool rates_quality = opts.quality_factor > 0 || opts.skip_quality != 0;
  double smallest = kInfinity;
  double worst = kAboveAnyQuality;
  for (const int t : shell.tetras) {
    const double volume = tfe_quality_tet_shape_cached(mesh, t);
    smallest = std::min(smallest, volume);
    if (rates_quality) worst = std::min(worst, tfe_tet_quality_cached(mesh, t, volume));
  }
  if (opts.skip_quality != 0 && worst >= opts.skip_quality) return std::nullopt;

  ShellTargets targets;
  if (opts.quality_factor > 0) targets.quality = opts.quality_factor * worst;
  // A factor of 0.5 and a worst of 0.25 give 0.125, which a min_quality of 0.3 raises to 0.25. If
  // no quality was rated, worst is still kAboveAnyQuality and does not lower the floor.
  if (opts.min_quality > 0 && opts.min_quality > targets.quality) targets.quality = std::min(worst, opts.min_quality);
  if (opts.volume_factor > 0) targets.volume = opts.volume_factor * smallest;
  if (opts.min_volume > 0 && opts.min_volume > targets.volume) {
    // A smallest volume of 1e-5 lowers a min_volume of 1e-3 to 1e-5, but a flat or inverted old
    // tetrahedron leaves it at 1e-3.
    targets.volume = smallest > 0 ? std::min(smallest, opts.min_volume) : opts.min_volume;
  }
  return targets;
}

}  // namespace tfe
