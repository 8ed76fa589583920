// The five strategies of complex insertion, and the dispatcher that runs one of them.

#include "hybrid/complex_tools.h"
#include "hybrid/conformity_options.h"
#include "kernel/mesh/entity_sets.h"
#include "operators/vertex_insertion.h"

namespace tfe {
namespace {

// The targets of the five cycles of edge recovery by walks; each shell is skipped once it is this good.
constexpr std::array kSwapCycleTargets{1.1, 0.9, 0.5, 0.5, 0.5};

// The sweeps between the matches of tfe_conform_match_with_swaps.
constexpr std::array kMatchSweepTargets{1.01, 0.9, 0.5};

// A miss also returns kOk, so callers must read `found` rather than the status.
int strategy_match(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, bool& found) {
  TFE_TRY(tfe_conform_match_complex(mesh, ws, found));
  return found ? tfe_conform_record_match(mesh, ws) : kOk;
}

// Each round tries a match, then clears free vertices, and sweeps only if none went. Any removal
// starts a new round, since the changed mesh may now match; a round that removes nothing ends the
// search.
int strategy_clear(tfe_mesh_t& mesh, tfe_conform_ws_t& ws) {
  ws.target_factor = 0;
  ws.skip_quality = 0;
  for (;;) {
    bool found = false;
    TFE_TRY(strategy_match(mesh, ws, found));
    if (found) return kOk;
    int removed = 0;
    TFE_TRY(tfe_conform_clear_free_vertices(mesh, ws, removed));
    if (removed > 0) continue;
    TFE_TRY(tfe_conform_sweep(mesh, ws, kGentleTarget, kGentleSkip, removed));
    if (removed == 0) return kOk;
  }
}

int count_missing_edges(tfe_mesh_t& mesh, const tfe_conform_ws_t& ws, int& missing) {
  missing = 0;
  for (int e = 0; e < tfe_complex_edge_count(mesh, ws.complex); ++e) {
    bool present = false;
    TFE_TRY(tfe_conform_has_edge(mesh, tfe_complex_edge_vertices(mesh, ws.complex, e), present));
    missing += present ? 0 : 1;
  }
  return kOk;
}

// Recovers every missing edge of the complex from one end, then from the other, by `recover`.
template <typename Recover>
int recover_edges(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, Recover recover, int& blocking) {
  for (int e = 0; e < tfe_complex_edge_count(mesh, ws.complex) && blocking == 0; ++e) {
    const auto [a, b] = tfe_complex_edge_vertices(mesh, ws.complex, e);
    bool present = false;
    TFE_TRY(tfe_conform_has_edge(mesh, {a, b}, present));
    if (!present) TFE_TRY(recover(mesh, ws, Edge{a, b}, blocking, present));
    // The other end is tried only if the first attempt neither recovered the edge nor met a block.
    // A block also ends the loop, leaving later edges untried.
    if (!present && blocking == 0) TFE_TRY(recover(mesh, ws, Edge{b, a}, blocking, present));
  }
  return kOk;
}

// Removes an edge of a candidate tetrahedron that is no edge of the complex, and protects it from coming back.
int remove_inner_edge(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, bool& removed) {
  removed = false;
  // Iterating over a copy keeps the loop independent of ws.candidates while edges are being
  // removed.
  TFE_TRY(ws.scratch.assign(std::span(ws.candidates.begin(), ws.candidates.end())));
  const tfe_shell_opts_t opts = conform_shell_options(kConformShellProtect);
  for (const int t : ws.scratch) {
    if (mesh.tetras.is_deleted(t)) continue;
    for (int k = 0; k < 6; ++k) {
      const Edge edge = tetra_edge(mesh.tetras.vertices[t], k);
      if (tfe_complex_has_edge(mesh, ws.complex, edge)) continue;
      TFE_TRY(tfe_conform_remove_edge(mesh, ws.sweep_shell, ws.colour, edge, t, opts, removed));
      if (removed) return tfe_mesh_add_constrained_pair(mesh, edge);
    }
  }
  return kOk;
}

// Recovers the edges first, then looks for a match, giving up inner edges one at a time. Returning
// kOk without a match is a normal outcome: the caller asks the mesh whether the complex is
// inserted.
int strategy_swap(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int& blocking) {
  TFE_TRY(tfe_conform_keep_complex_entities(mesh, ws));
  int missing = 0;
  for (const double target : kSwapCycleTargets) {
    int removed = 0;
    TFE_TRY(tfe_conform_sweep(mesh, ws, target, kGentleSkip, removed));
    TFE_TRY(recover_edges(mesh, ws, tfe_conform_walk_edge, blocking));
    if (blocking != 0) return kOk;
    // recover_edges does not report the edges it failed on, so they are counted afresh. With 2
    // missing after target 1.1 and 0 after 0.9, the three cycles at 0.5 are not run.
    TFE_TRY(count_missing_edges(mesh, ws, missing));
    if (missing == 0) break;
  }
  if (missing > 0) return kOk;
  TFE_TRY(tfe_conform_keep_quad_triangles(mesh, ws));

  bool found = false;
  TFE_TRY(tfe_conform_match_with_swaps(mesh, ws, found));
  // Each turn finds a match, removes an edge or returns, so the loop cannot spin on an unchanged
  // mesh.
  while (!found) {
    TFE_TRY(strategy_match(mesh, ws, found));
    if (found) return kOk;
    bool removed = false;
    TFE_TRY(remove_inner_edge(mesh, ws, removed));
    if (!removed) return kOk;
    TFE_TRY(tfe_conform_match_with_swaps(mesh, ws, found));
  }
  return kOk;
}

// Makes a single recovery pass over the edges, without the sweeps of the swap strategy, and goes
// on to the faces only when no edge is missing.
int strategy_steiner(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, int& blocking) {
  TFE_TRY(tfe_conform_keep_complex_entities(mesh, ws));
  TFE_TRY(recover_edges(mesh, ws, tfe_conform_split_edge_path, blocking));
  if (blocking != 0) return kOk;
  int missing = 0;
  TFE_TRY(count_missing_edges(mesh, ws, missing));
  if (missing > 0) return kOk;
  TFE_TRY(tfe_conform_keep_quad_triangles(mesh, ws));
  // The result for each face is not examined; the match below decides.
  for (int f = 0; f < tfe_complex_face_count(mesh, ws.complex); ++f) {
    bool present = false;
    TFE_TRY(tfe_conform_recover_face(mesh, ws, tfe_complex_face_vertices(mesh, ws.complex, f), present));
  }
  bool found = false;
  return strategy_match(mesh, ws, found);
}

// Places a vertex at the centroid, inserts it into the candidate tetrahedra and matches again on
// the result. The vertex stays provisional unless that second match succeeds.
int strategy_centre(tfe_mesh_t& mesh, tfe_conform_ws_t& ws) {
  int p = 0;
  TFE_TRY(
      tfe_conform_new_vertex(mesh, VertexKind::Provisional, tfe_conform_centroid(mesh, ws.vertices), ws.vertices, p));
  bool found = false;
  TFE_TRY(tfe_conform_match_complex(mesh, ws, found));
  TFE_TRY(ws.forced.assign(std::span(ws.candidates.begin(), ws.candidates.end())));
  // The empty test is needed because all_of holds on an empty list and ws.forced[0] is read below.
  // The rest demands that the candidates use no vertex from outside the complex.
  const bool inside = !ws.forced.empty() && std::ranges::all_of(ws.forced, [&](int t) {
    return std::ranges::all_of(mesh.tetras.vertices[t], [&](int v) { return ws.vertices.contains(v); });
  });

  bool committed = false;
  if (inside) {
    tfe_insert_ws_t& insertion = ws.insertion;
    insertion.reset();
    insertion.vertex = p;
    insertion.start_tet = ws.forced[0];
    insertion.colour = ws.colour;
    bool valid = false;
    TFE_TRY(tfe_insert_find_cavity_forced(mesh, insertion, ws.forced, bounded_to_forced(kConformInsertion), valid));
    // Validity alone is not enough: with 6 forced tetrahedra and a cavity of 5, nothing is
    // committed and the vertex is dropped.
    if (valid && insertion.tets.count() == ws.forced.count()) TFE_TRY(tfe_insert_commit(mesh, insertion, committed));
  }
  if (!committed) {
    tfe_conform_drop_vertex(mesh, p);
    return kOk;
  }
  TFE_TRY(strategy_match(mesh, ws, found));
  if (found) mesh.vertices.set_kind(p, VertexKind::Volume);
  return kOk;
}

// Only Swap and Steiner are given `blocking`; under the others it stays 0, so the insertion pass
// does not treat their failures as blocked.
int run_strategy(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, InsertionStrategy strategy, int& blocking) {
  bool found = false;
  switch (strategy) {
    case InsertionStrategy::Match:
      return strategy_match(mesh, ws, found);
    case InsertionStrategy::Clear:
      return strategy_clear(mesh, ws);
    case InsertionStrategy::Swap:
      return strategy_swap(mesh, ws, blocking);
    case InsertionStrategy::Steiner:
      return strategy_steiner(mesh, ws, blocking);
    case InsertionStrategy::Centre:
      return strategy_centre(mesh, ws);
  }
  return kOk;
}

}  // namespace

// Makes up to four matches with sweeps at 1.01, 0.9 and 0.5 between them, and gives up after the
// fourth. A success is recorded before the closing sweep runs.
int tfe_conform_match_with_swaps(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, bool& found) {
  for (std::size_t attempt = 0;; ++attempt) {
    TFE_TRY(tfe_conform_match_complex(mesh, ws, found));
    if (found) break;
    if (attempt == kMatchSweepTargets.size()) return kOk;
    int removed = 0;
    TFE_TRY(tfe_conform_sweep(mesh, ws, kMatchSweepTargets[attempt], kGentleSkip, removed));
  }
  TFE_TRY(tfe_conform_record_match(mesh, ws));
  int removed = 0;
  return tfe_conform_sweep(mesh, ws, kGentleTarget, kGentleSkip, removed);
}

// The workspace must already be reset to the complex. The modified sets are cleared first so that
// the strategy starts with none, and again afterwards even when it fails.
int tfe_conform_apply_strategy(tfe_mesh_t& mesh, tfe_conform_ws_t& ws, InsertionStrategy strategy, int colour,
                               int& blocking) {
  blocking = 0;
  ws.colour = colour;
  tfe_mesh_clear_modified_sets(mesh);
  const int status = run_strategy(mesh, ws, strategy, blocking);
  tfe_mesh_clear_modified_sets(mesh);
  return status;
}

}  // namespace tfe
