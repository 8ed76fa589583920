/*
 * Finds the boundary edges and triangles that no live tetrahedron holds, and reports them. A sweep
 * over the tetrahedra marks by id each edge and triangle that a lookup yields, then a pass over
 * the mesh's own edges and triangles lists those left unmarked. The message report and the debug
 * report both rest on that list, but the first returns a failure and the second stays silent. The
 * operation counts at the end do not depend on it.
 */
#include "operators/missing_entities.h"

#include <cinttypes>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/timers.h"

namespace tfe {
namespace {

struct PresentEntities {
  IdArray<bool> edges;
  IdArray<bool> triangles;
};

// Sizes both arrays before the sweep, since the lookups hand back ids that index them directly. An
// id of 0 means that the side is no mesh entity.
int find_present(tfe_mesh_t& mesh, PresentEntities& present) {
  TFE_TRY(present.edges.assign(mesh.edges.count, false));
  TFE_TRY(present.triangles.assign(mesh.triangles.count, false));
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    if (mesh.tetras.is_deleted(t)) continue;
    for (int face = 0; face < 4; ++face) {
      if (const int f = tfe_mesh_tetra_face_id(mesh, t, face); f != 0) present.triangles[f] = true;
    }
    for (int edge = 0; edge < 6; ++edge) {
      const int e = tfe_mesh_find_surface_edge(mesh, tetra_edge(mesh.tetras.vertices[t], edge));
      if (e != 0) present.edges[e] = true;
    }
  }
  return kOk;
}

bool is_missing_triangle(const tfe_mesh_t& mesh, const PresentEntities& present, int f) {
  // The deletion test comes first, so that the vertices of a deleted triangle are never looked up.
  if (mesh.triangles.is_deleted(f) || present.triangles[f]) return false;
  const Triangle& corners = mesh.triangles.vertices[f];
  const int twin = tfe_mesh_find_surface_triangle(mesh, corners);
  if (twin != 0 && present.triangles[twin]) return false;
  return !repeats_a_vertex(corners);
}

bool is_missing_edge(const tfe_mesh_t& mesh, const PresentEntities& present, int e) {
  if (mesh.edges.is_deleted(e) || tfe_mesh_edge_link(mesh, e) != 0 || present.edges[e]) return false;
  const Edge& ends = mesh.edges.vertices[e];
  // If edges 7 and 9 join the same vertices and the hash yields 7, the sweep marks 7 alone, and 9
  // counts as present through it.
  const int twin = tfe_mesh_find_surface_edge(mesh, ends);
  if (twin != 0 && present.edges[twin]) return false;
  return ends[0] != ends[1];
}

}  // namespace

// The lists are not cleared, so ids already in them stay. After a failure they may hold only a
// part.
int tfe_recover_list_missing(tfe_mesh_t& mesh, tfe_intlist_t& edges, tfe_intlist_t& faces) {
  PresentEntities present;
  TFE_TRY(find_present(mesh, present));
  for (int f = 1; f <= mesh.triangles.count; ++f) {
    if (is_missing_triangle(mesh, present, f)) TFE_TRY(faces.push(f));
  }
  for (int e = 1; e <= mesh.edges.count; ++e) {
    if (is_missing_edge(mesh, present, e)) TFE_TRY(edges.push(e));
  }
  return kOk;
}

int tfe_recover_report_missing_messages(tfe_mesh_t& mesh) {
  tfe_intlist_t edges;
  tfe_intlist_t faces;
  // Both lists are complete before the first message goes out, so a failure here sends none.
  TFE_TRY(tfe_recover_list_missing(mesh, edges, faces));
  for (const int e : edges) tfe_mesh_send_message_data(mesh, -kMessageMissingEdge, mesh.edges.vertices[e]);
  for (const int f : faces) tfe_mesh_send_message_data(mesh, -kMessageMissingTriangle, mesh.triangles.vertices[f]);
  return kOk;
}

void tfe_recover_debug_report_missing(tfe_mesh_t& mesh) {
  tfe_intlist_t edges;
  tfe_intlist_t faces;
  // Testing `debug` first spares an ordinary run the sweep over the whole mesh.
  if (!mesh.params.debug || tfe_recover_list_missing(mesh, edges, faces) != kOk) return;
  if (edges.empty() && faces.empty()) return;
  tfe_mesh_log(mesh, kVerboseStages, "  xxxSurface entities : %d missing edges and %d missing faces\n", edges.count(),
               faces.count());
}

void tfe_recover_print_op_counts(tfe_mesh_t& mesh, int verbosity) {
  if (mesh.params.verbose < verbosity) return;
  const OperationCounters& n = mesh.counters;
// Each use adds two 64-bit conversions to the format string, so the nine names take eighteen
// arguments.
#define TFE_TALLY(name) "  " name " : %" PRId64 " / %" PRId64 "\n"
  tfe_mesh_log(mesh, verbosity,
               "elementary operations counts :\n" TFE_TALLY("shell build") TFE_TALLY("shell swapped")
                   TFE_TALLY("tetra face swapped") TFE_TALLY("cavity build") TFE_TALLY("cavity starred")
                       TFE_TALLY("ball build") TFE_TALLY("ball optimized") TFE_TALLY("ball moved")
                           TFE_TALLY("ball collapsed"),
               n.shell_builds.successes, n.shell_builds.attempts, n.shell_removals.successes, n.shell_choices.attempts,
               n.flips.successes, n.flips.attempts, n.cavity_builds.successes, n.cavity_builds.attempts,
               n.cavity_commits.attempts, n.cavity_commits.successes, n.ball_collections.successes,
               n.ball_collections.attempts, n.smoothings.successes, n.smoothings.attempts, n.moves.successes,
               n.moves.attempts, n.collapses.successes, n.collapses.attempts);
#undef TFE_TALLY
  tfe_timer_report(mesh);
}

}  // namespace tfe
