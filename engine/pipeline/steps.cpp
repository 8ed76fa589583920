/*
 * Takes a mesh through the meshing steps in ascending order, from the one after the last step done
 * up to a target. The mesh itself carries the progress, so a later call with a higher target goes
 * on where the earlier one ended. Two further entry points use the same passes: one fills the
 * volume under a temporary vertex filter, the other repeats the late passes on a mesh that is
 * already finished.
 */
#include "pipeline/steps.h"

#include "hybrid/conformity_step.h"
#include "insertion/cleaning.h"
#include "insertion/flow_box.h"
#include "insertion/surface_vertices.h"
#include "insertion/volume_vertices.h"
#include "kernel/domains/colouring.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "morphing/morphing_pass.h"
#include "optimisation/optimiser.h"
#include "recovery/quad_diagonals.h"
#include "recovery/surface_recovery.h"
#include "surface_optimisation/surface_volume_optimiser.h"
#include "wrapping/idealisation.h"
#include "wrapping/wrap_driver.h"

namespace tfe {
namespace {

int insert_surface_vertices(tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseDetails, "Inserting surface vertices\n");
  TFE_TRY(tfe_box_insert(mesh));
  return tfe_insert_surface_vertices(mesh);
}

// Recovery changes the tetrahedra, so the domains wait on the sides of the triangles.
int put_domains_on_triangles(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_store_face_side_domains(mesh));
  return tfe_mesh_create_constraint_tags(mesh);
}

int recover_surface(tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseDetails, "Recovering surface entities\n");
  TFE_TRY(tfe_recover_flip_quad_diagonals(mesh));
  return tfe_recover_surface(mesh);
}

int colour_domains(tfe_mesh_t& mesh) {
  // The wrap comes before the domains are built, so that they describe the tetrahedra that it
  // leaves.
  if (mesh.params.resilient_insertion) TFE_TRY(tfe_wrap_run(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_flags(mesh));
  TFE_TRY(tfe_mesh_build_domains(mesh));
  return tfe_mesh_create_domain_tags(mesh);
}

// A part of a split run cannot know its domains: the driver joins them across the parts.
int settle_domains(tfe_mesh_t& mesh) {
  // Runs before the surface optimisation and again at the end of the boundary step, so the tags
  // and the dropping of domains follow the mesh as the passes in between left it.
  if (!mesh.single_subdomain) return kOk;
  TFE_TRY(tfe_mesh_create_domain_tags(mesh));
  return mesh.params.discard_unrelevant_domains ? tfe_mesh_drop_unwanted_domains(mesh) : kOk;
}

int optimise_surface(tfe_mesh_t& mesh) {
  TFE_TRY(settle_domains(mesh));
  TFE_TRY(tfe_so_surface_volume_optimization(mesh));
  // Reached only after a successful optimisation; a failure returns earlier and leaves the grid in
  // place.
  mesh.surface_grid.reset();
  return kOk;
}

int build_boundary(tfe_mesh_t& mesh) {
  const MeshParameters& params = mesh.params;
  // Must precede the recovery, which changes the tetrahedra from which the sides are taken. A
  // morphing run and a part of a split run go without it.
  if (mesh.parts.covers_all() && !params.morph) TFE_TRY(put_domains_on_triangles(mesh));
  if (params.insert_surface) TFE_TRY(recover_surface(mesh));
  if (mesh.single_subdomain) TFE_TRY(colour_domains(mesh));
  if (params.idealisation) TFE_TRY(tfe_ideal_run(mesh));
  if (params.morph) {
    tfe_morph_forget_output_ids(mesh);
    TFE_TRY(tfe_morph_apply(mesh));
  }
  if (params.surface_optimisation) TFE_TRY(optimise_surface(mesh));
  return settle_domains(mesh);
}

int make_volume_vertices(tfe_mesh_t& mesh) {
  if (mesh.params.generate_volume_vertices) {
    tfe_mesh_log(mesh, kVerboseDetails, "Inserting volume vertices\n");
    return tfe_volins_insert_vertices(mesh);
  }
  tfe_mesh_log(mesh, kVerboseDetails, "Cleaning volume vertices \n");
  return tfe_clean_volume_vertices(mesh);
}

int run_step(tfe_mesh_t& mesh, MeshingStep step) {
  switch (step) {
    case MeshingStep::SurfaceVertices:
      return insert_surface_vertices(mesh);
    case MeshingStep::Boundary:
      return build_boundary(mesh);
    case MeshingStep::VolumeVertices:
      return make_volume_vertices(mesh);
    case MeshingStep::Conformity:
      // A mesh that holds only some of the parts does nothing here, yet the step counts as done.
      return mesh.parts.covers_all() ? tfe_conform_hybrid_elements(mesh) : kOk;
    case MeshingStep::Optimisation:
      return tfe_opt_run(mesh);
    case MeshingStep::Start:  // the import has built the start mesh
    case MeshingStep::End:
      break;
  }
  return kOk;
}

}  // namespace

int tfe_pipeline_run_steps(tfe_mesh_t& mesh, MeshingStep target) {
  // With step 2 done and target 4 this runs steps 3 and 4. A target that is already reached runs
  // nothing and returns kOk.
  for (int step = mesh.last_step_done + 1; step <= static_cast<int>(target); ++step) {
    TFE_TRY(tfe_mesh_poll_interrupt(mesh));
    TFE_TRY(run_step(mesh, static_cast<MeshingStep>(step)));
    // Recorded only once the step has succeeded, so after a failure or an interrupt the next call
    // begins with the step that was not completed.
    mesh.last_step_done = step;
  }
  return kOk;
}

int tfe_mesh_run_with_vertex_filter(tfe_mesh_t& mesh, VertexFilter filter, void* data) {
  mesh.vertex_filter = {filter, data};
  // Unlike the filter, this setting is not restored: the level is still None after the return.
  mesh.params.optimisation_level = OptimisationLevel::None;
  tfe_mesh_log(mesh, kVerboseDetails, "STS : %d %d %d\n", mesh.vertices.count, mesh.triangles.count, mesh.tetras.count);
  const int status = tfe_pipeline_run_steps(mesh, MeshingStep::VolumeVertices);
  // Removed whether or not the steps succeeded, so this function leaves no pointer to `data` in
  // the filter.
  mesh.vertex_filter = {};
  return status;
}

int tfe_pipeline_update_mesh(tfe_mesh_t& mesh) {
  // The passes are called directly, because in a finished mesh their steps are recorded as done
  // and tfe_pipeline_run_steps would skip them.
  tfe_mesh_log(mesh, kVerboseProgress, "Update Mesh\n");
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  // Either the morphing or the surface optimisation moves the boundary here, not both; the volume
  // is filled afterwards to suit the result.
  TFE_TRY(mesh.params.morph ? tfe_morph_apply(mesh) : tfe_so_surface_volume_optimization(mesh));
  TFE_TRY(tfe_volins_insert_vertices(mesh));
  // The fill grows layers again where the kept run's receded, and what it grows meets the tetrahedra beside it on
  // quadrangles until the conformity of a compute caps them.
  TFE_TRY(run_step(mesh, MeshingStep::Conformity));
  TFE_TRY(tfe_opt_run(mesh));

  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  // As a compute ends: the vertices that the passes left outside every tetrahedron go.
  return tfe_mesh_compact_and_rescale(mesh);
}

}  // namespace tfe
