/*
 * Takes a sub-domain from the host's input to its finished mesh, and refreshes it afterwards. The
 * root is created by the import; `tfe_subdomain_final_mesh` moves the pending entities into the
 * engine mesh and runs the boundary steps, and `tfe_subdomain_finish` adds the volume vertices,
 * optimises and compacts. The two refresh functions rework qualities and sizes on an existing
 * mesh. All of them act on the one mesh that the sub-domain holds, and most steps return early on
 * a failing status, with the mesh as far as it had come.
 */
#include "pipeline/life_cycle.h"

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/selection.h"
#include "kernel/quality/tetra_measures.h"
#include "pipeline/host_vertex_sizes.h"
#include "pipeline/import.h"
#include "pipeline/pending_transfer.h"
#include "pipeline/steps.h"
#include "session/messages.h"
#include "sizing/host_sizes.h"
#include "sizing/vertex_sizes.h"

namespace tfe {
namespace {

// Lists every slot from 1 to `count`, deleted ones included, so that the place in the list follows
// the entity's id. The reservation must cover them all, as the pushes rely on it.
template <typename Store>
int list_input_ids(const Store& store, tfe_intlist_t& ids) {
  ids.clear();
  TFE_TRY(ids.reserve(store.count));
  for (int id = 1; id <= store.count; ++id) ids.push_reserved(store.input_id[id]);
  return kOk;
}

// The results are dropped: the calls are made for what they leave behind in the mesh.
void rate_every_tetra(tfe_mesh_t& mesh) {
  for (const int t : LiveIds(mesh.tetras)) tfe_quality_tet_cached(mesh, t);
}

// These overloads let `take_host_sizes` treat a size and a metric alike. The span points into its
// argument, which must outlive it.
std::span<const double> values_of(const double& size) { return {&size, 1}; }
std::span<const double> values_of(const Tensor& metric) { return metric; }

// `Size` is double or Tensor.
template <typename Size>
int take_host_sizes(const Session& session, tfe_mesh_t& mesh) {
  VertexStore& vertices = mesh.vertices;
  for (const int v : LiveIds(vertices)) {
    // A vertex without a tetrahedron is not asked about. The entries must be up to date, hence the
    // `tfe_mesh_build_vertex_tetra` before each use.
    if (vertices.tetra[v] == 0) continue;
    std::optional<Size> given;
    // The type of `given` selects the host function: a double asks `size_at_vertex`, a Tensor
    // `metric_at_vertex`. If the host set only the other one, or the vertex has input id 0, the
    // answer is empty and the old size stays.
    TFE_TRY(ask_host_size(session, vertices.input_id[v], given));
    if (!given) continue;
    // As at the import, a given size leaves the vertex an input vertex: it has not moved, and the output gives the
    // host back its exact coordinates.
    tfe_mesh_set_vertex_size_from_input(mesh, v, values_of(*given));
    vertices.set(v, VertexFlag::GivenSize);
  }
  return kOk;
}

}  // namespace

int tfe_subdomain_create_root(Session& session, Owned<tfe_subdomain_t>& root) {
  if (session.input_mesh == nullptr) return kFailure;
  Owned<tfe_subdomain_t> subdomain = tfe_subdomain_new(session);
  if (!subdomain) return kNoMemory;
  // The import runs on the caller's thread before the pool and its monitor start, so it asks the host itself.
  tfe_subdomain_set_interrupt(*subdomain, session.on_interrupt.function, session.on_interrupt.data);
  TFE_TRY(tfe_import_input_mesh(*subdomain, *session.input_mesh));
  // Handed over only after the import has succeeded; until then a failure frees the new sub-domain
  // and leaves `root` alone.
  root = std::move(subdomain);
  return kOk;
}

int tfe_subdomain_final_mesh(tfe_subdomain_t& subdomain) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  const PendingEntities& pending = subdomain.pending;
  tfe_session_log(subdomain.session, kVerboseDetails, "final mesh %d : %d %d %d \n", mesh.parts.first,
                  pending.points.count(), pending.edges.count(), pending.triangles.count());
  // The steps below receive the mesh and not the sub-domain, so whatever was still pending would
  // be out of their reach.
  TFE_TRY(tfe_subdomain_transfer_pending(subdomain));

  tfe_session_log(subdomain.session, kVerboseDetails, "Final mesh step %d \n", mesh.parts.first);
  TFE_TRY(tfe_pipeline_run_steps(mesh, MeshingStep::Boundary));

  tfe_subdomain_free_scratch(subdomain);
  tfe_subdomain_shrink_mesh(subdomain);
  tfe_subdomain_shift_boundary_ids(subdomain);
  return kOk;
}

int tfe_subdomain_finish(tfe_subdomain_t& subdomain) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  MeshParameters& params = mesh.params;
  // This can only switch the generation off; a mesh that already has it off keeps it so.
  if (!subdomain.session.params.internal_points) params.generate_volume_vertices = false;
  TFE_TRY(tfe_pipeline_run_steps(mesh, MeshingStep::VolumeVertices));

  const bool needs_exterior = params.adaptation || params.extract_polybody;
  // The excluded tetrahedra stay when adaptation or the extraction of polybodies is asked for,
  // even if the bounding box is to be removed. The purge comes before the compression so that the
  // slots it empties can be closed up.
  if (params.remove_bounding_box && !needs_exterior) TFE_TRY(tfe_mesh_purge_excluded_tets(mesh));
  TFE_TRY(tfe_mesh_compress_vertices_all(mesh));
  TFE_TRY(tfe_mesh_compress_tetra_all(mesh));
  TFE_TRY(tfe_pipeline_run_steps(mesh, MeshingStep::Optimisation));

  TFE_TRY(tfe_mesh_compact_and_rescale(mesh));
  tfe_subdomain_shift_boundary_ids(subdomain);
  // In this case the mesh is left without neighbours and hashes, so later code must not count on
  // them.
  if (params.insert_surface && !subdomain.has_domains) {
    mesh.tetras.neighbours.release();
    tfe_mesh_free_hashes(mesh);
  }
  return kOk;
}

int tfe_subdomain_vertex_input_ids(const tfe_subdomain_t& subdomain, tfe_intlist_t& ids) {
  return list_input_ids(subdomain.mesh->vertices, ids);
}

int tfe_subdomain_edge_input_ids(const tfe_subdomain_t& subdomain, tfe_intlist_t& ids) {
  return list_input_ids(subdomain.mesh->edges, ids);
}

int tfe_subdomain_triangle_input_ids(const tfe_subdomain_t& subdomain, tfe_intlist_t& ids) {
  return list_input_ids(subdomain.mesh->triangles, ids);
}

int tfe_subdomain_tet_input_ids(const tfe_subdomain_t& subdomain, tfe_intlist_t& ids) {
  return list_input_ids(subdomain.mesh->tetras, ids);
}

// Each measure is installed before the rating that is to use it. If both thresholds are positive,
// the user's measure comes second and is the one left installed; a threshold of 0 skips its pass.
void tfe_subdomain_refresh_qualities(tfe_subdomain_t& subdomain) {
  tfe_mesh_t& mesh = *subdomain.mesh;
  if (mesh.params.worst_acceptable_quality > 0) {
    tfe_mesh_install_quality_default(mesh);
    rate_every_tetra(mesh);
  }
  if (mesh.params.tetra_quality && mesh.params.worst_acceptable_user_quality > 0) {
    tfe_mesh_install_quality_user(mesh);
    rate_every_tetra(mesh);
  }
}

int tfe_subdomain_refresh_vertex_sizes(tfe_subdomain_t& subdomain) {
  const Session& session = subdomain.session;
  tfe_mesh_t& mesh = *subdomain.mesh;
  // The host may have replaced its size at a point since the compute, and freed what the old one read: the update
  // follows the one set now, from the sizes of the vertices on.
  const auto now = tfe_session_point_size_function(session, mesh.params);
  // Compared before the new function is stored, as the old one is gone afterwards. The same
  // function with another data pointer counts as replaced.
  const bool replaced =
      now.function != mesh.params.size_function.function || now.data != mesh.params.size_function.data;
  mesh.params.size_function = now;
  if (replaced && tfe_size_has_host_function(mesh)) {
    TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
    TFE_TRY(tfe_size_ask_host_again(mesh));
  }
  // The sizes given at single vertices come after those of the point function, so at these
  // vertices they have the last word.
  if (session.size_functions.size_at_vertex || session.size_functions.metric_at_vertex) {
    TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
    TFE_TRY(mesh.params.is_anisotropic() ? take_host_sizes<Tensor>(session, mesh)
                                         : take_host_sizes<double>(session, mesh));
  }
  // The update runs even when no size has changed.
  return tfe_pipeline_update_mesh(mesh);
}

}  // namespace tfe
