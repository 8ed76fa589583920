/*
 * Recovers a missing edge as a chain of vertices between its ends. chain_done holds the vertices
 * reached, with the tip last; chain_ahead is a stack of those still to reach, with the target on
 * top; chain_set holds the members of both. The chain walk works on the link from tip to target,
 * and the functions here accept that link, aim at a nearer vertex, or insert the pending vertex
 * where the link crosses the mesh. Each change of the chain sets the turn to Afresh, since the
 * link is then a different one.
 */
#include "recovery/edge_chain.h"

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/tetra_search.h"
#include "operators/edge_split.h"
#include "operators/face_split.h"
#include "operators/vertex_insertion.h"
#include "recovery/bookkeeping.h"
#include "recovery/chain.h"

namespace tfe {
namespace {

// Keeps the list, chain_set and the modified marks in step. tfe_chain_accept moves a vertex from
// one list to the other without this, as it is enrolled already.
int enrol(Chain& chain, int v, tfe_intlist_t& list) {
  TFE_TRY(list.push(v));
  TFE_TRY(chain.state.chain_set.insert(v));
  return tfe_mesh_mark_vertex_modified(chain.mesh, v);
}

// Hands the given tetrahedra to the insertion as the forced part of its cavity. A refusal shows in
// `inserted` and not as an error, so the callers can fall back on a plain split.
int insert_swallowing(Chain& chain, int start_tetra, std::span<const int> tetras, bool& inserted) {
  tfe_insert_ws_t& ws = chain.state.steiner_ws;
  ws.reset();
  ws.vertex = chain.pending.id();
  ws.start_tet = start_tetra;
  return tfe_insert_point_commit_forced(chain.mesh, ws, tetras, chain.insertion, inserted);
}

int recover_as_chain(tfe_mesh_t& mesh, const Edge& edge, const tfe_recover_params_t& params, tfe_recovery_t& state,
                     ChainVariant variant, bool& present) {
  constexpr int kLargestExactCavity = 10000;

  tfe_mesh_clear_modified_sets(mesh);
  const int surface_edge = tfe_mesh_find_surface_edge(mesh, edge);
  // A link on the surface edge means that it was split at a vertex earlier, which counts as
  // present. The modified sets have been emptied by then and stay so.
  present = surface_edge != 0 && tfe_mesh_edge_link(mesh, surface_edge) != 0;
  if (present) return kOk;

  const bool exact = variant == ChainVariant::Exact;
  const tfe_op_opts_t insertion = chain_insertion_options(exact ? kLargestExactCavity : kUnlimited);
  Chain chain{mesh, params, state, variant, edge, surface_edge, insertion};
  // These lists and balls live in the recovery state and still hold the previous chain.
  state.chain_done.clear();
  state.chain_ahead.clear();
  state.chain_set.clear();
  state.collapse_ball.reset();
  state.steiner_ball.reset();
  // For the edge {4, 9}, done is [4] and ahead is [9]. Aiming at 7 makes ahead [9, 7]; accepting
  // the link 4-7 makes done [4, 7] and ahead [9], so the next link is 7-9.
  TFE_TRY(enrol(chain, edge[0], state.chain_done));
  TFE_TRY(enrol(chain, edge[1], state.chain_ahead));

  bool intersects = false;
  TFE_TRY(exact ? tfe_chain_walk(chain, intersects) : tfe_chain_walk_at_resolution(chain, intersects));
  // After an intersection the chain is not concluded, and `present` stays false.
  return intersects ? kOk : tfe_chain_conclude(chain, present);
}

}  // namespace

int tfe_chain_take_known_link(Chain& chain, Turn& turn) {
  const int edge = tfe_mesh_find_surface_edge(chain.mesh, chain.link());
  const int middle = edge != 0 ? tfe_mesh_edge_link(chain.mesh, edge) : 0;
  // A link that was split before is followed through its middle vertex, half by half. A middle
  // that is in the chain already is not aimed at again, or the chain would run back on itself.
  if (middle != 0 && !chain.state.chain_set.contains(middle)) return tfe_chain_aim_at(chain, middle, turn);
  if (middle != 0 && chain.variant == ChainVariant::AtResolution) {
    tfe_mesh_log(chain.mesh, kVerboseIterations, "Suspicious edge non-compatiblity\n");
  }
  return tfe_chain_accept_if_present(chain, turn);
}

int tfe_chain_accept_if_present(Chain& chain, Turn& turn) {
  int t = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(chain.mesh, chain.link(), /*global=*/false, t));
  // When the link is not found, `turn` keeps its value, which tells the caller that nothing was
  // settled.
  return t != 0 ? tfe_chain_accept(chain, turn) : kOk;
}

int tfe_chain_accept(Chain& chain, Turn& turn) {
  turn = Turn::Afresh;
  // The link must be marked before the target moves over, because that move changes what the link
  // is.
  TFE_TRY(tfe_mesh_mark_edge_modified(chain.mesh, chain.link()));
  return chain.state.chain_done.push(chain.state.chain_ahead.pop());
}

// Moves on to the target as if the link were there, and counts the gap. The length is logged
// first, while tip and target are still those of the link.
int tfe_chain_abandon(Chain& chain, Turn& turn) {
  const tfe_mesh_t& mesh = chain.mesh;
  ++chain.abandoned;
  tfe_mesh_log(mesh, kVerboseQualityReport, "emssi : %d %e\n", chain.abandoned,
               distance(mesh.point(chain.tip()), mesh.point(chain.target())));
  return tfe_chain_accept(chain, turn);
}

// Makes v the new tip and leaves the target as it is. The edge to v is marked before v is
// enrolled, while the tip is still the old one.
int tfe_chain_join(Chain& chain, int v, Turn& turn) {
  turn = Turn::Afresh;
  TFE_TRY(tfe_mesh_mark_edge_modified(chain.mesh, {chain.tip(), v}));
  return enrol(chain, v, chain.state.chain_done);
}

// Puts v on top of the present target, which waits below it until v has been reached.
int tfe_chain_aim_at(Chain& chain, int v, Turn& turn) {
  turn = Turn::Afresh;
  return enrol(chain, v, chain.state.chain_ahead);
}

int tfe_chain_insert_on_edge(Chain& chain, bool on_surface, bool& inserted) {
  inserted = false;
  tfe_shell_t& shell = chain.state.face_shell;
  // A crossed edge of the surface goes straight to the split, which divides it in two and keeps
  // both parts. The shell of the crossed edge must already be in face_shell, as both ways use it.
  if (!on_surface) TFE_TRY(insert_swallowing(chain, chain.mesh.vertices.tetra[chain.tip()], shell.tetras, inserted));
  return inserted ? kOk : tfe_shell_split_edge(chain.mesh, shell, chain.pending.id(), kChainSplit, inserted);
}

int tfe_chain_insert_on_face(Chain& chain, int t, int face, bool on_surface, bool& inserted) {
  inserted = false;
  const std::array<int, 2> pair{t, chain.mesh.tetras.neighbours[t][face]};
  // A neighbour of 0 means that nothing lies beyond the face, and then t alone is handed over.
  if (!on_surface) TFE_TRY(insert_swallowing(chain, t, std::span(pair).first(pair[1] != 0 ? 2 : 1), inserted));
  if (inserted) return kOk;
  return tfe_flip_insert_vertex_on_face(chain.mesh, t, face, chain.pending.id(), /*colour=*/0, kChainSplit, inserted);
}

int tfe_chain_join_on_edge(Chain& chain, int split_edge, Turn& turn) {
  --chain.budget;
  // Once released, the vertex belongs to the chain and is no longer pending.
  const int v = chain.pending.release();
  if (split_edge != 0) {
    chain.mesh.vertices.set_kind(v, VertexKind::Surface);
    TFE_TRY(tfe_recover_split_missing_edge(chain.mesh, split_edge, v, chain.state));
  }
  return tfe_chain_join(chain, v, turn);
}

int tfe_chain_join_on_face(Chain& chain, int split_triangle, Turn& turn) {
  --chain.budget;
  const int v = chain.pending.release();
  if (split_triangle != 0) {
    chain.mesh.vertices.set_kind(v, VertexKind::Surface);
    // The triangle is linked to the vertex that splits it and listed as missing, since it is no
    // longer a single face of the mesh.
    TFE_TRY(tfe_mesh_set_face_link(chain.mesh, split_triangle, v));
    TFE_TRY(chain.state.missing.triangles.push(split_triangle));
  }
  return tfe_chain_join(chain, v, turn);
}

// Reads the position of the pending vertex, so it must be called before that vertex is released. A
// surface_tip of 0 says that the tip is not on the surface.
FailedInsertion tfe_chain_describe_failure(const Chain& chain) {
  const tfe_mesh_t& mesh = chain.mesh;
  const int tip = chain.tip();
  return {.distance_from_tip = distance(mesh.point(tip), mesh.point(chain.pending.id())),
          .link_length = distance(mesh.point(tip), mesh.point(chain.target())),
          .surface_tip = mesh.vertices.is_surface(tip) ? tip : 0};
}

void tfe_chain_report_failure_on_edge(const Chain& chain, int surface_edge) {
  const FailedInsertion failure = tfe_chain_describe_failure(chain);
  tfe_mesh_log(chain.mesh, kVerboseTrace + 1, "sefe %e %e %d %d\n", failure.distance_from_tip, failure.link_length,
               failure.surface_tip, surface_edge);
}

int tfe_recover_edge_noncompat(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params, tfe_recovery_t& state,
                               bool& present) {
  return recover_as_chain(mesh, edge, params, state, ChainVariant::Exact, present);
}

int tfe_recover_edge_noncompat_numres(tfe_mesh_t& mesh, Edge edge, const tfe_recover_params_t& params,
                                      tfe_recovery_t& state, bool& present) {
  return recover_as_chain(mesh, edge, params, state, ChainVariant::AtResolution, present);
}

}  // namespace tfe
