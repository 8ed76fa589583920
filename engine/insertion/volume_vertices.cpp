/*
 * Drives the filling of the volume, from preparation to the release of the working data. The mesh
 * is compacted and given its connectivity, the size field is built, and three tetrahedron marks
 * are reserved. Input volume vertices, if there are any, are first thinned to suit the sizes.
 * Boundary layers, the Cartesian core and the frontal inserter then run in that order where they
 * apply. They share the marks: what one generator leaves at base is the work of the next.
 */
#include "insertion/volume_vertices.h"

#include "hybrid/boundary_layers/layer_generator.h"
#include "hybrid/boundary_layers/layer_heights.h"
#include "hybrid/boundary_layers/surface_metric.h"
#include "hybrid/cartesian_core.h"
#include "hybrid/conformity_step.h"
#include "insertion/complying_marks.h"
#include "insertion/frontal_insertion.h"
#include "insertion/vertex_thinning.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/timers.h"
#include "kernel/quality/selection.h"
#include "sizing/domain_sizes.h"
#include "sizing/point_filter.h"
#include "sizing/size_smoothing.h"
#include "sizing/vertex_sizes.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {
namespace {

int prepare(tfe_mesh_t& mesh) {
  mesh.tetras.volume.release();
  mesh.tetras.quality.release();
  // Compaction can renumber tetrahedra and vertices, so it comes before the links, spheres and
  // stamps below, which are indexed by those numbers.
  TFE_TRY(tfe_mesh_compress_tetra_auto(mesh));
  TFE_TRY(tfe_mesh_compress_vertices_auto(mesh));

  TFE_TRY(tfe_mesh_ensure_surface_connectivity(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_neighbours(mesh));
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_spheres(mesh));
  TFE_TRY(tfe_volins_structures_init(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_metric_objects(mesh));
  tfe_mesh_install_quality_plain(mesh);
  return kOk;
}

// Also runs when the filling stopped early, so it can meet data that was never set up.
void release(tfe_mesh_t& mesh) {
  mesh.thin_sizes = {};
  mesh.domain_sizes.reset();
  mesh.tetras.mark.release();
  tfe_mesh_free_vertex_metric_objects(mesh);
  tfe_volins_structures_free(mesh);
}

int count_input_volume_vertices(const VertexStore& vertices) {
  int count = 0;
  for (const int v : LiveIds(vertices)) {
    if (vertices.kind(v) == VertexKind::Volume && vertices.has(v, VertexFlag::Input)) ++count;
  }
  return count;
}

// `input_vertices` is counted before the smoothing, which takes the flag from the free volume vertices that it changes.
int build_size_field(tfe_mesh_t& mesh, int& input_vertices) {
  // Layer constraints are checked and their surface metrics computed before the vertex sizes, and
  // only when the selected parts cover the whole mesh, the condition that wants_layers also sets.
  if (tfe_mesh_has_layer_constraints(mesh) && mesh.parts.covers_all()) {
    TFE_TRY(tfe_bl_check_constraints_reach(mesh));
    TFE_TRY(tfe_bl_compute_surface_metrics(mesh));
  }
  if (mesh.params.size_specification != nullptr) TFE_TRY(tfe_mesh_build_domain_size_map(mesh));
  tfe_timer_report(mesh);
  TFE_TRY(tfe_size_compute_vertices(mesh));
  tfe_timer_report(mesh);

  const VertexStore& vertices = mesh.vertices;
  input_vertices = count_input_volume_vertices(vertices);
  tfe_mesh_log(mesh, kVerboseStages, "  Detected %d/%d = %.2f %% original volume vertices\n", input_vertices,
               vertices.count, percentage(input_vertices, vertices.count));

  // Gradation is smoothed for isotropic meshes only. It is told the share of input volume vertices
  // among the live ones, for example 200 of 1000 gives 0.2, and 0 when no vertex is live.
  if (!mesh.params.is_anisotropic()) {
    const int live = vertices.count - vertices.deleted;
    TFE_TRY(tfe_size_smooth_gradation(mesh, live > 0 ? static_cast<double>(input_vertices) / live : 0));
  }
  tfe_timer_report(mesh);
  return kOk;
}

int optimise_created_box(tfe_mesh_t& mesh) {
  if (mesh.params.create_cfd_box == 0) return kOk;
  TFE_TRY(tfe_so_cfd_box_optimization(mesh));
  // The optimiser works on the box after the sizes were computed, so they are computed again for
  // the mesh it leaves.
  TFE_TRY(tfe_size_compute_vertices(mesh));
  tfe_timer_report(mesh);
  return kOk;
}

int reserve_marks(tfe_mesh_t& mesh, FillMarks& marks) {
  constexpr int kMarkCount = 3;
  constexpr int kHighest = 252;
  TFE_TRY(tfe_mesh_alloc_tetra_mark(mesh));
  // The three marks are consecutive and must fit in a byte: even with a base of 252, done would be
  // 254.
  const std::uint8_t base = tfe_mesh_reserve_marks(mesh.tetras.mark, kMarkCount, kHighest);
  marks = {.base = base, .transient = static_cast<std::uint8_t>(base + 1), .done = static_cast<std::uint8_t>(base + 2)};
  tfe_volins_reset_marks(mesh, marks);
  return kOk;
}

// Hands the transient tetrahedra on to the next generator, and tells how much is left.
void end_generator(tfe_mesh_t& mesh, const FillMarks& marks) {
  TetraStore& tetras = mesh.tetras;
  int treated = 0;
  int remaining = 0;
  for (const int t : LiveIds(tetras)) {
    // Transient tetrahedra go back to base before the test below, so they count as remaining. With
    // 20 at base, 30 transient and 50 done, the log gives 50 / 100 = 50 %.
    if (tetras.mark[t] == marks.transient) tetras.mark[t] = marks.base;
    if (tetras.mark[t] == marks.base) {
      ++remaining;
    } else if (!tetras.is_excluded(t)) {
      ++treated;
    }
  }
  tfe_mesh_log(mesh, kVerboseIterations, "   Current ratio of treated simplex : %d /  %d = %f %%\n", treated,
               treated + remaining, percentage(treated, treated + remaining));
}

// The same after a generator of hybrid elements. Those are done, as is what it made without a mark.
void end_hybrid_generator(tfe_mesh_t& mesh, const FillMarks& marks) {
  TetraStore& tetras = mesh.tetras;
  tfe_timer_report(mesh);
  // Every slot is visited here, not just the live ones. A mark of 0 belongs to a tetrahedron made
  // without one; setting it to done keeps later generators out, and this must happen before
  // end_generator counts.
  for (int t = 1; t <= tetras.count; ++t) {
    if (tetras.is_excluded(t) || tetras.mark[t] == 0 || tfe_complex_of_tetra(mesh, t) != 0) tetras.mark[t] = marks.done;
  }
  end_generator(mesh, marks);
}

// Layers need the whole mesh and an enabled inserter. Given that, any one of three reasons is
// enough: layer constraints, orthogonal generation, or size-driven generation in an anisotropic
// mesh.
bool wants_layers(const tfe_mesh_t& mesh) {
  const MeshParameters& params = mesh.params;
  if (params.disable_inserter.boundary_layer || !mesh.parts.covers_all()) return false;
  return tfe_mesh_has_layer_constraints(mesh) || params.element_generation == ElementGeneration::Orthogonal ||
         (params.is_anisotropic() && params.element_generation == ElementGeneration::SizeDriven);
}

bool wants_cartesian_core(const tfe_mesh_t& mesh) {
  return mesh.params.element_generation == ElementGeneration::Cartesian &&
         !mesh.params.disable_inserter.cartesian_core && mesh.parts.covers_all();
}

int run_generators(tfe_mesh_t& mesh, const FillMarks& marks) {
  if (wants_layers(mesh)) {
    TFE_TRY(tfe_bl_insert_layers(mesh, marks.base, marks.transient, marks.done));
    end_hybrid_generator(mesh, marks);
  }
  // The thin metrics of the layers were asked for the layers: the volume beyond them grows back to the surface spacing.
  mesh.thin_sizes.on = tfe_mesh_has_layer_constraints(mesh);
  // Armor goes after the layers are in and before the other generators, which then fill the room
  // it leaves. The marks from end_hybrid_generator keep the collapses out of the layers.
  TFE_TRY(tfe_insert_remove_internal_armor(mesh, marks));
  TFE_TRY(tfe_complex_drop_uninserted(mesh));

  if (wants_cartesian_core(mesh)) {
    TFE_TRY(tfe_cartesian_insert_core(mesh, marks.base));
    end_hybrid_generator(mesh, marks);
  }
  TFE_TRY(tfe_complex_drop_uninserted(mesh));

  // The frontal inserter comes last and takes whatever the hybrid generators left at base.
  if (!mesh.params.disable_inserter.regular) {
    TFE_TRY(tfe_frontal_insert_vertices(mesh, marks));
    tfe_timer_report(mesh);
    end_generator(mesh, marks);
  }
  return kOk;
}

int fill(tfe_mesh_t& mesh) {
  TFE_TRY(prepare(mesh));
  int input_vertices = 0;
  TFE_TRY(build_size_field(mesh, input_vertices));
  TFE_TRY(optimise_created_box(mesh));

  FillMarks marks;
  // The marks are reserved once the box has been optimised, so that they describe the tetrahedra
  // the generators will meet.
  TFE_TRY(reserve_marks(mesh, marks));
  if (input_vertices > 0) {
    // Marking must precede the thinning, which protects the vertices of tetrahedra that are no
    // longer at base. Without input volume vertices both steps are skipped.
    TFE_TRY(tfe_insert_mark_complying_tets(mesh, marks));
    TFE_TRY(tfe_insert_remove_for_coarser_size(mesh, marks));
  }
  return run_generators(mesh, marks);
}

}  // namespace

int tfe_volins_insert_vertices(tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseStages, "Inserting volume vertices\n");
  // The status is held back so that the release happens on success and on failure alike.
  const int status = fill(mesh);
  release(mesh);
  return status;
}

}  // namespace tfe
