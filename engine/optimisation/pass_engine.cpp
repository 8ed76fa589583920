#include "optimisation/pass_engine.h"

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/stamps.h"
#include "operators/edge_removal.h"
#include "operators/element_quality.h"
#include "operators/face_flip.h"
#include "operators/missing_entities.h"
#include "operators/vertex_insertion.h"
#include "operators/vertex_smoothing.h"
#include "optimisation/quality_report.h"

namespace tfe {
namespace {

struct Pass {
  RegionEditor& editor;
  tfe_mesh_t& mesh;
  const tfe_opt_schedule_t& schedule;
  tfe_pairset_t tried_edges;
  tfe_intset_t tried_vertices;
  Outcomes restars;
  Outcomes swaps;
  Outcomes moves;
  Outcomes collapses;
  Outcomes insertions;

  bool changed_something() const {
    return restars.done + swaps.done + moves.done + collapses.done + insertions.done > 0;
  }
};

bool is_live(const tfe_mesh_t& mesh, int t) { return t <= mesh.tetras.count && !mesh.tetras.is_deleted(t); }

int restar_corners(Pass& pass, int t) {
  for (int corner = 0; corner < 4 && is_live(pass.mesh, t); ++corner) {
    tfe_insert_ws_t& ws = pass.editor.insertion_of(pass.mesh.tetras.vertices[t][corner]);
    bool done = false;
    TFE_TRY(tfe_insert_point_commit(pass.mesh, ws, pass.schedule.restar_opts, done));
    pass.restars.add(done);
  }
  return kOk;
}

int remove_an_edge(Pass& pass, int t) {
  tfe_mesh_t& mesh = pass.mesh;
  bool removed = false;
  for (int i = 0; i < 6 && !removed; ++i) {
    const Edge edge = tetra_edge(mesh.tetras.vertices[t], i);
    const bool on_surface = mesh.vertices.is_surface(edge[0]) && mesh.vertices.is_surface(edge[1]);
    if (!(on_surface || pass.schedule.has(TFE_OPT_SWAP)) || pass.tried_edges.contains(edge)) continue;
    TFE_TRY(pass.tried_edges.append(edge));
    bool built = false;
    TFE_TRY(pass.editor.build_shell(edge, t, built));
    if (!built) continue;
    TFE_TRY(tfe_shell_remove_edge(mesh, pass.editor.shell, pass.schedule.swap_opts, removed));
    pass.swaps.add(removed);
  }
  return kOk;
}

int flip_a_face(Pass& pass, int t) {
  const RegionEditor& editor = pass.editor;
  bool flipped = false;
  for (int face = 0; face < 4 && !flipped; ++face) {
    if (pass.mesh.tetras.neighbours[t][face] == 0) continue;
    TFE_TRY(
        tfe_tet_flip23_tagged(pass.mesh, t, face, editor.region, editor.new_mark, pass.schedule.swap_opts, flipped));
    pass.swaps.add(flipped);
  }
  return kOk;
}

int swap_around(Pass& pass, int t) {
  if (pass.schedule.has(TFE_OPT_SWAP | TFE_OPT_SWAP_SURFACE)) TFE_TRY(remove_an_edge(pass, t));
  return pass.schedule.has(TFE_OPT_FLIP) && is_live(pass.mesh, t) ? flip_a_face(pass, t) : kOk;
}

int move_and_collapse_corners(Pass& pass, int t) {
  tfe_mesh_t& mesh = pass.mesh;
  tfe_ball_t& ball = pass.editor.ball;
  for (const int v : Tetra(mesh.tetras.vertices[t])) {
    if (!is_free_vertex(mesh, v) || pass.tried_vertices.contains(v)) continue;
    TFE_TRY(pass.tried_vertices.append(v));
    bool collected = false;
    bool done = false;
    TFE_TRY(pass.editor.collect(ball, v, Balls::Closed, collected));
    if (collected && pass.schedule.has(TFE_OPT_MOVE)) {
      TFE_TRY(tfe_op_smooth_vertex(mesh, ball, move_options_for(mesh, v, pass.schedule), done));
      pass.moves.add(done);
    }
    if (collected && pass.schedule.has(TFE_OPT_COLLAPSE)) {
      TFE_TRY(pass.editor.collapse(ball, pass.schedule.collapse_opts, done));
      pass.collapses.add(done);
    }
  }
  return kOk;
}

int insert_at_centroid(Pass& pass, int t) {
  if (pass.editor.mark_of(t) == pass.editor.new_mark) return kOk;  // it is this pass's own work
  bool inserted = false;
  const Vec3 point = centroid_of(pass.mesh, pass.mesh.tetras.vertices[t]);
  TFE_TRY(pass.editor.insert_vertex(t, point, pass.schedule.insert_opts, inserted));
  pass.insertions.add(inserted);
  return kOk;
}

enum class Hybrids { Skipped, Included };

int sweep(Pass& pass, std::uint32_t operations, double up_to, Hybrids hybrids, int (*treat)(Pass&, int)) {
  if (!pass.schedule.has(operations)) return kOk;
  tfe_mesh_t& mesh = pass.mesh;
  RegionEditor& editor = pass.editor;
  const double threshold = up_to > 0 ? relaxed_for_gradation(mesh, up_to) : 1.0;
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    if (editor.mark_of(t) < editor.min_mark || mesh.tetras.is_deleted(t)) continue;
    if (hybrids == Hybrids::Skipped && tfe_complex_of_tetra(mesh, t) != 0) continue;
    if (!(tfe_op_element_quality(mesh, t) <= threshold)) continue;
    TFE_TRY(editor.tick());
    TFE_TRY(treat(pass, t));
  }
  return kOk;
}

int run_pass(Pass& pass, int number) {
  constexpr std::uint32_t kSwaps = TFE_OPT_SWAP | TFE_OPT_SWAP_SURFACE | TFE_OPT_FLIP;
  constexpr std::uint32_t kVertexOperations = TFE_OPT_MOVE | TFE_OPT_COLLAPSE;
  const tfe_opt_schedule_t& schedule = pass.schedule;
  TFE_TRY(sweep(pass, TFE_OPT_RESTAR, schedule.restar_opts.skip_quality, Hybrids::Skipped, restar_corners));
  TFE_TRY(sweep(pass, kSwaps, schedule.swap_opts.skip_quality, Hybrids::Skipped, swap_around));
  TFE_TRY(
      sweep(pass, kVertexOperations, schedule.move_opts.skip_quality, Hybrids::Included, move_and_collapse_corners));
  TFE_TRY(sweep(pass, TFE_OPT_INSERT, schedule.insert_opts.skip_quality, Hybrids::Skipped, insert_at_centroid));
  tfe_mesh_log(pass.mesh, kVerboseDetails,
               "pass %i : restar %i - %i  | swap %i - %i | move %i - %i | collapse %i - %i | insert %i - %i\n", number,
               pass.restars.done, pass.restars.failed, pass.swaps.done, pass.swaps.failed, pass.moves.done,
               pass.moves.failed, pass.collapses.done, pass.collapses.failed, pass.insertions.done,
               pass.insertions.failed);
  tfe_optim_quality_report(pass.mesh, pass.editor.region);
  return kOk;
}

int compact(tfe_mesh_t& mesh, const tfe_opt_schedule_t& schedule, Compact when) {
  if (schedule.has(TFE_OPT_NO_COMPACTION)) return kOk;
  TFE_TRY(tfe_mesh_compress_vertices(mesh, when));
  return tfe_mesh_compress_tetra(mesh, when);
}

// Each pass has a second mark of its own, and gives the next one to what it changes.
int mark_first_generation(const RegionEditor& editor, int max_passes) {
  TetraStore& tetras = editor.mesh.tetras;
  const std::uint8_t generation = tfe_mesh_reserve_marks(tetras.mark2, max_passes + 1);
  for (int t = 1; t <= tetras.count; ++t) {
    const bool is_eligible = !tetras.has(t, TetraFlag::Input) && has_colour(editor.mesh, t, editor.region);
    tetras.mark2[t] = is_eligible ? generation : 0;
  }
  return generation;
}

int run_passes(RegionEditor& editor, const tfe_opt_schedule_t& schedule, int max_passes) {
  tfe_mesh_t& mesh = editor.mesh;
  TFE_TRY(compact(mesh, schedule, Compact::WhenWorthwhile));
  TFE_TRY(editor.prepare());
  tfe_optim_quality_report(mesh, editor.region);

  const int first_generation = mark_first_generation(editor, max_passes);
  for (int number = 1; number <= max_passes; ++number) {
    TFE_TRY(compact(mesh, schedule, Compact::WhenWorthwhile));
    editor.min_mark = first_generation + number - 1;
    editor.new_mark = editor.min_mark + 1;
    Pass pass{editor, mesh, schedule};
    TFE_TRY(run_pass(pass, number));
    if (!pass.changed_something()) break;
  }
  return compact(mesh, schedule, Compact::Now);
}

}  // namespace

int tfe_opt_run_passes(RegionEditor& editor, const tfe_opt_schedule_t& schedule, int max_passes) {
  const int status = run_passes(editor, schedule, max_passes);
  editor.min_mark = editor.new_mark = 0;
  tfe_recover_debug_report_missing(editor.mesh);
  return status;
}

}  // namespace tfe
