/*
 * Gives a host views of the mesh kept from a run, and a VyrPolyBody built from that mesh. Every
 * entry point fails unless the session holds a kept run. The mesh views share get_view, which only
 * picks the adapter constructor, while the body first adds connectivity and domains to the kept
 * mesh and then tidies it.
 */
#include <tessiva_tfe.h>

#include "kernel/domains/colouring.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "parallel/driver.h"
#include "views/mesh_adapter.h"
#include "views/polybody.h"

using namespace tfe;

namespace {

// The key pack is empty for the whole mesh and holds one int for the other views, so new_view
// receives (watch, points, *view) or (watch, points, key, *view). An early kFailure leaves *view
// untouched.
template <typename NewView, typename... Key>
int get_view(Session* session, VyrIMshMesh** view, NewView new_view, Key... key) {
  if (session == nullptr || view == nullptr || !session->kept_run) return kFailure;
  KeptRun& run = *session->kept_run;
  return new_view(tfe_parallel_kept_watch(run), tfe_parallel_kept_input_points(run), key..., *view);
}

// The body is built from the domains, so they and the connectivity come first; a step that fails
// ends the sequence and its status is returned.
int build_polybody(tfe_mesh_t& mesh, const InputPoints& given, VyrPolyCellTagMap* tag_map, VyrPolyBody*& body) {
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  TFE_TRY(tfe_mesh_build_domains(mesh));
  return tfe_polybody_build_for_domains(mesh, given, tag_map, body);
}

// Drops the edges and lookups that the body needed. What memory does not allow now, the next user of the mesh does.
void tidy_after_polybody(tfe_mesh_t& mesh) {
  tfe_mesh_free_edge_faces(mesh);
  static_cast<void>(tfe_mesh_ensure_surface_connectivity(mesh));
  tfe_mesh_free_hashes(mesh);
  static_cast<void>(tfe_mesh_compress_edges_all(mesh));
}

}  // namespace

int tessiva_tfe_session_get_vyrimshmesh_all(tessiva_tfe_session_t* session, VyrIMshMesh** view) {
  return get_view(session, view, tfe_adapter_new_all);
}

int tessiva_tfe_session_get_vyrimshmesh_domain_constraint(tessiva_tfe_session_t* session, VyrIMshMesh** view,
                                                          int constraint) {
  return get_view(session, view, tfe_adapter_new_domain_constraint, constraint);
}

int tessiva_tfe_session_get_vyrimshmesh_edge(tessiva_tfe_session_t* session, VyrIMshMesh** view, int tag) {
  return get_view(session, view, tfe_adapter_new_edge, tag);
}

int tessiva_tfe_session_get_vyrimshmesh_face(tessiva_tfe_session_t* session, VyrIMshMesh** view, int tag) {
  return get_view(session, view, tfe_adapter_new_face, tag);
}

int tessiva_tfe_session_get_vyrimshmesh_vertex(tessiva_tfe_session_t* session, VyrIMshMesh** view, int tag) {
  return get_view(session, view, tfe_adapter_new_vertex, tag);
}

int tessiva_tfe_session_get_polybody(tessiva_tfe_session_t* session, VyrPolyBody** body, void* tag_map) {
  if (session == nullptr || body == nullptr || !session->kept_run) return kFailure;
  *body = nullptr;
  KeptRun& run = *session->kept_run;
  tfe_mesh_t& mesh = tfe_parallel_kept_mesh(run);
  // The build and the tidying renumber edges and triangles under the services that a host holds.
  tfe_parallel_kept_watch(run).note_renumbering();
  // The status is held rather than returned at once, so that the tidying also runs after a failed
  // build, which may have left some of the lookups behind.
  const int status =
      build_polybody(mesh, tfe_parallel_kept_input_points(run), static_cast<VyrPolyCellTagMap*>(tag_map), *body);
  tidy_after_polybody(mesh);
  return status;
}
