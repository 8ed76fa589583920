// An insertion that may give up surface entities already recovered, when they stand in its way.
#pragma once

#include "recovery/state.h"

namespace tfe {

struct BacktrackRequest {
  std::span<const int> vertices;  // what the star of the new vertex must take in
  std::span<const Edge> edges;
  std::span<const Triangle> faces;
  int attempts = 1;      // further tries after the first
  bool extend = true;    // add Steiner vertices where the cavity was blocked
  bool partial = false;  // accept a star that lacks some of the above
};

enum class BacktrackResult {
  Nothing = 0,
  MadeRoom = 1,  // only Steiner vertices went in
  Partial = 2,   // the vertex went in, with a star that lacks something
  Inserted = 3,
};

// Inserts v, which has its position and no tetrahedron yet. The edges and triangles that are lost become missing.
[[nodiscard]] int tfe_recover_backtrack(tfe_mesh_t& mesh, int v, const BacktrackRequest& request, tfe_recovery_t& state,
                                        BacktrackResult& result);

}  // namespace tfe
