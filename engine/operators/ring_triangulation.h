// The choice among the triangulations of a shell's ring.
#pragma once

#include "operators/edge_shell.h"

namespace tfe {

class RefusedRemovals;

// Chooses among all triangulations of a built shell's ring and leaves the result in shell.choice. The mesh stays as it
// is, but for its caches; nearly flat candidates make it draw vertex and tetrahedron stamps. With `refusals`, a shell
// refused there before is refused again without a search, with the same draws, and a new refusal is kept there.
[[nodiscard]] int tfe_shell_best_triangulation(tfe_mesh_t& mesh, tfe_shell_t& shell, const tfe_shell_opts_t& opts,
                                               bool& found, RefusedRemovals* refusals = nullptr);

// The vertices of the triangle with this index in tfe_polygon_triangles.
inline Triangle ring_triangle(const tfe_shell_t& shell, int index) {
  const auto [i, j, k] = tfe_polygon_triangles[index];
  return {shell.ring[i], shell.ring[j], shell.ring[k]};
}

// The two tetrahedra that it would carry, towards a and towards b.
inline std::array<Tetra, 2> tetras_on_ring_triangle(const tfe_shell_t& shell, int index) {
  const auto [ri, rj, rk] = ring_triangle(shell, index);
  return {{{rk, rj, ri, shell.a}, {ri, rj, rk, shell.b}}};
}

}  // namespace tfe
