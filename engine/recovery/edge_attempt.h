// The walk along a missing edge that its swap and its Steiner operator share. They differ in their remedies.
#pragma once

#include "recovery/removal_history.h"
#include "recovery/state.h"

namespace tfe {

struct EdgeAttempt {
  static constexpr int kMaxShakes = 7;

  tfe_mesh_t& mesh;
  const tfe_recover_params_t& params;
  tfe_recovery_t& state;
  Edge ends;
  int shakes = 0;
  int walks = 0;  // begun so far; a change to the mesh ends one and begins the next
  // The walk met the obstacle at hand at full weight, as it does where the segment passes through it; the tosses of a
  // first step across the tip's ball are not weighed here, as no run was found where they chose another obstacle.
  bool met_for_certain = false;
  RemovalHistory removals;  // of crossed edges, by walk
};

// Each sets `changed` when the walk must start again.
struct EdgeRemedies {
  int max_steps;
  int (*vertex)(EdgeAttempt& attempt, int v, bool& changed);          // on the edge; none: the attempt ends there
  int (*edge)(EdgeAttempt& attempt, bool& changed);                   // across it, with its shell in face_shell
  int (*face)(EdgeAttempt& attempt, int t, int face, bool& changed);  // across it, and refusing a 2-3 flip
};

// Clears one obstacle after another. One that belongs to the surface is dealt with as surface_crossing.h says.
[[nodiscard]] int tfe_recover_clear_edge_path(EdgeAttempt attempt, const EdgeRemedies& remedies, bool& present);

// Thins out the face shell and removes its edge, which it adds to the attempt's removals; `changed` tells of either.
[[nodiscard]] int tfe_recover_reduce_face_shell(EdgeAttempt& attempt, bool force, bool& changed);

}  // namespace tfe
