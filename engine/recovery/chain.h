// One attempt to cover a missing edge with a chain of edges of the mesh: what its two walks and its end share.
//
// The chain grows from the edge's first vertex. Its links and vertices go into the modified sets, which shield them
// from the operators that clear the way ahead.
#pragma once

#include "recovery/pending_vertex.h"
#include "recovery/state.h"

namespace tfe {

constexpr double kChainMinVolume = 1e-8;
constexpr tfe_shell_opts_t kChainRemoval{
    .min_volume = kChainMinVolume, .min_ring = 3, .max_ring = 7, .flags = SHELL_KEEP_CONSTRAINTS};
constexpr tfe_shell_opts_t kChainSplit{
    .min_volume = kChainMinVolume, .min_ring = 3, .max_ring = kUnlimited, .flags = SHELL_KEEP_REQUIRED_EDGE};

constexpr tfe_op_opts_t chain_insertion_options(int max_cavity) {
  return {.flags = TFE_INS_KEEP_EVERYTHING,
          .min_volume = kChainMinVolume,
          .max_cavity = max_cavity,
          .no_early_stop = kUnlimited,
          .max_removals = kUnlimited,
          .max_additions = kUnlimited,
          .max_face_tests = kUnlimited};
}

enum class ChainVariant { Exact, AtResolution };

// How an attempt at the next link goes on.
enum class Turn {
  GoOn,        // with the next remedy
  Afresh,      // the chain or the mesh around its end has changed
  Retry,       // the same, but a tolerance that has grown is kept
  Intersects,  // the surface cuts the edge: the call ends
};

struct Chain {
  static constexpr int kBudget = 11111;

  tfe_mesh_t& mesh;
  const tfe_recover_params_t& params;
  tfe_recovery_t& state;
  ChainVariant variant;
  Edge ends;
  int surface_edge;  // its id, 0 when it is not an edge of the surface
  tfe_op_opts_t insertion;
  PendingVertex pending{mesh};

  int budget = kBudget;  // every operation costs one
  int abandoned = 0;     // links that were given up

  // The link that is wanted next, from the chain's end to its target.
  int tip() const { return state.chain_done.back(); }
  int target() const { return state.chain_ahead.back(); }
  Edge link() const { return {tip(), target()}; }

  bool may_split_surface() const { return params.intersection_phase; }

  // The distance within which things touch, when positions are exact.
  double base_tolerance() const {
    constexpr double kShareOfResolution = 0.001;
    return kShareOfResolution * mesh.params.scaled_resolution;
  }
};

// Each builds the chain up to the edge's far end, unless it finds an intersection.
[[nodiscard]] int tfe_chain_walk(Chain& chain, bool& intersects);
[[nodiscard]] int tfe_chain_walk_at_resolution(Chain& chain, bool& intersects);

// Collapses the inner vertices of the chain. When some stay and the pass may split the surface, the chain replaces the
// edge.
[[nodiscard]] int tfe_chain_conclude(Chain& chain, bool& present);

// The steps of a walk. Those that take a turn leave it alone when they do nothing.

// Aims at the vertex where the link was split before, or else accepts the link when the mesh has it.
[[nodiscard]] int tfe_chain_take_known_link(Chain& chain, Turn& turn);
[[nodiscard]] int tfe_chain_accept_if_present(Chain& chain, Turn& turn);

// Both move on to the target; the second leaves a gap in the chain.
[[nodiscard]] int tfe_chain_accept(Chain& chain, Turn& turn);
[[nodiscard]] int tfe_chain_abandon(Chain& chain, Turn& turn);

// Makes v, a neighbour of the tip, the new tip; or makes v the target.
[[nodiscard]] int tfe_chain_join(Chain& chain, int v, Turn& turn);
[[nodiscard]] int tfe_chain_aim_at(Chain& chain, int v, Turn& turn);

// Each inserts the pending vertex, on the edge of the built face shell or on a face of t. An interior obstacle is first
// tried by a cavity that swallows it.
[[nodiscard]] int tfe_chain_insert_on_edge(Chain& chain, bool on_surface, bool& inserted);
[[nodiscard]] int tfe_chain_insert_on_face(Chain& chain, int t, int face, bool on_surface, bool& inserted);

// Joins the pending vertex once it is inserted, and records the split of a surface entity whose id is not 0.
[[nodiscard]] int tfe_chain_join_on_edge(Chain& chain, int split_edge, Turn& turn);
[[nodiscard]] int tfe_chain_join_on_face(Chain& chain, int split_triangle, Turn& turn);

// What the trace tells of an insertion that failed.
struct FailedInsertion {
  double distance_from_tip;
  double link_length;
  int surface_tip;  // 0 for an interior tip
};
FailedInsertion tfe_chain_describe_failure(const Chain& chain);
void tfe_chain_report_failure_on_edge(const Chain& chain, int surface_edge);

}  // namespace tfe
