// Makes the edges and faces of the mesh's modified sets appear among the tetrahedra, by flips and edge removals alone.
#pragma once

#include "operators/edge_shell.h"

namespace tfe {

struct tfe_force_strategy_t {
  tfe_shell_opts_t main;   // for the obstacles themselves
  tfe_shell_opts_t aux;    // for the flips around an obstacle that resists
  bool aux_flips = false;  // whether those are tried
};

// Kept by the caller from call to call, so that forcing allocates nothing.
struct tfe_force_workspace_t {
  tfe_shell_t shell;           // of an edge on the segment, or of a side of the face
  tfe_shell_t crossing_shell;  // of an edge through the face
};

// Forces all of them within the tetrahedra of a colour (0 for any), giving up more quality in each of three rounds, and
// counts those that are still missing. Fails when the mesh has no modified sets.
[[nodiscard]] int tfe_recover_force_required_edges(tfe_mesh_t& mesh, int colour, tfe_force_workspace_t& workspace,
                                                   int& missing_edges, int& missing_faces);

// Clears the obstacles from edge[0] towards edge[1].
[[nodiscard]] int tfe_recover_force_required_edge(tfe_mesh_t& mesh, const Edge& edge, int colour,
                                                  const tfe_force_strategy_t& strategy,
                                                  tfe_force_workspace_t& workspace, bool& found);

// Removes the edges that cross the triangle. `tetra` is one that has it as a face at the end, 0 when none does.
[[nodiscard]] int tfe_recover_force_required_face(tfe_mesh_t& mesh, const Triangle& triangle, int colour,
                                                  const tfe_force_strategy_t& strategy,
                                                  tfe_force_workspace_t& workspace, int& tetra);

// Makes the first possible 2-3 flip of a face between a built shell and the rest of the mesh.
[[nodiscard]] int tfe_recover_flip_around_shell(tfe_mesh_t& mesh, const tfe_shell_t& shell, int colour,
                                                const tfe_shell_opts_t& opts, bool& done);

}  // namespace tfe
