#pragma once

#include "operators/edge_shell.h"

namespace tfe {

// Splits every tetrahedron of a built shell at v, a vertex on or near the edge that is in no tetrahedron yet. With
// SHELL_SURFACE_SWAP_OK a surface edge and its triangles are split too, which needs the edge-to-triangle lists. The
// halves are listed in shell.new_tetras; shell.tetras then names deleted tetrahedra.
[[nodiscard]] int tfe_shell_split_edge(tfe_mesh_t& mesh, tfe_shell_t& shell, int v, const tfe_shell_opts_t& opts,
                                       bool& done);

}  // namespace tfe
