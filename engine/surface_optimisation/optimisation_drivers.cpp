// The two runs of the optimiser: the whole optimisation of every surface triangle, and that of the triangles of a box
// created around the model.

#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/quality/selection.h"
#include "surface_optimisation/background.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

enum class Run { WholeSurface, Box };

// The arrays that the operators and the passes read. The face cache stays absent: every change of the surface would
// refill it over all tetrahedra.
int make_work_arrays(tfe_mesh_t& mesh, Run run) {
  tfe_mesh_free_hashes(mesh);
  if (run == Run::WholeSurface) mesh.modified.reset();
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  if (run == Run::WholeSurface) TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_surface_operator_marks(mesh));
  if (run == Run::WholeSurface) TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_flags(mesh));
  TFE_TRY(tfe_mesh_build_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  // An update finds the incident tetrahedra freed when no size function rebuilt them; the operators search from them.
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_build_subdomain_map(mesh));
  TFE_TRY(tfe_mesh_build_input_subdomain_map(mesh));
  // The box's few triangles stand in the whole far field: without caches every iteration start would rate each of
  // its tetrahedra again. Volume vertex generation, which calls the box run, starts without them and gets none back.
  if (run == Run::Box) {
    TFE_TRY(tfe_mesh_alloc_tetra_volume_cache(mesh));
    TFE_TRY(tfe_mesh_alloc_tetra_quality_cache(mesh));
  }
  return kOk;
}

void free_work_arrays(tfe_mesh_t& mesh, Run run) {
  mesh.triangles.mark.release();
  tfe_mesh_free_vertex_edges(mesh);
  tfe_mesh_free_edge_faces(mesh);
  if (run == Run::Box) {
    mesh.tetras.volume.release();
    mesh.tetras.quality.release();
  }
}

int compact_all(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_compress_tetra_all(mesh));
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  return tfe_mesh_compress_vertices_all(mesh);
}

int cross_stage(tfe_mesh_t& mesh, tfe_so_t& so) {
  tfe_mesh_log(mesh, kVerboseStages, "SO - Optimizing cross surface-volume\n");
  const auto repeat = [&](int (*pass)(tfe_mesh_t&, tfe_so_t&, int&)) {
    int count = 0;
    do {
      TFE_TRY(tfe_so_begin_iteration(mesh, so));
      TFE_TRY(pass(mesh, so, count));
    } while (count > 0);
    return kOk;
  };
  int status = repeat(tfe_so_enhance_quality_cross_pinched);
  if (status == kOk) status = repeat(tfe_so_enhance_quality_cross_overlap);
  tfe_so_close_iteration(mesh, so);
  TFE_TRY(status);
  return tfe_so_enhance_quality(mesh, so);
}

int optimise_whole_surface(tfe_mesh_t& mesh, tfe_so_t& so) {
  const MeshParameters& params = mesh.params;
  if (!params.surface.density) tfe_so_set_density_off(so, true);
  if (params.min_surface_edge_length.length != 0) tfe_so_set_min_edge_length(so, params.min_surface_edge_length.length);
  if (params.surface.density) TFE_TRY(tfe_so_prepare_density(mesh));
  if (params.adaptation_volume_only) {
    tfe_mesh_log(mesh, kVerboseStages, "SO STOP - Adaptation volume only\n");
    return compact_all(mesh);
  }

  const int status = [&] {
    TFE_TRY(tfe_so_background_create(mesh));
    TFE_TRY(tfe_so_adjust_density(mesh, so));
    TFE_TRY(tfe_so_remove_slivers_and_min_edges(mesh, so));
    TFE_TRY(tfe_so_enhance_quality(mesh, so));
    if (params.surface_volume_optimisation) TFE_TRY(cross_stage(mesh, so));
    TFE_TRY(tfe_so_finalize(mesh, so));
    // The last iteration start compacts the mesh and reports the final classes; it stays open.
    return tfe_so_begin_iteration(mesh, so);
  }();
  tfe_so_background_release(mesh);
  TFE_TRY(status);
  return compact_all(mesh);
}

int optimise_box(tfe_mesh_t& mesh, tfe_so_t& so) {
  TFE_TRY(tfe_so_adjust_density(mesh, so));
  TFE_TRY(tfe_so_remove_slivers_and_min_edges(mesh, so));
  TFE_TRY(tfe_so_enhance_quality(mesh, so));
  TFE_TRY(tfe_so_begin_iteration(mesh, so));
  return compact_all(mesh);
}

int optimise(tfe_mesh_t& mesh, Run run) {
  tfe_mesh_log(mesh, kVerboseStages,
               run == Run::WholeSurface ? "Surface-Volume optimization\n" : "CFD-Box optimization\n");
  const int status = [&] {
    TFE_TRY(make_work_arrays(mesh, run));
    Owned<tfe_so_t> so = tfe_so_new(mesh);
    if (!so) return kNoMemory;
    tfe_mesh_install_quality_plain(mesh);
    tfe_so_set_defaults(mesh, *so);

    TriangleStore& triangles = mesh.triangles;
    for (const int f : LiveIds(triangles)) {
      if (triangles.has(f, TriangleFlag::Generated)) continue;
      if (run == Run::Box && !triangles.has(f, TriangleFlag::BoxFace)) continue;
      tfe_so_stamp_triangle(mesh, *so, f);
    }
    TFE_TRY(tfe_so_measure_domains(mesh, *so));
    return run == Run::WholeSurface ? optimise_whole_surface(mesh, *so) : optimise_box(mesh, *so);
  }();
  free_work_arrays(mesh, run);
  return status;
}

}  // namespace

int tfe_so_surface_volume_optimization(tfe_mesh_t& mesh) { return optimise(mesh, Run::WholeSurface); }

int tfe_so_cfd_box_optimization(tfe_mesh_t& mesh) { return optimise(mesh, Run::Box); }

}  // namespace tfe
