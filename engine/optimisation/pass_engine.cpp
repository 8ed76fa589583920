// The second mark of a tetrahedron is its generation. A pass starts from those of the current one and gives the next
// to all that it changes, so later passes shrink to the area that still moves.

#include "optimisation/pass_engine.h"

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/optional_arrays.h"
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

struct PassOutcomes {
  Outcomes restars;
  Outcomes swaps;  // with the flips
  Outcomes moves;
  Outcomes collapses;
  Outcomes insertions;

  // Refusals do not count: a pass that met nothing else leaves no changed tetrahedra for a next
  // one to start from.
  bool any_done() const { return restars.done + swaps.done + moves.done + collapses.done + insertions.done > 0; }
};

struct Pass {
  RegionEditor& editor;
  tfe_mesh_t& mesh;
  const tfe_opt_schedule_t& schedule;

  PassOutcomes outcomes{};
  // Poor tetrahedra share edges and vertices, so this list and the next remember what the pass has
  // already tried.
  tfe_pairset_t tried_edges{};
  List<bool> tried_vertices{};  // by id
};

enum class Elements { Tetrahedra, HybridsToo };

// Treats each element of the current or the next generation whose quality is at most the threshold, also those that
// the sweep itself appends.
template <typename Treat>
int sweep(Pass& pass, double skip_quality, Elements elements, Treat treat) {
  tfe_mesh_t& mesh = pass.mesh;
  // A skip quality of 0 or less gives a threshold of 1. With 0.4 and a gradation of 3 the
  // threshold is 0.4 / (3 - 1) = 0.2.
  const double threshold = skip_quality > 0 ? relaxed_for_gradation(mesh, skip_quality) : 1.0;
  for (int t = 1; t <= mesh.tetras.count; ++t) {
    if (pass.editor.mark_of(t) < pass.editor.min_mark || mesh.tetras.is_deleted(t)) continue;
    if (elements == Elements::Tetrahedra && tfe_complex_of_tetra(mesh, t) != 0) continue;
    // The negated comparison also skips a quality that is not a number.
    if (!(tfe_op_element_quality(mesh, t) <= threshold)) continue;
    TFE_TRY(pass.editor.tick());
    TFE_TRY(treat(pass, t));
  }
  return kOk;
}

// After a success, it goes on with the corners of whatever has taken the place of t.
int restar_corners(Pass& pass, int t) {
  for (int corner = 0; corner < 4; ++corner) {
    tfe_insert_ws_t& insertion = pass.editor.insertion_of(pass.mesh.tetras.vertices[t][corner], t);
    bool done = false;
    TFE_TRY(tfe_insert_point_commit(pass.mesh, insertion, pass.schedule.restar_opts, done));
    pass.outcomes.restars.add(done);
  }
  return kOk;
}

// Removes at most one edge of t, since the corners read at the start no longer describe t
// afterwards. Without TFE_OPT_SWAP only edges between two surface vertices qualify.
int remove_an_edge(Pass& pass, int t) {
  const VertexStore& vertices = pass.mesh.vertices;
  const Tetra corners = pass.mesh.tetras.vertices[t];
  bool removed = false;
  for (int k = 0; k < 6 && !removed; ++k) {
    const Edge edge = tetra_edge(corners, k);
    const bool wanted =
        pass.schedule.has(TFE_OPT_SWAP) || (vertices.is_surface(edge[0]) && vertices.is_surface(edge[1]));
    if (!wanted || pass.tried_edges.contains(edge)) continue;
    // Noted before the shell is built, so an edge without a usable shell is not looked at again
    // from its other tetrahedra in this sweep. Such an edge counts as neither done nor failed.
    TFE_TRY(pass.tried_edges.append(edge));

    bool built = false;
    TFE_TRY(pass.editor.build_shell(edge, t, built));
    if (!built) continue;
    TFE_TRY(tfe_shell_remove_edge(pass.mesh, pass.editor.shell, pass.schedule.swap_opts, removed));
    pass.outcomes.swaps.add(removed);
  }
  return kOk;
}

// Stops at the first flip, which replaces t and with it the faces that the loop runs over. A face
// with no neighbour has no second tetrahedron to flip with.
int flip_a_face(Pass& pass, int t) {
  bool flipped = false;
  for (int face = 0; face < 4 && !flipped; ++face) {
    if (pass.mesh.tetras.neighbours[t][face] == 0) continue;
    TFE_TRY(tfe_tet_flip23_tagged(pass.mesh, t, face, pass.editor.region, pass.editor.new_mark, pass.schedule.swap_opts,
                                  flipped));
    pass.outcomes.swaps.add(flipped);
  }
  return kOk;
}

// A removal reuses the id of t, so the flips then start from one of its new tetrahedra.
int swap_edges_and_faces(Pass& pass, int t) {
  if (pass.schedule.has(TFE_OPT_SWAP | TFE_OPT_SWAP_SURFACE)) TFE_TRY(remove_an_edge(pass, t));
  return pass.schedule.has(TFE_OPT_FLIP) ? flip_a_face(pass, t) : kOk;
}

int move_and_collapse_corners(Pass& pass, int t) {
  RegionEditor& editor = pass.editor;
  // Walks a copy of the corners, because a collapse can rewrite or delete t while the loop is
  // running.
  for (const int v : Tetra(pass.mesh.tetras.vertices[t])) {
    if (std::exchange(pass.tried_vertices[v], true) || !is_free_vertex(pass.mesh, v)) continue;
    bool collected = false;
    TFE_TRY(editor.collect(editor.ball, v, Balls::Closed, collected));
    if (!collected) continue;

    bool done = false;
    if (pass.schedule.has(TFE_OPT_MOVE)) {
      TFE_TRY(tfe_op_smooth_vertex(pass.mesh, editor.ball, move_options_for(pass.mesh, v, pass.schedule), done));
      pass.outcomes.moves.add(done);
    }
    // The collapse is tried on the same ball even after a successful move, and sets `done` afresh.
    if (pass.schedule.has(TFE_OPT_COLLAPSE)) {
      TFE_TRY(editor.collapse(editor.ball, pass.schedule.collapse_opts, done));
      pass.outcomes.collapses.add(done);
    }
  }
  return kOk;
}

// What this pass has changed is left for the next.
int insert_centroid(Pass& pass, int t) {
  // The sweep also admits the next generation, so without this test it would go on splitting the
  // tetrahedra that its own insertions append.
  if (pass.editor.mark_of(t) != pass.editor.min_mark) return kOk;
  bool inserted = false;
  TFE_TRY(pass.editor.insert_centroid(t, pass.schedule.insert_opts, inserted));
  pass.outcomes.insertions.add(inserted);
  return kOk;
}

// Runs the families in a fixed order, each on the mesh as the one before left it. The outcomes
// start from zero in each pass, because any_done decides whether another follows.
int run_sweeps(Pass& pass) {
  const tfe_opt_schedule_t& schedule = pass.schedule;
  pass.outcomes = {};
  if (schedule.has(TFE_OPT_RESTAR)) {
    TFE_TRY(sweep(pass, schedule.restar_opts.skip_quality, Elements::Tetrahedra, restar_corners));
  }
  if (schedule.has(TFE_OPT_SWAP | TFE_OPT_SWAP_SURFACE | TFE_OPT_FLIP)) {
    pass.tried_edges.clear();
    TFE_TRY(sweep(pass, schedule.swap_opts.skip_quality, Elements::Tetrahedra, swap_edges_and_faces));
  }
  if (schedule.has(TFE_OPT_MOVE | TFE_OPT_COLLAPSE)) {
    // Rebuilt for each pass, as the compaction between passes may renumber the vertices. Ids start
    // at 1, hence the extra entry.
    TFE_TRY(pass.tried_vertices.assign(pass.mesh.vertices.count + 1, false));
    TFE_TRY(sweep(pass, schedule.move_opts.skip_quality, Elements::HybridsToo, move_and_collapse_corners));
  }
  if (schedule.has(TFE_OPT_INSERT)) {
    TFE_TRY(sweep(pass, schedule.insert_opts.skip_quality, Elements::Tetrahedra, insert_centroid));
  }
  return kOk;
}

void report(const Pass& pass, int number) {
  const auto& [restars, swaps, moves, collapses, insertions] = pass.outcomes;
  tfe_mesh_log(pass.mesh, kVerboseDetails,
               "pass %i : restar %i - %i  | swap %i - %i | move %i - %i | collapse %i - %i | insert %i - %i\n", number,
               restars.done, restars.failed, swaps.done, swaps.failed, moves.done, moves.failed, collapses.done,
               collapses.failed, insertions.done, insertions.failed);
  tfe_optim_quality_report(pass.mesh, pass.editor.region);
}

int compact(tfe_mesh_t& mesh, const tfe_opt_schedule_t& schedule, Compact when) {
  if (schedule.has(TFE_OPT_NO_COMPACTION)) return kOk;
  TFE_TRY(tfe_mesh_compress_vertices(mesh, when));
  return tfe_mesh_compress_tetra(mesh, when);
}

// Reserves a generation for each pass and one for what the last changes, and returns the first.
int mark_first_generation(tfe_mesh_t& mesh, int region, int passes) {
  TetraStore& tetras = mesh.tetras;
  // Three passes that start from mark 5 use 5, 6 and 7, and what the third changes gets 8.
  const std::uint8_t first = tfe_mesh_reserve_marks(tetras.mark2, passes + 1);
  for (int t = 1; t <= tetras.count; ++t) {
    tetras.mark2[t] = !tetras.has(t, TetraFlag::Input) && has_colour(mesh, t, region) ? first : 0;
  }
  return first;
}

int run_generations(RegionEditor& editor, const tfe_opt_schedule_t& schedule, int passes) {
  tfe_mesh_t& mesh = editor.mesh;
  TFE_TRY(editor.prepare());
  TFE_TRY(tfe_mesh_alloc_tetra_mark2(mesh));
  tfe_optim_quality_report(mesh, editor.region);

  Pass pass{.editor = editor, .mesh = mesh, .schedule = schedule};
  const int first_generation = mark_first_generation(mesh, editor.region, passes);
  for (int i = 0; i < passes; ++i) {
    TFE_TRY(compact(mesh, schedule, Compact::WhenWorthwhile));
    // A tetrahedron that the previous pass left alone keeps its lower mark and now falls below the
    // minimum.
    editor.min_mark = first_generation + i;
    editor.new_mark = editor.min_mark + 1;
    TFE_TRY(run_sweeps(pass));
    report(pass, i + 1);
    if (!pass.outcomes.any_done()) break;
  }
  return kOk;
}

}  // namespace

int tfe_opt_run_passes(RegionEditor& editor, const tfe_opt_schedule_t& schedule, int max_passes) {
  // At least one pass runs, even for a limit of 0. The upper bound leaves room for the extra mark,
  // as passes + 1 then comes to at most kHighestMark.
  const int status = run_generations(editor, schedule, std::clamp(max_passes, 1, kHighestMark - 1));
  // Reset after a failure too, since the editor serves other stages: a minimum left here would
  // make selects() pass over tetrahedra there.
  editor.min_mark = editor.new_mark = 0;
  if (status == kInterrupted) return status;

  const int compaction = compact(editor.mesh, schedule, Compact::Now);
  tfe_recover_debug_report_missing(editor.mesh);
  // An interrupt has returned by now without compacting. After other failures the compaction is
  // still attempted, and the earlier error is the one returned.
  return status != kOk ? status : compaction;
}

}  // namespace tfe
