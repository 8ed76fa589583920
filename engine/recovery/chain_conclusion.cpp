/*
 * Decides whether a walked chain amounts to the edge that it was to cover. The walked vertices are
 * copied to a linked list, from which repeated passes drop inner vertices whose neighbours can be
 * joined directly. If a chain without gaps shrinks to its two surface ends, the edge is there. If
 * it does not, and the surface may be split, the remaining links become surface edges in its
 * place. Otherwise the mesh is searched for the edge itself.
 */
#include "kernel/domains/tags.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/search/tetra_search.h"
#include "recovery/bookkeeping.h"
#include "recovery/chain.h"
#include "recovery/vertex_elimination.h"

namespace tfe {
namespace {

// An exact chain without gaps gets up to 111 passes when the surface may not be split; the other
// cases get 21.
EliminationEffort effort_for(const Chain& chain) {
  const bool whole = chain.abandoned == 0;
  const int splits = elimination_splits(whole, chain.may_split_surface());
  if (chain.variant == ChainVariant::Exact && chain.may_split_surface()) {
    return {.passes = 21, .passes_without_gain = 2, .splits = splits};
  }
  if (chain.variant == ChainVariant::Exact && whole) return {.passes = 111, .passes_without_gain = 5, .splits = splits};
  return {.passes = 21, .passes_without_gain = 3, .splits = splits};
}

// Asks the tetrahedra, not the surface edges: the edge is present when a tetrahedron is found that
// has it.
int has_edge(tfe_mesh_t& mesh, const Edge& edge, bool& present, bool global = false) {
  int t = 0;
  TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh, edge, global, t));
  present = t != 0;
  return kOk;
}

// Gets an edge between the two neighbours of v in the chain, by merging v into one of them if need be.
int bypass(Chain& chain, int v, const Edge& shortcut, int max_splits, bool& bypassed) {
  TFE_TRY(has_edge(chain.mesh, shortcut, bypassed));
  if (bypassed) return kOk;
  const auto eliminate =
      chain.variant == ChainVariant::Exact ? tfe_recover_eliminate_vertex : tfe_recover_eliminate_vertex_alt;
  const std::array<int, 2> targets{shortcut[1], shortcut[0]};
  int merged_into = 0;
  TFE_TRY(
      eliminate(chain.mesh, v, {.targets = targets, .max_splits = max_splits}, chain.params, chain.state, merged_into));
  bypassed = merged_into != 0;
  // An elimination that merged v into neither neighbour may still have changed the mesh around it,
  // so the shortcut is looked up again.
  return bypassed ? kOk : has_edge(chain.mesh, shortcut, bypassed);
}

int shorten_once(Chain& chain, int max_splits) {
  constexpr double kEvenChance = 0.5;
  tfe_list_cursor_t cursor{.list = &chain.state.chain_list, .forward = tfe_rand_accept(chain.mesh, kEvenChance)};
  // Steps onto the first vertex. In a chain a, p, q, b the loop then visits p and q and stops
  // before the last one, so the ends are never removed, whichever way the cursor runs.
  cursor.advance();
  while (cursor.advance() && cursor.next_node() != 0) {
    if (chain.mesh.vertices.is_surface(cursor.value())) continue;
    TFE_TRY(tfe_mesh_poll_interrupt(chain.mesh));
    const Edge shortcut{cursor.value_at(-1), cursor.next_value()};
    bool bypassed = false;
    TFE_TRY(bypass(chain, cursor.value(), shortcut, max_splits, bypassed));
    if (!bypassed) continue;
    cursor.remove();
    // Shields the new link, like the rest of the chain, from the operators that run for later
    // vertices.
    TFE_TRY(tfe_mesh_mark_edge_modified(chain.mesh, shortcut));
  }
  return kOk;
}

int shorten(Chain& chain, int surface_vertices) {
  const tfe_list_t& list = chain.state.chain_list;
  const EliminationEffort effort = effort_for(chain);
  for (int pass = 1; pass <= effort.passes; ++pass) {
    const int before = list.count();
    // The first pass allows no splits, so what can be had without them is taken first.
    TFE_TRY(shorten_once(chain, pass == 1 ? 0 : effort.splits));
    // Surface vertices are never removed, so a list of that length cannot shrink further. The
    // limit without gain is the earliest pass at which an idle one ends the work: at 3, an idle
    // pass 1 or 2 is followed by another, while an idle pass 3 is the last.
    if (list.count() <= surface_vertices || (pass >= effort.passes_without_gain && list.count() == before)) break;
  }
  return kOk;
}

void report_short_remainder(const Chain& chain, int v) {
  const tfe_mesh_t& mesh = chain.mesh;
  const int end = chain.ends[1];
  const double squared_length = squared_distance(mesh.point(v), mesh.point(end));
  if (!(squared_length < square(chain.base_tolerance()))) return;
  if (!mesh.vertices.is_surface(v)) tfe_mesh_log(mesh, kVerboseDetails, "shorte : %d %d %e\n", v, end, squared_length);
  tfe_mesh_log(mesh, kVerboseDetails, "shorte2 : %d %d %e\n", v, end, squared_length);
}

void report_replaced_link(const Chain& chain, int link) {
  const tfe_mesh_t& mesh = chain.mesh;
  if (chain.variant == ChainVariant::Exact) {
    tfe_mesh_log(mesh, kVerboseIterations, "replacing edge non-compatiblity\n");
    return;
  }
  const int edges = tfe_mesh_has_vertex_edge_lists(mesh) ? tfe_mesh_vertex_edges(mesh, link).count() : 0;
  tfe_mesh_log(mesh, kVerboseIterations, "replacing edge non-compatiblity (%d, %d)\n", edges,
               chain.state.chain_set.contains(link) ? 1 : 0);
}

// Splits the edge at the first inner vertex of the chain, then what remains of it at the next, and so on.
int replace_edge(Chain& chain) {
  tfe_mesh_t& mesh = chain.mesh;
  const tfe_list_t& list = chain.state.chain_list;
  const int end = chain.ends[1];
  // For a, p, q, b the edge ab gets the pieces ap and pb and a link to p; then pb gets pq and qb
  // and a link to q. The loop stops at q, whose successor is the end.
  int remainder = chain.surface_edge;
  for (int node = list.head(); list.value(list.next(node)) != end; node = list.next(node)) {
    const int start = list.value(node);
    const int v = list.value(list.next(node));
    bool present = false;
    TFE_TRY(has_edge(mesh, {start, end}, present, /*global=*/true));
    // The mesh already leads straight from here to the end, so the rest of the chain is not
    // needed.
    if (present) return tfe_mesh_merge_edge_pair_tags(mesh, remainder, chain.surface_edge);

    if (chain.variant == ChainVariant::Exact) report_short_remainder(chain, v);
    mesh.vertices.set_kind(v, VertexKind::Surface);
    if (const int link = tfe_mesh_edge_link(mesh, remainder); link != 0) report_replaced_link(chain, link);
    TFE_TRY(tfe_recover_add_edge_piece(mesh, chain.surface_edge, {start, v}));
    TFE_TRY(tfe_recover_add_edge_piece(mesh, chain.surface_edge, {v, end}));
    TFE_TRY(tfe_mesh_set_edge_link(mesh, remainder, v));
    remainder = tfe_mesh_find_surface_edge(mesh, {v, end});
  }
  return kOk;
}

}  // namespace

int tfe_chain_conclude(Chain& chain, bool& present) {
  present = false;
  tfe_mesh_t& mesh = chain.mesh;
  const tfe_intlist_t& walked = chain.state.chain_done;
  const bool whole = chain.abandoned == 0;
  // Just two vertices with a gap between them: there is no inner vertex to remove.
  if (!whole && walked.count() == 2) return kOk;

  tfe_list_t& list = chain.state.chain_list;
  list.clear();
  int surface_vertices = 0;
  for (const int v : walked) {
    TFE_TRY(list.push_back(v));
    if (mesh.vertices.is_surface(v)) ++surface_vertices;
  }
  TFE_TRY(shorten(chain, surface_vertices));

  // With no gap and two vertices, the single link left is the edge itself, so no search is needed.
  if (whole && list.count() == 2 && surface_vertices == 2) {
    present = true;
  } else if (whole && chain.may_split_surface() && chain.surface_edge != 0) {
    TFE_TRY(replace_edge(chain));
    // Present here means that its pieces cover it; the undivided edge need not be in the mesh.
    present = true;
  } else {
    // Removing vertices can have brought the edge about even where the chain has gaps, so the mesh
    // has the last word.
    TFE_TRY(has_edge(mesh, chain.ends, present));
  }
  const auto [a, b] = chain.ends;
  tfe_mesh_log(mesh, kVerboseTrace, "sespl %d  - %d %d :  %d %d (%e): %d | %d / %d (%d)\n", present ? 1 : 0,
               whole ? 1 : 0, list.count() == surface_vertices ? 1 : 0, a, b, distance(mesh.point(a), mesh.point(b)),
               chain.abandoned, list.count(), walked.count(), surface_vertices);
  return kOk;
}

}  // namespace tfe
