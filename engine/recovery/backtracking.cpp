/*
 * Inserts a vertex into the mesh at the price of surface edges and triangles already recovered.
 * Each try looks for a cavity, checks that the star of the vertex would take in what the request
 * names, and commits. When that fails, Steiner vertices can be put at centroids beside the faces
 * that blocked the cavity, and the vertex is tried again on the changed mesh. Edges and triangles
 * lost to either kind of insertion go back to the missing lists.
 */
#include "recovery/backtracking.h"

#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/messages.h"
#include "operators/vertex_insertion.h"
#include "recovery/bookkeeping.h"
#include "recovery/pending_vertex.h"

namespace tfe {
namespace {

// Edges and triangles of the surface are not kept: those that a cavity swallows become missing again.
constexpr tfe_op_opts_t kInsertion{.flags = TFE_INS_KEEP_SURFACE_VERTICES | TFE_INS_KEEP_MODIFIED_VERTICES |
                                            TFE_INS_KEEP_MODIFIED_EDGES | TFE_INS_KEEP_MODIFIED_FACES,
                                   .min_volume = 1e-8,
                                   .max_cavity = kUnlimited,
                                   .no_early_stop = kUnlimited,
                                   .max_removals = kUnlimited,
                                   .max_additions = kUnlimited,
                                   .max_face_tests = kUnlimited};

struct Backtracking {
  tfe_mesh_t& mesh;
  tfe_recovery_t& state;
  const BacktrackRequest& request;
  int vertex;
  PendingVertex temporary{mesh};
  int insertions = 0;
  int edges_lost = 0;
  int faces_lost = 0;
};

// Needs a search made with collect set, or the losses would not reach the missing lists. A refused
// commit counts nothing and still returns kOk; only the inserted argument tells.
int commit(Backtracking& run, tfe_insert_ws_t& ws, bool& inserted) {
  TFE_TRY(tfe_insert_commit(run.mesh, ws, inserted));
  if (!inserted) return kOk;
  run.edges_lost += ws.removed_edges.count();
  run.faces_lost += ws.removed_triangles.count();
  return tfe_recover_restore_missing(run.state, ws);
}

// The new vertex has no tetrahedron yet, so the search starts from one at the first thing that the
// star must take in. An empty request gives 0.
int seed_of(const tfe_mesh_t& mesh, const BacktrackRequest& request) {
  if (!request.vertices.empty()) return mesh.vertices.tetra[request.vertices[0]];
  if (!request.edges.empty()) return mesh.vertices.tetra[request.edges[0][0]];
  return request.faces.empty() ? 0 : mesh.vertices.tetra[request.faces[0][0]];
}

// An empty list passes, so a request that names nothing is met by whatever cavity was found.
bool star_takes_in(const tfe_mesh_t& mesh, const tfe_insert_ws_t& ws, const BacktrackRequest& request) {
  return std::all_of(request.vertices.begin(), request.vertices.end(),
                     [&](int v) { return tfe_insert_vertex_in_star(mesh, ws, v); }) &&
         std::all_of(request.edges.begin(), request.edges.end(),
                     [&](const Edge& e) { return tfe_insert_edge_in_star(mesh, ws, e[0], e[1]); }) &&
         std::all_of(request.faces.begin(), request.faces.end(),
                     [&](const Triangle& f) { return tfe_insert_face_in_star(mesh, ws, f[0], f[1], f[2]); });
}

int insert_vertex(Backtracking& run, BacktrackResult& result) {
  tfe_insert_ws_t& ws = run.state.star_ws;
  ws.reset();
  // make_room works from the failures recorded here.
  ws.collect = ws.record_failures = true;
  ws.vertex = run.vertex;
  ws.start_tet = seed_of(run.mesh, run.request);
  bool ok = false;
  TFE_TRY(tfe_insert_find_cavity(run.mesh, ws, kInsertion, ok));
  if (!ok) return kOk;
  const bool whole = star_takes_in(run.mesh, ws, run.request);
  // Stops before the commit and leaves the result at Nothing. If one of two requested edges lies
  // outside the star, a partial request goes on and can end as Partial, while any other ends here.
  if (!whole && !run.request.partial) return kOk;
  TFE_TRY(commit(run, ws, ok));
  if (ok) result = whole ? BacktrackResult::Inserted : BacktrackResult::Partial;
  return kOk;
}

// Leaves the found argument alone when the centroid is too near the vertex, so callers pass it in
// as false. With a scaled resolution of 0.01 the clearance is about 0.01225: a centroid 0.012 away
// is passed over, one 0.013 away is tried.
int find_cavity_at_centroid(Backtracking& run, int t, bool& found) {
  constexpr double kClearanceInResolutions = 1.2247459;
  tfe_mesh_t& mesh = run.mesh;
  const Vec3 centroid = centroid_of(mesh, mesh.tetras.vertices[t]);
  const double clearance = kClearanceInResolutions * mesh.params.scaled_resolution;
  if (squared_distance(centroid, mesh.point(run.vertex)) <= square(clearance)) return kOk;

  TFE_TRY(run.temporary.place(centroid));
  // Not star_ws, because make_room is still walking the failed faces that it holds.
  tfe_insert_ws_t& ws = run.state.backtrack_ws;
  ws.reset();
  ws.collect = true;
  ws.vertex = run.temporary.id();
  ws.start_tet = t;
  return tfe_insert_find_cavity(mesh, ws, kInsertion, found);
}

// Puts a Steiner vertex beside each face at which the search for the cavity gave up.
int make_room(Backtracking& run) {
  const TetraStore& tetras = run.mesh.tetras;
  const tfe_ordered_pairset_t& blocked = run.state.star_ws.failed_faces;
  for (int entry = blocked.count(); entry >= 1; --entry) {
    const auto [t, face] = blocked.key(entry);
    if (t == 0 || t > tetras.count || tetras.is_deleted(t)) continue;  // an earlier insertion may have taken it
    bool ok = false;
    TFE_TRY(find_cavity_at_centroid(run, t, ok));
    const int beyond = tetras.neighbours[t][face];
    if (!ok && beyond != 0) TFE_TRY(find_cavity_at_centroid(run, beyond, ok));
    if (ok) TFE_TRY(commit(run, run.state.backtrack_ws, ok));
    // Tested after the commit, which can refuse a cavity that the search had found.
    if (!ok) continue;
    ++run.insertions;
    run.temporary.release();
  }
  return kOk;
}

}  // namespace

int tfe_recover_backtrack(tfe_mesh_t& mesh, int v, const BacktrackRequest& request, tfe_recovery_t& state,
                          BacktrackResult& result) {
  result = BacktrackResult::Nothing;
  Backtracking run{mesh, state, request, v};
  bool mesh_is_new = true;
  // With attempts at 1 the vertex is tried at most twice, the second time only if make_room has
  // inserted something. With attempts at 0 no room is made at all.
  for (int attempt = 0;; ++attempt) {
    if (mesh_is_new) TFE_TRY(insert_vertex(run, result));
    if (result != BacktrackResult::Nothing) {
      tfe_mesh_log(mesh, kVerboseTrace + 1, "backtracking (%d) : %d : %d edges and %d faces uninserted\n", attempt,
                   static_cast<int>(result), run.edges_lost, run.faces_lost);
      return kOk;
    }
    if (attempt >= request.attempts) break;
    const int before = run.insertions;
    if (request.extend) TFE_TRY(make_room(run));
    mesh_is_new = run.insertions > before;
  }
  if (run.insertions > 0) {
    tfe_mesh_log(mesh, kVerboseTrace + 1, "backtracking attemp with %d edges and %d faces uninserted\n", run.edges_lost,
                 run.faces_lost);
    // The vertex itself did not go in, but the Steiner vertices stay and the losses stand, so the
    // caller cannot take the mesh as unchanged.
    result = BacktrackResult::MadeRoom;
  }
  return kOk;
}

}  // namespace tfe
