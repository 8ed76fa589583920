// The generator reads as its states: the surface analysed once (topology, wires, actions, selection), then one round
// per layer (heights and directions, points, extraction, recovery), then the totals and the clean-up.

#include "hybrid/boundary_layers/layer_generator.h"

#include "hybrid/boundary_layers/action_builders.h"
#include "hybrid/boundary_layers/action_checks.h"
#include "hybrid/boundary_layers/action_repair.h"
#include "hybrid/boundary_layers/armor_points.h"
#include "hybrid/boundary_layers/layer_context.h"
#include "hybrid/boundary_layers/layer_extraction.h"
#include "hybrid/boundary_layers/layer_points.h"
#include "hybrid/boundary_layers/layer_recession.h"
#include "hybrid/boundary_layers/layer_recovery.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/complexes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/run_context.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/mesh/timers.h"
#include "kernel/quality/selection.h"

namespace tfe {
namespace {

// Two conditions: the mesh takes layer constraints, and either imprinting option is on. prepare
// asks this before allocating the operator marks and finish before finalising the imprint, so both
// steps happen or neither does.
bool imprints(const tfe_mesh_t& mesh) {
  const BoundaryLayerOptions& options = mesh.params.boundary_layer;
  return tfe_mesh_has_layer_constraints(mesh) && (options.imprinting || options.cross_imprinting);
}

// Sums over the layers of one run, passed by reference from layer to layer and printed at the end
// by report_priorities.
struct RunTotals {
  int inserted = 0;
  int warnings = 0;
  // Extracted actions of the four kinds, taken straight after extraction, so later recession or
  // recovery does not lower it.
  int extracted = 0;
  // Timer reading taken once prepare and the context are done; the final elapsed time leaves those
  // out.
  double start = 0;
};

// Sets up the stores and incidence lists that the run relies on. The complex store has to exist
// before extraction, since each accepted prism may add a complex. The vertex-edge and edge-face
// lists built here are released by tfe_bl_insert_layers_with, not by finish, so that a failed run
// gives them back too.
int prepare(tfe_mesh_t& mesh) {
  tfe_mesh_install_quality_plain(mesh);
  TFE_TRY(tfe_surface_complex_store_alloc(mesh));
  TFE_TRY(tfe_complex_store_create(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_layer_link(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_layer_index(mesh));
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  tfe_mesh_new_modified_sets(mesh);
  tfe_mesh_reset_protected_sets(mesh);
  if (imprints(mesh)) TFE_TRY(tfe_mesh_alloc_surface_operator_marks(mesh));
  return kOk;
}

// ---- the surface, once

int analyse_surface(tfe_mesh_t& mesh, tfe_bl_t& bl) {
  tfe_mesh_log(mesh, kVerboseStages, "Inserting volume boundary layers\n");
  TFE_TRY(tfe_bl_topology_step(mesh, bl));
  TopologyCounts topology;
  TFE_TRY(tfe_bl_topology_counts(mesh, bl, topology));
  tfe_mesh_log(mesh, kVerboseStages, "  (topology)  P0 %d, %d\n", mesh.vertices.count, mesh.tetras.count);
  tfe_mesh_log(mesh, kVerboseStages,
               "  (topology)  points %d \n  (topology)  triangles %d \n  (topology)  edges %d \n  (topology)  ve %d \n"
               "  (topology)  edge_nman %d \n  (topology)  edge_ridge %d \n  (topology)  non_orient %d \n"
               "  (topology)  corner %d \n  (topology)  H0 %d \n",
               topology.points, topology.triangles, topology.edges, topology.ves, topology.nonmanifold_edges,
               topology.ridge_edges, topology.non_orientable, topology.corners, topology.h0);

  // bl.layer is still 0 here, hence the literal 1. These heights serve the analysis; start_layer
  // drops them and computes its own, for the first layer as well.
  TFE_TRY(tfe_bl_heights_new(mesh, bl.heights));
  TFE_TRY(tfe_bl_compute_heights(mesh, bl.heights, 1));
  TFE_TRY(tfe_bl_wire_prepare(mesh, bl));
  TFE_TRY(tfe_bl_wires_build(mesh, bl));
  int circular = 0;
  int edges = 0;
  for (const Owned<tfe_bl_wire_t>& wire : bl.wires) {
    // A circular wire is counted apart from the usual ones, while its edges join the common sum.
    if (tfe_bl_wire_is_circular(*wire, bl)) ++circular;
    edges += wire->count();
  }
  tfe_mesh_log(mesh, kVerboseStages, "  (wireframe) usual %d circular %d\n  (wireframe) wire %d/%d\n",
               bl.wires.count() - circular, circular, bl.wires.count(), edges);

  if (mesh.params.boundary_layer.imprinting || mesh.params.boundary_layer.cross_imprinting) {
    TFE_TRY(tfe_bl_actions_imprint_edge(mesh, bl));
    TFE_TRY(tfe_bl_actions_imprint_quad(mesh, bl));
  }
  TFE_TRY(tfe_bl_actions_extrusion_prism(mesh, bl));
  TFE_TRY(tfe_bl_actions_extrusion_hexa(mesh, bl));
  // Indexed by the value of ActionKind. The log below reads prisms at 1, hexahedra at 2, imprint
  // edges at 3 and imprint quads at 4, and extract_layer does the same: renumbering the
  // enumeration would swap the figures or run past the five entries.
  std::array<int, 5> by_kind{};
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    // A null action ends the run here, which is why compact_tetras and insert_layer_points can
    // follow the pointers without a test.
    if (!action) return kFailure;
    ++by_kind[static_cast<int>(action->kind)];
  }
  tfe_mesh_log(mesh, kVerboseStages,
               "  (action)    imprint_edge %d \n  (action)    imprint_quad %d \n  (action)    extrusion_prism %d \n"
               "  (action)    extrusion_hexa %d \n",
               by_kind[3], by_kind[4], by_kind[1], by_kind[2]);

  // Selection comes after all the builders because it walks bl.actions once: an action added later
  // would keep empty slots and never be listed with its extrusions.
  TFE_TRY(tfe_bl_selecter(mesh, bl));
  int selected = 0;
  for (const Owned<tfe_bl_vtopo_t>& vtopo : bl.topology) {
    for (const Owned<tfe_bl_ve_t>& ve : vtopo->ves) selected += ve->is_selected() ? 1 : 0;
  }
  tfe_mesh_log(mesh, kVerboseStages, "  (selecter)  ve_selected %d \n", selected);
  return kOk;
}

// ---- one layer

// Compaction renumbers the tetrahedra: the locations that the prisms carry over follow.
int compact_tetras(tfe_mesh_t& mesh, tfe_bl_t& bl) {
  Compaction compaction;
  TFE_TRY(tfe_mesh_compress_tetra_map(mesh, compaction));
  // With nothing removed the numbers stand, and the map is not consulted.
  if (compaction.removed == 0) return kOk;
  const auto follow = [&](tfe_bl_action_t& prism) {
    // Zero means that the prism carries no location over; it must stay zero and not be looked up
    // in the map.
    if (prism.previous_tet != 0) prism.previous_tet = renumbered(compaction.map, prism.previous_tet);
  };
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (action->kind == ActionKind::Prism) follow(*action);
    // A hexahedral action owns its two prisms, which the outer loop therefore does not meet; their
    // locations have to be followed through sub_actions.
    if (action->kind != ActionKind::Hexa) continue;
    for (const Owned<tfe_bl_action_t>& prism : action->sub_actions) {
      if (prism) follow(*prism);
    }
  }
  return kOk;
}

// Prepares the mesh and the extrusions for one more layer. The order matters: colours, then the
// layer number, then heights for that number, then the reset, and only then the compaction, the
// armor clean-up and the smoothing and repair of the new extrusions.
int start_layer(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work) {
  TFE_TRY(tfe_mesh_poll_interrupt(mesh));
  // Colouring precedes the reset below, which compares each prism's last tetrahedron with the
  // frozen colour to decide whether to keep it.
  tfe_bl_color_tets(mesh, work.free_colour, work.frozen_colour);
  // Raised before anything reads it: the heights are asked for this number, and the complexes
  // extracted later take it as their priority.
  ++bl.layer;
  bl.heights = {};
  TFE_TRY(tfe_bl_heights_new(mesh, bl.heights));
  TFE_TRY(tfe_bl_compute_heights(mesh, bl.heights, bl.layer));
  tfe_mesh_log(mesh, kVerboseStages, "Inserting layer %d \n", bl.layer);
  // Turns the last tops into bottoms and sets top and height of each extrusion to 0, so anything
  // that fills in this layer's heights has to come after it.
  tfe_bl_layer_reset(mesh, bl, work.frozen_colour);

  // Armor points are inserted in the first layer only; the clean-up further down runs in each
  // layer.
  if (bl.layer == 1) {
    const double start = tfe_timer_elapsed_time();
    int armor = 0;
    TFE_TRY(tfe_bl_insert_armor(mesh, bl, work, armor));
    tfe_mesh_log(mesh, kVerboseStages, "armor points inserted %d in %lf seconds \n", armor,
                 tfe_timer_elapsed_time() - start);
  }
  // Placed after the reset, which still looks tetrahedra up by their old numbers. The reset has
  // also emptied the forced tetrahedra of the extrusions, so those lists hold no number to
  // translate.
  TFE_TRY(compact_tetras(mesh, bl));

  ArmorCleanup cleanup;
  TFE_TRY(tfe_bl_optimise_armor(mesh, work, cleanup));
  tfe_mesh_log(mesh, kVerboseStages, "  optimised %d armor %d steiner %d temp\n  optimised %d restar %d collapse \n",
               cleanup.armor, cleanup.steiner, cleanup.temp, cleanup.restar, cleanup.collapse);

  TFE_TRY(tfe_bl_assign_layer_heights(mesh, bl));
  SmoothingCounts smoothing;
  TFE_TRY(tfe_bl_smooth_actions(mesh, bl, smoothing));
  tfe_mesh_log(mesh, kVerboseStages, "  optimised %d/%d action smoothed \n", smoothing.smoothed, smoothing.tried);
  RepairCounts repair;
  TFE_TRY(tfe_bl_repair_actions(mesh, bl, repair));
  tfe_bl_yield_to_triangles_without_width(mesh, bl);
  // The outside and inside figures are split from the examined count: with 120 examined and 5
  // outside, 115 are reported inside.
  if (bl.layer == 1) {
    tfe_mesh_log(mesh, kVerboseStages, "  optimised %d/%d outside (%d inside) %d splitted\n", repair.outside,
                 repair.examined, repair.examined - repair.outside, repair.split);
  }
  tfe_mesh_log(mesh, kVerboseStages, "  optimised %d/%d bad actions\n  optimised %d/%d inverted actions\n", repair.bad,
               repair.examined, repair.inverted, repair.examined);
  return kOk;
}

// Places the tops of the layer in two passes over the actions, the second a retry, then counts the
// outcome. Inserted points and warnings go into the run totals; the other figures are only logged.
int insert_layer_points(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, RunTotals& totals) {
  int live = 0;
  // Live actions are valid ones not yet stopped. A stop is for good, so this number falls or stays
  // level from layer to layer.
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (tfe_bl_action_is_valid(mesh, *action) && !action->has(ActionFlag::Stopped)) ++live;
  }
  tfe_mesh_log(mesh, kVerboseStages, "  inserting %d actions\n", live);
  for (const PointPass pass : {PointPass::First, PointPass::Retry}) {
    TFE_TRY(tfe_mesh_poll_interrupt(mesh));
    TFE_TRY(tfe_bl_insert_points_pass(mesh, bl, work, pass));
  }
  LayerOutcome outcome;
  TFE_TRY(tfe_bl_count_actions(mesh, bl, outcome));
  const ExtrusionCounts& e = outcome.extrusions;
  tfe_mesh_log(mesh, kVerboseStages, "  inserted  %d inserted %d uninserted %d rejected %d unused\n", e.inserted,
               e.uninserted, e.rejected, e.unused);
  tfe_mesh_log(mesh, kVerboseStages, "  inserted  %d warning %d important %d mandatory\n", e.warning, e.important,
               e.mandatory);
  tfe_mesh_log(mesh, kVerboseStages,
               "  inserted  %d imprint_edge %d imprint_quad\n  inserted  %d extrusion_prism %d extrusion_hexa\n"
               "  inserted  %d action inserted\n",
               outcome.imprint_edge, outcome.imprint_quad, outcome.extrusion_prism, outcome.extrusion_hexa,
               outcome.imprint_edge + outcome.imprint_quad + outcome.extrusion_prism + outcome.extrusion_hexa);
  totals.inserted += e.inserted;
  totals.warnings += e.warning;
  return kOk;
}

// The number of actions extracted in this layer.
int extract_layer(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, RunTotals& totals, int& extracted) {
  TFE_TRY(tfe_bl_extract(mesh, bl, work));
  std::array<int, 5> by_kind{};
  std::array<int, 5> protected_by_kind{};
  int stopped = 0;
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    if (!action) return kFailure;
    // Tested before the extracted flag because an action may bear both: one extracted and then
    // withdrawn by a neighbour counts as stopped. An invalid action counts as stopped too.
    if (!tfe_bl_action_is_valid(mesh, *action) || action->has(ActionFlag::Stopped)) {
      ++stopped;
    } else if (action->has(ActionFlag::Extracted)) {
      const int kind = static_cast<int>(action->kind);
      ++by_kind[kind];
      if (action->has(ActionFlag::Protected)) ++protected_by_kind[kind];
    }
  }
  // Imprints count as well as prisms and hexahedra, so a layer that extracts nothing but imprints
  // still leads to another one.
  extracted = by_kind[1] + by_kind[2] + by_kind[3] + by_kind[4];
  const int protect = protected_by_kind[1] + protected_by_kind[2];
  tfe_mesh_log(mesh, kVerboseStages,
               "  extracted %d imprint_edge \n  extracted %d imprint_quad\n  extracted %d extrusion_prism %d "
               "extrusion_hexa\n  protected %d extrusion_prism %d extrusion_hexa\n",
               by_kind[3], by_kind[4], by_kind[1], by_kind[2], protected_by_kind[1], protected_by_kind[2]);
  // The percentage sets protected prisms and hexahedra against all extracted kinds: 30 protected
  // among 40 prisms and 10 imprint edges give 60%. An empty layer prints 0 instead of dividing by
  // zero.
  tfe_mesh_log(mesh, kVerboseStages,
               "  total     %d action stopped\n  total     %d action protected %.2lf%%\n  total     %d action "
               "extracted\n",
               stopped, protect, extracted < 1 ? 0.0 : 100.0 * protect / extracted, extracted);
  totals.extracted += extracted;
  for (const Owned<tfe_bl_action_t>& action : bl.actions) {
    // Counts the layers in which the action kept its element, hence the same pair of flags as
    // above.
    if (action->has(ActionFlag::Extracted) && !action->has(ActionFlag::Stopped)) ++action->layers;
  }
  return kOk;
}

// The points that no element kept go, so that a layer that cannot be built leaves the boundary as it found it.
int recede(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, bool inserted_only) {
  if (!tfe_mesh_has_layer_constraints(mesh)) return kOk;
  RecessionCounts counts;
  TFE_TRY(tfe_bl_recede(mesh, bl, work, inserted_only, counts));
  tfe_mesh_log(mesh, kVerboseStages, "  receded   %d points (%d kept)\n", counts.removed, counts.kept);
  return kOk;
}

int grow_layers(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, RunTotals& totals) {
  // Starting from 1 lets the first round in. The loop has no count of its own and ends after a
  // layer that extracts nothing, which still goes through recession and recovery and is numbered:
  // with 500, 200 and 0 actions extracted, bl.layer ends at 3.
  for (int extracted = 1; extracted > 0;) {
    const double start = tfe_timer_elapsed_time();
    TFE_TRY(start_layer(mesh, bl, work));
    TFE_TRY(insert_layer_points(mesh, bl, work, totals));
    TFE_TRY(extract_layer(mesh, bl, work, totals, extracted));
    // Points that no element kept leave before recovery works on the mesh.
    TFE_TRY(recede(mesh, bl, work, false));
    const double recovery_start = tfe_timer_elapsed_time();
    TFE_TRY(tfe_bl_recover(mesh, bl, work));
    const double now = tfe_timer_elapsed_time();
    const double elapsed = now - start;
    tfe_mesh_log(mesh, kVerboseStages, "Elapsed time %lf seconds (including recovering %lf seconds r=%.2lf)\n", elapsed,
                 now - recovery_start, elapsed > 0 ? (now - recovery_start) / elapsed : 0.0);
  }
  return kOk;
}

// ---- the end

// A vertex left without a tetrahedron goes, unless it is a surface vertex of the input or an extruded point. An
// imprint point whose insertion failed is a surface vertex made by a layer: it goes too, or the output would hold it
// as a free vertex.
void delete_orphan_vertices(tfe_mesh_t& mesh) {
  VertexStore& vertices = mesh.vertices;
  for (int v = vertices.count; v >= 1; --v) {
    if (vertices.is_deleted(v) || vertices.tetra[v] != 0) continue;
    const VertexKind kind = vertices.kind(v);
    const int root = vertices.layer_root[v];
    // A root of 0 or the vertex's own number marks an input vertex, any other root an imprint
    // point: surface vertex 40 with root 12 goes, with root 40 it stays.
    const bool imprint = kind == VertexKind::Surface && root != 0 && root != v;
    if ((kind != VertexKind::Surface && kind != VertexKind::Volume) || imprint) tfe_mesh_delete_vertex(mesh, v);
  }
}

void report_priorities(const tfe_mesh_t& mesh, const tfe_bl_t& bl, const RunTotals& totals) {
  int complexes_in = 0;
  int complexes_out = 0;
  int surfaces_in = 0;
  int surfaces_out = 0;
  for (int p = 1; p <= bl.layer; ++p) {
    int c_in = 0;
    int c_out = 0;
    int s_in = 0;
    int s_out = 0;
    for (int c = 1; c <= tfe_complex_count(mesh); ++c) {
      if (tfe_complex_is_deleted(mesh, c) || mesh.complexes.groups[c].priority != p) continue;
      // The conditional picks the counter to increment: a complex with a first tetrahedron is in,
      // one without is out. Of 50 complexes of priority 2 with 3 empty, 47 are in, and the 3 make
      // that priority's line appear.
      ++(tfe_complex_first_tetra(mesh, c) != 0 ? c_in : c_out);
    }
    for (int s = 1; s <= tfe_surface_complex_count(mesh); ++s) {
      if (tfe_surface_complex_is_deleted(mesh, s) || mesh.surface_complexes.groups[s].priority != p) continue;
      ++(tfe_surface_complex_first_triangle(mesh, s) != 0 ? s_in : s_out);
    }
    if (c_out > 0 || s_out > 0) {
      tfe_mesh_log(mesh, kVerboseStages, "Priority %d : %d complex uninserted %d surface complex uninserted\n", p,
                   c_out, s_out);
    }
    complexes_in += c_in;
    complexes_out += c_out;
    surfaces_in += s_in;
    surfaces_out += s_out;
  }
  tfe_mesh_log(mesh, kVerboseStages,
               "TOTAL     %d warnings\nTOTAL     %d points inserted\nTOTAL     %d complex extracted\n"
               "TOTAL     %d surface complex inserted\nTOTAL     %d surface complex uninserted\n"
               "TOTAL     %d complex inserted\nTOTAL     %d complex uninserted\n",
               totals.warnings, totals.inserted, totals.extracted, surfaces_in, surfaces_out, complexes_in,
               complexes_out);
  tfe_mesh_log(mesh, kVerboseStages, "Elapsed time %lf seconds\n", tfe_timer_elapsed_time() - totals.start);
}

bool any_deleted(const GroupStore& store) {
  return std::ranges::any_of(store.groups, [](const auto& group) { return group.deleted; });
}

// Closes the run. The report, the last recession, the shortfall and the imprint read numbers kept
// in bl or in the groups, so they come before the compactions, which may renumber what those
// numbers point to.
int finish(tfe_mesh_t& mesh, tfe_bl_t& bl, tfe_bl_work_t& work, const RunTotals& totals) {
  delete_orphan_vertices(mesh);
  report_priorities(mesh, bl, totals);
  TFE_TRY(recede(mesh, bl, work, true));
  TFE_TRY(tfe_bl_record_shortfall(mesh, bl));
  if (imprints(mesh)) TFE_TRY(tfe_bl_finalise_imprint(mesh, bl));
  // A deletion in either store compresses both.
  if (any_deleted(mesh.complexes) || any_deleted(mesh.surface_complexes)) {
    tfe_complex_compress_all(mesh);
    tfe_surface_complex_compress(mesh);
  }
  TFE_TRY(tfe_mesh_compress_tetra_all(mesh));
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  return tfe_mesh_compress_vertices_all(mesh);
}

// Kept apart from its caller so that an early return at any step still reaches the release of the
// incidence lists there. The context dies with this call.
int run(tfe_mesh_t& mesh, tfe_bl_work_t& work) {
  TFE_TRY(prepare(mesh));
  Owned<tfe_bl_t> bl = tfe_bl_ctx_new(mesh);
  if (!bl) return kNoMemory;
  RunTotals totals{.start = tfe_timer_elapsed_time()};
  TFE_TRY(analyse_surface(mesh, *bl));
  TFE_TRY(grow_layers(mesh, *bl, work, totals));
  return finish(mesh, *bl, work, totals);
}

}  // namespace

// Returns null if any part cannot be allocated, and the half-built object is freed on the way out.
// The point insertion options are left for the caller to set.
Owned<tfe_bl_work_t> tfe_bl_work_new(const tfe_mesh_t& mesh, int free_colour, int frozen_colour) {
  Owned<tfe_bl_work_t> work = make_owned<tfe_bl_work_t>();
  if (!work) return nullptr;
  work->free_colour = free_colour;
  work->frozen_colour = frozen_colour;
  work->smo = tfe_smo_new();
  work->surface_complexes = tfe_sci_work_new(mesh);
  if (!work->smo || !work->surface_complexes) return nullptr;
  return work;
}

int tfe_bl_insert_layers_with(tfe_mesh_t& mesh, int free_colour, int frozen_colour,
                              const tfe_op_opts_t& point_insertion) {
  Owned<tfe_bl_work_t> work = tfe_bl_work_new(mesh, free_colour, frozen_colour);
  if (!work) return kNoMemory;
  work->point_insertion = point_insertion;
  const int status = run(mesh, *work);
  // Both lists are freed before the status is examined, so failure releases them as success does;
  // the surface connectivity is ensured only after success.
  tfe_mesh_free_vertex_edges(mesh);
  tfe_mesh_free_edge_faces(mesh);
  TFE_TRY(status);
  return tfe_mesh_ensure_surface_connectivity(mesh);
}

int tfe_bl_insert_layers(tfe_mesh_t& mesh, int free_colour, int, int frozen_colour) {
  return tfe_bl_insert_layers_with(mesh, free_colour, frozen_colour, kLayerInsertion);
}

}  // namespace tfe
