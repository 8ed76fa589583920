// Random changes of connectivity, so that the next attempt at a missing entity meets other tetrahedra. A shake removes
// edges and moves nothing; after one that did, every ball, shell and walk is stale.
#pragma once

#include "recovery/state.h"

namespace tfe {

inline bool is_drawn_for_shake(tfe_mesh_t& mesh, double probability) {
  return probability > 0 && (probability >= 1 || tfe_rand_uniform(mesh) > 1 - probability);
}

// The chance with which each edge at the centre of a ball is tried.
inline double share_of_neighbours_to_try(const tfe_recover_params_t& params, int neighbours) {
  return params.shake_neighbour_count >= 1 ? static_cast<double>(params.shake_neighbour_count) / neighbours : 1;
}

// Removes one edge between v and a random neighbour.
[[nodiscard]] int tfe_recover_shake_vertex(tfe_mesh_t& mesh, int v, const tfe_recover_params_t& params,
                                           tfe_recovery_t& state, bool& changed);

// Each shakes vertices by chance, in sweeps for as long as that removes edges: those of the missing entities, those of
// some tetrahedra, and those of t and of its neighbour across `face`.
[[nodiscard]] int tfe_recover_shake_missing(tfe_mesh_t& mesh, const tfe_recover_params_t& params, tfe_recovery_t& state,
                                            bool& changed);
[[nodiscard]] int tfe_recover_shake_vertices(tfe_mesh_t& mesh, std::span<const int> tetras,
                                             const tfe_recover_params_t& params, tfe_recovery_t& state, bool& changed);
[[nodiscard]] int tfe_recover_shake_tet(tfe_mesh_t& mesh, int t, int face, const tfe_recover_params_t& params,
                                        tfe_recovery_t& state, bool& changed);

}  // namespace tfe
