// Freeing a crack vertex whose move was refused: short or badly shaped edges around it are collapsed, diagonals
// swapped and volume vertices nearby pushed along, so that the next attempt can succeed. The triangles that the refused
// move left in the context's result list guide the first strategies.
#pragma once

#include "morphing/front_records.h"
#include "surface_optimisation/surface_operations.h"

namespace tfe {

struct UnblockRequest {
  const MorphEnds* ends = nullptr;  // the front's ends and outer tags, when the front is open
  int vertex = 0;
  Vec3 target;             // in the mesh's frame
  bool collapses = false;  // may edges be collapsed
  bool near_end = false;   // late in an increment: the vertex may leave the front by a collapse along it
  int attempt = 1;         // from 1; odd attempts up to 7 take the swaps first
};

struct UnblockOutcome {
  int unblocked = 0;  // how many changes freed the vertex
  int new_id = 0;     // the vertex's id afterwards; another after a collapse that removed it, 0 when it left the front
};

// Runs the strategies in their order until one frees the vertex. The status of the first operator that fails, or
// kFailure for a triangle around the vertex that does not hold it once.
[[nodiscard]] int tfe_morph_unblock_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, const UnblockRequest& request,
                                           UnblockOutcome& outcome);

}  // namespace tfe
