/*
 * Recovers the boundary surface in the tetrahedra and decides whether the run may go on with the
 * result. The mesh is prepared first, then the main pass runs, followed by the optional
 * surface-move and intersection passes, all of them sharing one recovery state. The outcome is
 * judged next, split edges are dropped, and a resilient run also removes what is in no tetrahedron
 * and composes the domains. Last, the surface arrays are compacted and registered crossings are
 * checked once more, since they can fail a run whose passes went through.
 */
#include "recovery/surface_recovery.h"

#include "kernel/domains/duplicates.h"
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/timers.h"
#include "kernel/quality/selection.h"
#include "kernel/search/tetra_search.h"
#include "operators/missing_entities.h"
#include "recovery/bookkeeping.h"
#include "recovery/domain_closing.h"
#include "recovery/domain_composition.h"
#include "recovery/intersections.h"
#include "recovery/pass.h"

namespace tfe {
namespace {

constexpr int kVerboseOutcome = 4;

int build_surface_lists(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  return tfe_mesh_build_vertex_edges(mesh);
}

// Runs the passes in a fixed order with the same outcome object, so what the caller judges is what
// the last pass run has left in it.
int run_passes(tfe_mesh_t& mesh, tfe_recovery_t& state, PassOutcome& outcome) {
  TFE_TRY(tfe_recover_run_pass(mesh, state, RecoveryPass::Main, outcome));
  if (mesh.params.resilient.move_surface_entities) {
    TFE_TRY(tfe_recover_run_pass(mesh, state, RecoveryPass::MoveSurface, outcome));
  }
  if (!mesh.params.resilient.intersect_surface_entities) return kOk;

  TFE_TRY(tfe_recover_prepare_splitting(mesh));
  if (tfe_isect_any(mesh)) {
    tfe_mesh_log(mesh, kVerboseOutcome, "Detected %d edges and %d faces involved in surface intersections\n",
                 mesh.intersecting_edges, mesh.intersecting_triangles);
  }
  // Preparing the split merges duplicates and compacts the triangles and edges, so the missing set
  // is collected again before the pass relies on it.
  TFE_TRY(tfe_recover_collect_missing(mesh, state.missing));
  return tfe_recover_run_pass(mesh, state, RecoveryPass::Intersection, outcome);
}

// Fails unless the run may go on with what was recovered.
int judge(tfe_mesh_t& mesh, const tfe_recovery_t& state, const PassOutcome& outcome) {
  if (outcome.complete) {
    tfe_mesh_log(mesh, kVerboseOutcome, "  Surface recovery complexity (high level iterations) : %d\n",
                 outcome.iterations);
    return kOk;
  }
  tfe_mesh_log(mesh, kVerboseOutcome, "  Missing surface area ratio :%e\n",
               tfe_recover_missing_area_ratio(mesh, state));
  // Both parameters are needed to go on with an incomplete surface. The message code is then sent
  // positive and the result is kOk; otherwise the same code goes out negated, the missing entities
  // are reported and the run fails.
  if (mesh.params.resilient_insertion && mesh.params.resilient.allow_partial_nru) {
    tfe_mesh_send_message(mesh, kMessageSurfaceIncomplete, "");
    return kOk;
  }
  tfe_mesh_send_message(mesh, -kMessageSurfaceIncomplete, "");
  TFE_TRY(tfe_recover_report_missing_messages(mesh));
  return kFailure;
}

// An edge that was split has served once its triangles are in pieces too.
void drop_split_edges(tfe_mesh_t& mesh) {
  // Ids start at 1. An edge goes only if it has a link, the mark of a split, and no triangle uses
  // it any more. The links are read here, so they can be released only after the loop.
  for (int e = 1; e <= mesh.edges.count; ++e) {
    if (!mesh.edges.is_deleted(e) && tfe_mesh_edge_link(mesh, e) != 0 && tfe_mesh_edge_faces(mesh, e).empty()) {
      tfe_mesh_delete_edge(mesh, e);
    }
  }
  mesh.edges.link.release();
  mesh.triangles.link.release();
}

// Deletes the entities of one kind that `find_tetra` finds in no tetrahedron.
template <typename Store, typename FindTetra>
int drop_uninserted(tfe_mesh_t& mesh, const Store& store, FindTetra find_tetra, void (*drop)(tfe_mesh_t&, int),
                    int& dropped) {
  // A tetrahedron id of 0 means that the search, which is global here, found none. Ids do not
  // shift while the loop runs, because the drop functions leave compaction to recover().
  for (int id = 1; id <= store.count; ++id) {
    TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, id));
    if (store.is_deleted(id)) continue;
    int t = 0;
    TFE_TRY(find_tetra(mesh, store.vertices[id], /*global=*/true, t));
    if (t != 0) continue;
    drop(mesh, id);
    ++dropped;
  }
  return kOk;
}

int finish_resiliently(tfe_mesh_t& mesh, tfe_recovery_t& state) {
  // The lists are built again because dropping the split edges has changed the surface since they
  // were last made.
  TFE_TRY(build_surface_lists(mesh));
  TFE_TRY(tfe_nru_finalize(mesh, state));
  int triangles = 0;
  int edges = 0;
  TFE_TRY(drop_uninserted(mesh, mesh.triangles, tfe_mesh_find_tetra_of_triangle, tfe_mesh_delete_face, triangles));
  TFE_TRY(drop_uninserted(mesh, mesh.edges, tfe_mesh_find_tetra_of_edge, tfe_mesh_delete_edge, edges));
  tfe_mesh_log(mesh, kVerboseIterations, "  Removed %d uninserted triangles and %d uninserted edges\n", triangles,
               edges);
  // The domains are composed last, from a surface that holds only entities found in the
  // tetrahedra.
  return tfe_domcomp_run(mesh, state);
}

int recover(tfe_mesh_t& mesh, tfe_recovery_t& state) {
  PassOutcome outcome;
  TFE_TRY(run_passes(mesh, state, outcome));
  // The crossings sent as errors are the cause: the entities that recovery had not yet tried in earnest are not listed
  // as given up on. A vertex found on an entity is sent to no one, so then they are.
  if (outcome.refused && tfe_isect_any_crossing_sent(mesh)) return kFailure;
  TFE_TRY(judge(mesh, state, outcome));
  drop_split_edges(mesh);
  if (mesh.params.resilient_insertion) TFE_TRY(finish_resiliently(mesh, state));

  // These lists are looked up by edge and vertex id, so they are freed before compaction can give
  // the edges new ids.
  tfe_mesh_free_vertex_edges(mesh);
  tfe_mesh_free_edge_faces(mesh);
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  tfe_recover_debug_report_missing(mesh);
  return kOk;
}

// A resilient run sends no crossing as it finds one, so a run that its crossings refuse gives the cause here.
void send_crossings_cause(const tfe_mesh_t& mesh) {
  const char* remedy = mesh.params.resilient.intersect_surface_entities
                           ? "set surface_insertion_recover_intersecting_entities to yes to go on without them"
                           : "set resilient_insertion_intersect_surface_entities to yes to split them where they cross";
  // Only a count of one is singular: 1 and 3 give "1 edge and 3 triangles", and 0 gives "0 edges".
  const auto plural = [](int count) { return count == 1 ? "" : "s"; };
  tfe_mesh_send_formatted(mesh, -kMessageError, "The surface cuts itself at %d edge%s and %d triangle%s: %s\n",
                          mesh.intersecting_edges, plural(mesh.intersecting_edges), mesh.intersecting_triangles,
                          plural(mesh.intersecting_triangles), remedy);
}

}  // namespace

// Tetrahedra are compacted before anything is allocated or built for them, so that the arrays and
// lookups match the ids that remain. A step that fails ends the preparation at once and leaves the
// earlier ones in place.
int tfe_recover_prepare_mesh(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_compress_tetra_all(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_volume_cache(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_quality_cache(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_spheres(mesh));
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  tfe_mesh_new_modified_sets(mesh);
  tfe_mesh_install_quality_insertion(mesh);
  return kOk;
}

// Merging comes before compaction, which closes the gaps that it leaves, and the lists and maps
// come last because they refer to the resulting ids. Callers must treat surface ids taken before
// this call as stale.
int tfe_recover_prepare_splitting(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_merge_duplicates(mesh));
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  TFE_TRY(build_surface_lists(mesh));
  TFE_TRY(tfe_mesh_build_subdomain_map(mesh));
  return tfe_mesh_build_input_subdomain_map(mesh);
}

int tfe_recover_surface(tfe_mesh_t& mesh) {
  tfe_timer_reset(mesh);
  tfe_timer_report_step(mesh, kVerboseIterations);
  TFE_TRY(tfe_recover_prepare_mesh(mesh));
  // With insertion disabled the mesh is still prepared and the check for crossings below still
  // applies.
  if (!mesh.params.disable_surface_insertion) {
    // The state lives only for this block, so its working lists are gone before the final check.
    const Owned<tfe_recovery_t> state = make_owned<tfe_recovery_t>();
    if (!state) return kNoMemory;
    TFE_TRY(recover(mesh, *state));
  }
  // Crossings fail the run even when recover() succeeded, unless the parameters allow recovery to
  // go on with them. A resilient run first sends a single message with the counts and the setting
  // that would help.
  if (!tfe_isect_any(mesh) || mesh.params.surface_insertion_recover_intersecting_entities) return kOk;
  if (mesh.params.resilient_insertion) send_crossings_cause(mesh);
  return kFailure;
}

}  // namespace tfe
