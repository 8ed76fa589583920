// The frame that the operators on a missing triangle share: passes over the edges that cross it, with shakes between.
#pragma once

#include "recovery/surface_crossing.h"

namespace tfe {

struct FaceAttempt {
  tfe_mesh_t& mesh;
  const tfe_recover_params_t& params;
  tfe_recovery_t& state;
  Triangle triangle;
  std::array<int, 3> side_tetras{};  // one that holds each side, 0 for a side that is missing
  int sides_present = 0;
  bool sides_current = false;  // no tetrahedron has changed since the sides were found and the triangle was not
};

struct FaceMethod {
  int passes_with_all_sides;
  double odds_with_sides_missing;  // of going on although a side is missing
  bool needs_a_side;
  int (*clear_crossings)(FaceAttempt& attempt, Next& next);  // one pass; after GoOn the sides are shaken
  bool goes_on_unchanged;  // clear_crossings changes no tetrahedron when it lets the pass go on
};

[[nodiscard]] int tfe_recover_face_by(const FaceMethod& method, FaceAttempt attempt, bool& present);

// Builds the shell of a side in state.face_shell. The edges of its ring are those that may cross the triangle.
[[nodiscard]] int build_side_ring(FaceAttempt& attempt, int side, bool& built);

inline Edge ring_edge(const tfe_shell_t& shell, int i) { return {shell.ring[i], shell.ring_after(i)}; }

}  // namespace tfe
