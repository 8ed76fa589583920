// The surface side of an edge removal: the triangles (a, b, c) and (a, b, d) give way to two on the edge (c, d).
#pragma once

#include <optional>

#include "operators/edge_shell.h"

namespace tfe {

// The two triangles on the shell's edge, which is a surface edge, in ring order. Nothing unless the edge is a plain
// side of exactly two free triangles, the domain changes only across those, and (c, d) is no surface edge yet.
std::optional<std::array<SwappedTriangle, 2>> tfe_shell_plan_surface_swap(const tfe_mesh_t& mesh,
                                                                          const tfe_shell_t& shell);

// The three below need shell.surface_swap.

// Whether (c, d) is an edge of the triangulation.
bool tfe_shell_holds_swapped_edge(const tfe_shell_t& shell, Triangulation triangles);

// The region on that side of (c, d) on which the ring triangle lies.
TetraRegion tfe_shell_region_after_swap(const tfe_shell_t& shell, const PolygonTriangle& triangle);

// Replaces the two triangles; the new ones inherit their attributes and sub-domain descriptions.
[[nodiscard]] int tfe_shell_swap_surface_edge(tfe_mesh_t& mesh, const tfe_shell_t& shell);

}  // namespace tfe
