// Gets rid of a vertex whose plain collapse is refused, by working on its neighbourhood until a collapse goes through.
#pragma once

#include "recovery/state.h"

namespace tfe {

// Whether v is an interior vertex that recovery may move or collapse to make room.
inline bool tfe_recover_is_movable(const tfe_mesh_t& mesh, int v) {
  const VertexKind kind = mesh.vertices.kind(v);
  return kind == VertexKind::Steiner || kind == VertexKind::Volume;
}

struct EliminationRequest {
  std::span<const int> targets;              // the vertices that it may be merged into,
  const tfe_intset_t* target_set = nullptr;  // together with its neighbours in this set
  int max_splits = 0;                        // Steiner vertices that may be added on the way
  int budget = 111;                          // bounds the collapse attempts and scales the random sweeps
  bool shuffle = true;
  bool nearest_first = true;
  bool final_collapse = false;  // when all targets fail, any neighbour will do
};

// How long the inner vertices of a chain or a patch are worked on.
struct EliminationEffort {
  int passes;
  int passes_without_gain;
  int splits;  // for each vertex, from the second pass on
};

// A cover with a gap is hardly worth new vertices, and one that may stay as it is needs fewer.
constexpr int elimination_splits(bool cover_is_whole, bool may_split_surface) {
  constexpr int kWhenOptional = 11;
  constexpr int kWhenNeeded = 31;
  if (!cover_is_whole) return 1;
  return may_split_surface ? kWhenOptional : kWhenNeeded;
}

// Merges v into one of the targets, even when v or its edges are in the modified sets, which must exist. `merged_into`
// is that target, 0 when v stays, and 1 for a v that had no tetrahedron. Unless it is 0, v has been deleted; the id of
// a merged vertex is not given out again before a compaction. A call that keeps v may still have changed the mesh.
//
// The second form is for runs that enforce the numerical resolution, and does not follow the strategy's options.
[[nodiscard]] int tfe_recover_eliminate_vertex(tfe_mesh_t& mesh, int v, const EliminationRequest& request,
                                               const tfe_recover_params_t& params, tfe_recovery_t& state,
                                               int& merged_into);
[[nodiscard]] int tfe_recover_eliminate_vertex_alt(tfe_mesh_t& mesh, int v, const EliminationRequest& request,
                                                   const tfe_recover_params_t& params, tfe_recovery_t& state,
                                                   int& merged_into);

}  // namespace tfe
