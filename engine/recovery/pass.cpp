/*
 * Runs one recovery pass as a state machine: tfe_recover_run_pass configures a Pass, run_steps
 * turns over its steps, and tidy_up ends it. Each turn refreshes the lists of missing entities,
 * checks whether to go on, then lets run_step do one step and name its successor. When a round of
 * operators ends without naming one, next_extra_step picks the step that comes before the next
 * round. Mesh and recovery state are shared by reference and outlive the pass, while strategy,
 * counters and turn live in the Pass and end with it.
 */
#include "recovery/pass.h"

#include "kernel/mesh/compaction.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/mesh/messages.h"
#include "kernel/quality/coherency.h"
#include "operators/missing_entities.h"
#include "recovery/bookkeeping.h"
#include "recovery/edge_chain.h"
#include "recovery/edge_steiner.h"
#include "recovery/edge_swap.h"
#include "recovery/entity_step.h"
#include "recovery/face_insertion.h"
#include "recovery/face_swap.h"
#include "recovery/intersections.h"
#include "recovery/perturbation.h"
#include "recovery/shake.h"
#include "recovery/steiner_points.h"
#include "recovery/strategy.h"
#include "recovery/triangle_insertion.h"

namespace tfe {
namespace {

constexpr int kVerboseAreas = 6;
constexpr int kVerboseRatios = 9;
constexpr int kVerboseCoherency = 12;

// A round runs from EdgeSwaps to GeneralisedInsertion, and the steps after those take turns between rounds. The numbers
// appear in messages.
enum class Step {
  Undecided = 0,
  Idle = 2,
  EdgeSwaps,
  FaceSwaps,
  EdgeSteiner,
  FaceInsertion,
  NonCompatibility,
  GeneralisedInsertion,
  // run_steps compares with this value: it and those after it are recorded in last_extra, so a new
  // operator of the round has to be placed before it.
  FaceSteiner,
  Relocation,
  SteinerRemoval,
  Shake,
  NewIteration,
  Stop,
};

// Limits on the iterations for one effort. The first three are compared with the iteration number
// less one and the last with the number itself, so 11 lets twelve iterations run in the former
// case and eleven in the latter.
struct IterationLimits {
  int surface_intact;
  int splitting;
  int splitting_at_resolution;
  int once_intersecting;
};

// Maximal leaves the switch, so the return at the end serves it and also a value outside the
// enumeration.
IterationLimits limits_for(Effort effort) {
  switch (effort) {
    case Effort::Minimal:
      return {.surface_intact = 11, .splitting = 3, .splitting_at_resolution = 3, .once_intersecting = 11};
    case Effort::Light:
      return {.surface_intact = 111, .splitting = 3, .splitting_at_resolution = 3, .once_intersecting = 11};
    case Effort::Standard:
      return {.surface_intact = 1111, .splitting = 7, .splitting_at_resolution = 21, .once_intersecting = 21};
    case Effort::Strong:
      return {.surface_intact = 2111, .splitting = 21, .splitting_at_resolution = 101, .once_intersecting = 21};
    case Effort::Maximal:
      break;
  }
  return {.surface_intact = 3111, .splitting = 1111, .splitting_at_resolution = 11111, .once_intersecting = 21};
}

struct Pass {
  tfe_mesh_t& mesh;
  tfe_recovery_t& state;
  RecoveryStrategy strategy;
  // Counts the NewIteration steps, the one that stops the pass included, and is 0 until the first
  // has run.
  int iteration = 0;
  // Numbers the turns of run_steps for the messages; no decision depends on it.
  int steps_run = 0;
  // Starting here lets the strategy set its parameters before any operator runs.
  Step step = Step::NewIteration;
  // The last step run from FaceSteiner on, NewIteration included. next_extra_step derives the next
  // turn from it.
  Step last_extra = Step::Undecided;
  // Whether the run is refused once this pass has counted an intersection: no pass follows that would count them anew,
  // and they are not to be recovered.
  bool refuses_intersections = false;
  bool refused = false;
};

// Marks and counters are reset together, so the numbers reported later belong to this pass alone.
void forget_intersections(tfe_mesh_t& mesh) {
  for (int f = 1; f <= mesh.triangles.count; ++f) mesh.triangles.clear(f, TriangleFlag::Intersecting);
  for (int e = 1; e <= mesh.edges.count; ++e) mesh.edges.clear(e, EdgeFlag::Intersecting);
  mesh.intersecting_edges = mesh.intersecting_triangles = 0;
}

// Expects the iteration number to have gone up already. With Standard effort and no intersection
// counted, the limit of 1111 stops the pass at iteration 1113; in the intersection phase, 7 stops
// it at 9, and 21 at numerical resolution stops it at 23. A known intersection stops it at 22 at
// the latest.
bool is_effort_spent(const Pass& pass) {
  const MeshParameters& run = pass.mesh.params;
  const IterationLimits limits = limits_for(run.surface_insertion_effort);
  const int splitting = run.enforce_numerical_resolution ? limits.splitting_at_resolution : limits.splitting;
  const int limit = pass.strategy.params.intersection_phase ? splitting : limits.surface_intact;
  return pass.iteration - 1 > limit || (tfe_isect_any(pass.mesh) && pass.iteration > limits.once_intersecting);
}

// The template argument selects whether missing edges or missing triangles are worked on. The
// success ratio is handed back even when nothing was recovered, because the face swaps base their
// successor on it.
template <typename Entity>
int run_operator(Pass& pass, const EntityStep<Entity>& step, double* success_ratio = nullptr) {
  StepTally tally;
  TFE_TRY(tfe_recover_run_entity_step(pass.mesh, pass.strategy, step, pass.state, tally));
  if (tally.recovered > 0) {
    tfe_mesh_log(pass.mesh, kVerboseRatios,
                 "  Surface recovery (iteration %d, %d, %d) : %d entities recovered with a recovery ratio of %e (%d)\n",
                 pass.steps_run, static_cast<int>(pass.step), pass.iteration, tally.recovered, tally.success_ratio(),
                 tally.tried);
  }
  if (success_ratio != nullptr) *success_ratio = tally.success_ratio();
  return kOk;
}

// Does one operator step of the round. For the last one, `next` is left as it came in, which is
// how run_steps learns that the round is over.
int run_round_step(Pass& pass, Step& next) {
  constexpr int kTriesPerChainCompaction = 111;
  constexpr int kTriesPerPatchCompaction = 3;

  const StepFractions& fractions = pass.strategy.params.fractions;
  const bool at_resolution = pass.mesh.params.enforce_numerical_resolution;
  switch (pass.step) {
    case Step::EdgeSwaps:
      next = Step::FaceSwaps;
      return run_operator<Edge>(pass, {.recover = tfe_recover_edge_swap});
    case Step::FaceSwaps: {
      double ratio = 0;
      TFE_TRY(run_operator<Triangle>(pass, {.recover = tfe_recover_face_swap}, &ratio));
      // Swaps are repeated for as long as they pay: against a threshold of 0.1, a ratio of 0.12
      // goes back to the edge swaps and 0.05 goes on to the costlier steps. Only the face swaps
      // count here, not the edge swaps before them.
      next = ratio >= pass.strategy.rule.min_success_ratio ? Step::EdgeSwaps : Step::EdgeSteiner;
      return kOk;
    }
    case Step::EdgeSteiner:
      next = Step::FaceInsertion;
      return run_operator<Edge>(pass, {.recover = tfe_recover_edge_steiner, .fraction = fractions.edge_steiner});
    case Step::FaceInsertion:
      next = Step::NonCompatibility;
      return run_operator<Triangle>(pass, {.recover = tfe_recover_face_insert, .fraction = fractions.face_insertion});
    case Step::NonCompatibility:
      next = Step::GeneralisedInsertion;
      return run_operator<Edge>(
          pass, {.recover = at_resolution ? tfe_recover_edge_noncompat_numres : tfe_recover_edge_noncompat,
                 .fraction = fractions.non_compatibility,
                 .tries_per_compaction = kTriesPerChainCompaction,
                 .changes_both_kinds = true});
    // Only GeneralisedInsertion gets here, since run_step deals with the steps outside the round
    // itself and Stop ends the loop.
    default:
      return run_operator<Triangle>(pass, {.recover = at_resolution ? tfe_triins_insert_numres : tfe_triins_insert,
                                           .fraction = fractions.generalised_insertion,
                                           .tries_per_compaction = kTriesPerPatchCompaction,
                                           .changes_both_kinds = true});
  }
}

int add_face_steiner_points(Pass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  const tfe_recover_params_t& params = pass.strategy.params;
  tfe_missing_iter_t cursor(pass.state.missing.triangles);
  int visited = 0;
  // Counts only the triangles that received a point, and so paces the compaction; the interrupt
  // poll goes by all the visits.
  int served = 0;
  for (int sweep = 0; sweep < sweeps_for(params.face_steiner_probability); ++sweep) {
    while (const int f = cursor.next_in_order()) {
      TFE_TRY(tfe_mesh_poll_interrupt_at(mesh, ++visited));
      if (mesh.triangles.has(f, TriangleFlag::Intersecting)) continue;
      if (!tfe_rand_accept(mesh, params.face_steiner_probability)) continue;
      int inserted = 0;
      TFE_TRY(tfe_recover_face_steiner(mesh, mesh.triangles.vertices[f], params, pass.state, inserted));
      if (inserted > 0) TFE_TRY(tfe_recover_compact_periodically(mesh, pass.state, ++served, kTriesPerCompaction));
    }
  }
  return kOk;
}

// `next` stays undecided when the turn goes to one of the steps between rounds.
int run_step(Pass& pass, Step& next) {
  const tfe_recover_params_t& params = pass.strategy.params;
  switch (pass.step) {
    case Step::Idle:
      next = Step::EdgeSwaps;
      return kOk;
    case Step::FaceSteiner:
      next = Step::EdgeSwaps;
      return add_face_steiner_points(pass);
    case Step::Relocation:
      next = Step::EdgeSwaps;
      return tfe_recover_relocate_steiner(pass.mesh, params, pass.state);
    case Step::SteinerRemoval:
      next = Step::EdgeSwaps;
      return tfe_recover_steiner_move(pass.mesh, params, pass.state);
    case Step::Shake: {
      bool changed = false;
      TFE_TRY(tfe_recover_shake_missing(pass.mesh, params, pass.state, changed));
      // A new round follows only if the shake changed something. Otherwise `next` stays undecided
      // and next_extra_step chooses.
      if (changed) next = Step::EdgeSwaps;
      return kOk;
    }
    case Step::NewIteration:
      // Raised before the check, so the limits and the strategy both see the number of the
      // iteration about to start. When the pass stops, the strategy is left as it was.
      ++pass.iteration;
      next = is_effort_spent(pass) ? Step::Stop : Step::Idle;
      if (next == Step::Idle) tfe_recover_change_strategy(pass.mesh, pass.state.missing, pass.iteration, pass.strategy);
      return kOk;
    default:
      return run_round_step(pass, next);
  }
}

// The full cycle goes from NewIteration through Shake, FaceSteiner, Relocation and SteinerRemoval
// back to NewIteration. With 150000 entities missing throughout iteration 3, the short cycle
// applies and SteinerRemoval is the only step between two iterations.
Step next_extra_step(const Pass& pass) {
  // While very much is missing, early on, the steps that visit every missing entity cost more than they bring.
  constexpr int kVeryManyMissing = 100000;
  constexpr int kEarlyIterations = 10;
  if (pass.state.missing.live_count() > kVeryManyMissing && pass.iteration <= kEarlyIterations) {
    return pass.last_extra == Step::SteinerRemoval ? Step::NewIteration : Step::SteinerRemoval;
  }
  switch (pass.last_extra) {
    case Step::Shake:
      return Step::FaceSteiner;
    case Step::FaceSteiner:
      return Step::Relocation;
    case Step::Relocation:
      return Step::SteinerRemoval;
    case Step::SteinerRemoval:
      return Step::NewIteration;
    default:
      return Step::Shake;
  }
}

void report_progress(const Pass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  const tfe_missing_set_t& missing = pass.state.missing;
  tfe_mesh_log(mesh, kVerboseStages,
               "  Surface recovery (iteration %d, %d, %d): %d missing edges and %d missing faces\n", pass.steps_run,
               static_cast<int>(pass.step), pass.iteration, missing.edges.live_count(), missing.triangles.live_count());
  // Without this test the ratio would be computed as an argument even when the message is not
  // wanted. The count of Steiner vertices below is guarded for the same reason.
  if (mesh.params.verbose >= kVerboseAreas) {
    tfe_mesh_log(mesh, kVerboseAreas, "     missing surface area ratio :%e\n",
                 tfe_recover_missing_area_ratio(mesh, pass.state));
  }
  if (tfe_isect_any(mesh)) {
    tfe_mesh_log(mesh, kVerboseStages, "                     %d intersecting edges and %d intersecting faces\n",
                 mesh.intersecting_edges, mesh.intersecting_triangles);
  }
  if (mesh.params.verbose >= kVerboseDetails) {
    tfe_mesh_log(mesh, kVerboseDetails, "                     %d steiner vertices\n",
                 tfe_mesh_count_vertices_of_kind(mesh, VertexKind::Steiner));
  }
  tfe_recover_print_op_counts(mesh, kVerboseDetails);
}

// An operator may undo an entity that was struck off, so empty lists are checked against the mesh.
int refresh_missing(Pass& pass) {
  tfe_missing_set_t& missing = pass.state.missing;
  if (missing.live_count() == 0) return tfe_recover_collect_missing(pass.mesh, missing);
  missing.edges.compact();
  missing.triangles.compact();
  return kOk;
}

// Ends when nothing is missing, at a crossing, or after Stop. The lists are exact in each case:
// refresh_missing leaves them empty only after a search of the mesh, and the other two ways out
// pass through the collection at the end.
int run_steps(Pass& pass) {
  tfe_mesh_t& mesh = pass.mesh;
  while (pass.step != Step::Stop) {
    if (mesh.params.verbose >= kVerboseCoherency) tfe_mesh_check_coherency(mesh);
    ++pass.steps_run;
    TFE_TRY(tfe_recover_compact(mesh, pass.state));
    TFE_TRY(refresh_missing(pass));
    // Tested before the crossings, so a pass that has recovered everything is not refused for an
    // intersection it counted.
    if (pass.state.missing.live_count() == 0) return kOk;
    TFE_TRY(tfe_mesh_poll_interrupt(mesh));
    // Asked for; or else the crossing already refuses the run, and nothing later in the pass would change that.
    if (tfe_isect_any(mesh) &&
        (mesh.params.abort_surface_insertion_on_intersection_detection || pass.refuses_intersections)) {
      // An abort that was asked for is not a refusal: the flag is set only if
      // refuses_intersections alone stopped the loop.
      pass.refused = !mesh.params.abort_surface_insertion_on_intersection_detection;
      break;
    }
    tfe_recover_mark_intersecting_triangles(mesh, pass.state);
    report_progress(pass);

    Step next = Step::Undecided;
    TFE_TRY(run_step(pass, next));
    if (next == Step::Undecided) next = next_extra_step(pass);
    // The steps of a round leave last_extra alone, so the turn is remembered while the round runs.
    if (pass.step >= Step::FaceSteiner) pass.last_extra = pass.step;
    pass.step = next;
  }
  return tfe_recover_collect_missing(mesh, pass.state.missing);
}

// Finishes the mesh whether or not the pass succeeded. Vertices are compacted last, after the
// Steiner points have been worked on and moved surface vertices restored, so the number reported
// is what remains.
int tidy_up(Pass& pass, bool complete) {
  tfe_mesh_t& mesh = pass.mesh;
  tfe_recover_params_t& params = pass.strategy.params;
  const tfe_missing_set_t& missing = pass.state.missing;
  tfe_mesh_log(mesh, kVerboseStages, "  Surface recovery : %d / %d missing edges and %d / %d missing faces\n",
               missing.edges.live_count(), mesh.edges.count - mesh.edges.deleted, missing.triangles.live_count(),
               mesh.triangles.count - mesh.triangles.deleted);
  if (!params.intersection_phase) {
    tfe_mesh_log(mesh, kVerboseStages, "                    %d intersecting edges and %d intersecting faces\n",
                 mesh.intersecting_edges, mesh.intersecting_triangles);
  }

  // The last chain or patch would otherwise stay protected from every later step.
  tfe_mesh_clear_modified_sets(mesh);
  if (complete) {
    // As a probability, 1 leaves nothing to chance, and as it is not above 1 it asks for a single
    // sweep. The parameters belong to this pass, so no later one inherits the change.
    params.steiner_move_probability = 1.0;
    TFE_TRY(tfe_recover_steiner_move(mesh, params, pass.state));
  }
  tfe_recover_print_op_counts(mesh, kVerboseIterations);
  if (params.move_phase) TFE_TRY(tfe_recover_restore_perturbed(mesh, params, pass.state));

  TFE_TRY(tfe_mesh_compress_tetra_all(mesh));
  TFE_TRY(tfe_recover_compact_vertices(mesh, pass.state));
  tfe_mesh_log(mesh, kVerboseStages, "  Surface recovery : %d steiner vertices remain\n",
               tfe_mesh_count_vertices_of_kind(mesh, VertexKind::Steiner));
  return kOk;
}

}  // namespace

int tfe_recover_run_pass(tfe_mesh_t& mesh, tfe_recovery_t& state, RecoveryPass kind, PassOutcome& outcome) {
  Pass pass{mesh, state};
  tfe_recover_params_t& params = pass.strategy.params;
  // Only the Main pass takes this setting over into its parameters, whereas refuses_intersections
  // below reads the setting itself in every kind of pass.
  params.recover_intersecting =
      kind == RecoveryPass::Main && mesh.params.surface_insertion_recover_intersecting_entities;
  params.move_phase = kind == RecoveryPass::MoveSurface;
  params.intersection_phase = kind == RecoveryPass::Intersection;
  const ResilientOptions& later = mesh.params.resilient;
  // Whether no pass can follow that might deal with a crossing. A Main pass is last when both
  // later kinds are disabled; if only move_surface_entities is set, MoveSurface is last.
  const bool last =
      kind == RecoveryPass::Intersection ||
      (!later.intersect_surface_entities && (kind == RecoveryPass::MoveSurface || !later.move_surface_entities));
  pass.refuses_intersections = last && !mesh.params.surface_insertion_recover_intersecting_entities;

  tfe_mesh_log(mesh, kVerboseStages, "  Surface recovery : %d edges and %d faces to enforce\n", mesh.edges.count,
               mesh.triangles.count);
  forget_intersections(mesh);
  TFE_TRY(run_steps(pass));
  // The iteration that found the effort spent is included, so a limit of 11 reports 13 although
  // twelve ran. The number is 0 when nothing was missing at the start.
  outcome = {.complete = state.missing.live_count() == 0, .iterations = pass.iteration, .refused = pass.refused};
  return tidy_up(pass, outcome.complete);
}

}  // namespace tfe
