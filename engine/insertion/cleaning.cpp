/*
 * Removes interior vertices by collapsing them, in stages that accept ever smaller volumes and try
 * harder. Each stage sweeps over the candidates that are left. A vertex that will not collapse has
 * its surroundings altered, by edge removals, smoothing or a move, and is tried again until it
 * goes, nothing changes or its attempts run out. The ball, shell and list buffers are shared by
 * these steps, so a ball has to be collected again before each operator that uses it.
 */
#include "insertion/cleaning.h"

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/random.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "operators/edge_removal.h"
#include "operators/vertex_collapse.h"
#include "operators/vertex_move.h"
#include "operators/vertex_smoothing.h"

namespace tfe {
namespace {

// The chances that an attempt tries each way of unblocking a collapse.
struct Chances {
  double move;
  double random_move;
  double smoothing;
  double edge_removal;  // also that of each vertex in a sweep of removals
};

// One round of cleaning. A candidate gets at most attempts x sweeps tries at a collapse in it, and
// those that survive go on to the next stage.
struct tfe_clean_stage_t {
  double min_volume;
  double quality_factor;  // of the collapses and the moves
  int edge_removal_sweeps;
  int attempts;  // on one vertex in one sweep
  int sweeps;
  double skip_quality = 0.5;
  Chances chances{.move = 0.2, .random_move = 1.0, .smoothing = 0.1, .edge_removal = 1.0};

  // Smoothing and edge removal use this factor in each stage, whereas collapses and moves take the
  // much lower factor of the stage.
  static constexpr double kImprovement = 1.01;

  tfe_op_opts_t ball_opts(double factor, double skip) const {
    return {
        .flags = TFE_BALL_KEEP_EVERYTHING, .min_volume = min_volume, .quality_factor = factor, .skip_quality = skip};
  }
  tfe_op_opts_t collapse_opts() const { return ball_opts(quality_factor, 1); }
  tfe_op_opts_t move_opts() const { return ball_opts(quality_factor, skip_quality); }
  tfe_op_opts_t smooth_opts() const { return ball_opts(kImprovement, skip_quality); }
  tfe_shell_opts_t shell_opts() const {
    return {.min_volume = min_volume,
            .quality_factor = kImprovement,
            .skip_quality = skip_quality,
            .min_ring = 3,
            .max_ring = 6,
            .flags = SHELL_KEEP_CONSTRAINTS};
  }
};

// With a single attempt, whatever unblocks a vertex in the first sweep is put to use by the
// collapse of the second.
constexpr std::array<tfe_clean_stage_t, 1> tfe_clean_stages_light{{
    {.min_volume = 1e-8,
     .quality_factor = 0,
     .edge_removal_sweeps = 1,
     .attempts = 1,
     .sweeps = 2,
     .skip_quality = 0.3,
     .chances = {.move = 1.0, .random_move = 1.0, .smoothing = 0.0, .edge_removal = 0.5}},
}};

// The volume bound falls from stage to stage, so the easy vertices go while the bound is still
// strict. A stubborn vertex gets up to 10 x 2 + 20 x 4 + 30 x 8 = 340 tries.
constexpr std::array<tfe_clean_stage_t, 3> tfe_clean_stages_standard{{
    {.min_volume = 1e-3, .quality_factor = 1e-3, .edge_removal_sweeps = 11, .attempts = 10, .sweeps = 2},
    {.min_volume = 1e-9, .quality_factor = 0, .edge_removal_sweeps = 21, .attempts = 20, .sweeps = 4},
    {.min_volume = 1e-12, .quality_factor = 0, .edge_removal_sweeps = 31, .attempts = 30, .sweeps = 8},
}};

// Same volume bounds as the standard stages, but up to 20 + 160 + 4600 = 4780 tries on a vertex,
// nearly all of them in the last stage.
constexpr std::array<tfe_clean_stage_t, 3> tfe_clean_stages_strong{{
    {.min_volume = 1e-3, .quality_factor = 1e-3, .edge_removal_sweeps = 11, .attempts = 10, .sweeps = 2},
    {.min_volume = 1e-9, .quality_factor = 0, .edge_removal_sweeps = 21, .attempts = 20, .sweeps = 8},
    {.min_volume = 1e-12, .quality_factor = 0, .edge_removal_sweeps = 41, .attempts = 50, .sweeps = 92},
}};

// Up to 80 + 660 + 45320 = 46060 tries on a vertex.
constexpr std::array<tfe_clean_stage_t, 3> tfe_clean_stages_maximal{{
    {.min_volume = 1e-3, .quality_factor = 1e-3, .edge_removal_sweeps = 11, .attempts = 10, .sweeps = 8},
    {.min_volume = 1e-9, .quality_factor = 0, .edge_removal_sweeps = 21, .attempts = 30, .sweeps = 22},
    {.min_volume = 1e-12, .quality_factor = 0, .edge_removal_sweeps = 71, .attempts = 110, .sweeps = 412},
}};

// Minimal effort gives an empty span, which the caller takes as nothing to do.
std::span<const tfe_clean_stage_t> stages_of(Effort effort) {
  switch (effort) {
    case Effort::Light:
      return tfe_clean_stages_light;
    case Effort::Standard:
      return tfe_clean_stages_standard;
    case Effort::Strong:
      return tfe_clean_stages_strong;
    case Effort::Maximal:
      return tfe_clean_stages_maximal;
    case Effort::Minimal:
      break;
  }
  return {};
}

// Buffers kept across vertices and stages. Two balls are needed because an edge removal collects
// the ball of another vertex while the one to remove is being worked on.
struct tfe_clean_work_t {
  tfe_ball_t ball;           // of the vertex to remove
  tfe_ball_t edge_ball;      // of the vertex at which an edge is being removed
  tfe_intlist_t neighbours;  // the vertices of `ball`, with its centre
  tfe_shell_t shell;
};

struct Cleaning {
  tfe_mesh_t& mesh;
  const tfe_clean_stage_t& stage;
  tfe_clean_work_t& work;

  // Empties the ball first, as the buffer still holds the previous vertex. When `collected` comes
  // back false, the callers leave the vertex as it is.
  int collect(tfe_ball_t& ball, int v, bool& collected) const {
    ball.reset();
    return tfe_mesh_collect_ball_of(mesh, ball, v, collected);
  }
};

// Removes at most one edge at v.
int tfe_clean_remove_vertex_edge(const Cleaning& cleaning, int v, bool& done) {
  constexpr double kMostTetrasVisited = 1e6;
  tfe_mesh_t& mesh = cleaning.mesh;
  tfe_ball_t& ball = cleaning.work.edge_ball;
  tfe_shell_t& shell = cleaning.work.shell;
  bool collected = false;
  TFE_TRY(cleaning.collect(ball, v, collected));
  if (!collected) return kOk;

  const tfe_shell_opts_t opts = cleaning.stage.shell_opts();
  // The stamp lets each vertex around v be examined once, although several tetrahedra of the ball
  // share it.
  const std::uint32_t met = tfe_mesh_next_vertex_stamp(mesh);
  for (const int t : ball.tetras) {
    // Up to a million tetrahedra the ratio is at least 1 and thins nothing out; a ball of four
    // million is sampled at 0.25.
    if (!tfe_rand_accept(mesh, kMostTetrasVisited / ball.tetras.count())) continue;
    for (const int w : Tetra(mesh.tetras.vertices[t])) {
      if (w == v || std::exchange(mesh.vertices.stamp[w], met) == met) continue;
      // An edge of the surface has to survive, so it is passed over before a shell is built around
      // it.
      if (tfe_mesh_find_surface_edge(mesh, {v, w}) != 0) continue;
      bool built = false;
      TFE_TRY(tfe_shell_build(mesh, shell, v, w, t, built));
      if (built) TFE_TRY(tfe_shell_remove_edge(mesh, shell, opts, done));
      // The ball was collected before this removal and no longer matches the mesh, so the loop
      // over its tetrahedra cannot go on.
      if (done) return kOk;
    }
  }
  return kOk;
}

// The list is a copy in its own right: later edge removals take new stamps and replace tetrahedra,
// so neither could tell the vertices of the ball afterwards.
int list_vertices(tfe_mesh_t& mesh, std::span<const int> tetras, tfe_intlist_t& vertices) {
  vertices.clear();
  const std::uint32_t listed = tfe_mesh_next_vertex_stamp(mesh);
  for (const int t : tetras) {
    for (const int v : mesh.tetras.vertices[t]) {
      if (std::exchange(mesh.vertices.stamp[v], listed) != listed) TFE_TRY(vertices.push(v));
    }
  }
  return kOk;
}

// Removes edges around the vertices of the ball that was last collected, for as long as that improves the mesh.
int tfe_clean_sweep_ball_edges(const Cleaning& cleaning, bool& changed) {
  tfe_clean_work_t& work = cleaning.work;
  TFE_TRY(list_vertices(cleaning.mesh, work.ball.tetras, work.neighbours));
  bool again = true;
  // Another sweep is made only if the last one removed an edge, since one removal can make others
  // possible.
  for (int sweep = 0; sweep < cleaning.stage.edge_removal_sweeps && again; ++sweep) {
    again = false;
    for (const int v : work.neighbours) {
      // The same chance has already decided whether to sweep at all, so at 0.5 a vertex is looked
      // at in the first sweep with a chance of 0.25.
      if (!tfe_rand_accept(cleaning.mesh, cleaning.stage.chances.edge_removal)) continue;
      bool done = false;
      TFE_TRY(tfe_clean_remove_vertex_edge(cleaning, v, done));
      if (done) again = changed = true;
    }
  }
  return kOk;
}

int smooth(const Cleaning& cleaning, bool& moved) {
  return tfe_op_smooth_vertex(cleaning.mesh, cleaning.work.ball, cleaning.stage.smooth_opts(), moved);
}

int move_to_neighbour(const Cleaning& cleaning, bool& moved) {
  return tfe_op_move_vertex_to_ball_vertex(cleaning.mesh, cleaning.work.ball, cleaning.stage.move_opts(), moved);
}

int move_at_random(const Cleaning& cleaning, bool& moved) {
  constexpr double kMeanStep = 0.75;
  constexpr double kStepDeviation = 0.25;
  constexpr double kShortestStep = 1e-6;
  constexpr double kLongestStep = 0.999999;
  double step = tfe_rand_gaussian(cleaning.mesh, kMeanStep, kStepDeviation);
  // The upper bound lies one deviation above the mean, so about one draw in six is cut here. The
  // step stays strictly between 0 and 1: a draw of 1.2 becomes 0.999999 and one of -0.1 becomes
  // 1e-6.
  if (step >= 1) step = kLongestStep;
  if (step <= 0) step = kShortestStep;
  return tfe_op_move_vertex_to_random_corner(cleaning.mesh, cleaning.work.ball, kShortestStep, step,
                                             cleaning.stage.move_opts(), moved);
}

// Changes the surroundings of a vertex that would not collapse, in the first way that works.
int unblock(const Cleaning& cleaning, int v, bool& changed) {
  struct Move {
    double chance;
    int (*apply)(const Cleaning&, bool&);
  };
  const Chances& chances = cleaning.stage.chances;
  // Edge removals come first and may change the mesh many times; the three ways below are tried
  // only if they removed nothing.
  if (tfe_rand_accept(cleaning.mesh, chances.edge_removal)) TFE_TRY(tfe_clean_sweep_ball_edges(cleaning, changed));

  for (const Move& move : {Move{chances.smoothing, smooth}, Move{chances.move, move_to_neighbour},
                           Move{chances.random_move, move_at_random}}) {
    if (changed) break;
    if (!tfe_rand_accept(cleaning.mesh, move.chance)) continue;
    bool collected = false;
    // Each operator starts from a fresh ball instead of what the sweep or the previous operator
    // left in the buffer.
    TFE_TRY(cleaning.collect(cleaning.work.ball, v, collected));
    if (collected) TFE_TRY(move.apply(cleaning, changed));
  }
  return kOk;
}

int collapse(const Cleaning& cleaning, int v, bool& removed) {
  bool collected = false;
  TFE_TRY(cleaning.collect(cleaning.work.ball, v, collected));
  if (!collected) return kOk;
  int merged_into = 0;
  TFE_TRY(tfe_op_collapse_vertex(cleaning.mesh, cleaning.work.ball, cleaning.stage.collapse_opts(), merged_into));
  // A vertex number of 0 means that the collapse was refused, as vertices count from 1.
  removed = merged_into != 0;
  return kOk;
}

// Alternates collapsing and unblocking. It gives up as soon as unblocking changes nothing, even
// with attempts left; the next sweep starts over with new random draws.
int tfe_clean_remove_vertex(const Cleaning& cleaning, int v, bool& removed) {
  for (int attempt = 0; attempt < cleaning.stage.attempts; ++attempt) {
    TFE_TRY(collapse(cleaning, v, removed));
    if (removed) break;
    TFE_TRY(tfe_mesh_poll_interrupt(cleaning.mesh));
    bool changed = false;
    TFE_TRY(unblock(cleaning, v, changed));
    if (!changed) break;
  }
  return kOk;
}

int sweep_candidates(const Cleaning& cleaning, tfe_intlist_t& candidates) {
  const int before = candidates.count();
  for (int i = 0; i < candidates.count();) {
    // The number passed falls by one at each step, whether the vertex was removed or kept.
    TFE_TRY(tfe_mesh_poll_interrupt_at(cleaning.mesh, candidates.count() - i));
    bool removed = false;
    TFE_TRY(tfe_clean_remove_vertex(cleaning, candidates[i], removed));
    if (removed) {
      // Another candidate takes the place of the removed one, so `i` must not advance or that
      // candidate would be skipped in this sweep.
      candidates.swap_remove(i);
    } else {
      ++i;
    }
  }
  tfe_mesh_log(cleaning.mesh, kVerboseDetails, "    %d vertices removed\n", before - candidates.count());
  // Candidates are vertex numbers and balls are collected anew, so no tetrahedron number is held
  // across the compaction.
  return tfe_mesh_compress_tetra_auto(cleaning.mesh);
}

// Vertices without a tetrahedron are not in the mesh and are left out of both counts. Those passed
// over for their excluded tetrahedron still count as present.
int list_candidates(const tfe_mesh_t& mesh, tfe_intlist_t& candidates) {
  const VertexStore& vertices = mesh.vertices;
  int present = 0;
  for (int v = 1; v <= vertices.count; ++v) {
    if (vertices.tetra[v] == 0) continue;
    ++present;
    if (mesh.params.insert_surface && mesh.tetras.is_excluded(vertices.tetra[v])) continue;
    const VertexKind kind = vertices.kind(v);
    // Relies on the order of the enumeration: the kinds after Surface are the interior ones to
    // remove.
    if (kind == VertexKind::InnerArmor || kind > VertexKind::Surface) TFE_TRY(candidates.push(v));
  }
  tfe_mesh_log(mesh, kVerboseIterations, "  Volume Cleaning : %d / %d vertices to remove\n", candidates.count(),
               present);
  return kOk;
}

}  // namespace

int tfe_clean_volume_vertices(tfe_mesh_t& mesh) {
  const std::span<const tfe_clean_stage_t> stages = stages_of(mesh.params.internal_points_removal_effort);
  if (stages.empty()) return kOk;
  // Has to come before the listing, which reads the tetrahedron of each vertex.
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));

  tfe_intlist_t candidates;
  TFE_TRY(list_candidates(mesh, candidates));

  tfe_clean_work_t work;
  for (const tfe_clean_stage_t& stage : stages) {
    // Once no candidate is left, the remaining stages are skipped.
    if (candidates.empty()) break;
    for (int sweep = 0; sweep < stage.sweeps && !candidates.empty(); ++sweep) {
      TFE_TRY(sweep_candidates({mesh, stage, work}, candidates));
    }
    tfe_mesh_log(mesh, kVerboseDetails, "    %d vertices remain\n", candidates.count());
  }
  return kOk;
}

}  // namespace tfe
