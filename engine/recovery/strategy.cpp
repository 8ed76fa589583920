/*
 * Chooses the parameters and work budgets for the next stretch of surface recovery. A change
 * either follows the tables below, looked up by iteration and by a repeating Steiner cycle, or
 * draws some of the parameters at random, which becomes likelier as the iterations go on. The
 * budgets, the step fractions and a few probabilities are then set in either case. The rule and
 * the cycle position live in the strategy between calls, so a random change works with those that
 * the last scheduled one left.
 */
#include "recovery/strategy.h"

#include "kernel/mesh/messages.h"

namespace tfe {
namespace {

// A value that holds up to and including an iteration.
template <typename Value>
struct Band {
  // Inclusive. The bands of a table have to ascend by it, since the first that fits is taken.
  int last;
  Value value;
};

template <typename Value, std::size_t N>
constexpr const Value& at(const Band<Value> (&bands)[N], int iteration) {
  // The search leaves out the last band and so returns it when no other fits, whatever its own
  // limit. In kScheduledShare, iteration 10 gives 1.0, 11 gives 0.9 and 2001 gives 0.05.
  return std::find_if(bands, bands + N - 1, [&](const Band<Value>& band) { return iteration <= band.last; })->value;
}

// The chance that a change follows the tables, and is not drawn at random.
constexpr Band<double> kScheduledShare[] = {{10, 1.0}, {100, 0.9}, {500, 0.5}, {2000, 0.1}, {kUnlimited, 0.05}};

// Sets only the upper floor; the lower one keeps the default of its type.
constexpr BudgetRule budget_rule(double min_success_ratio, double lower, double upper, int upper_floor) {
  return {min_success_ratio, lower, upper, {.upper = upper_floor}};
}

// At iteration 150 the upper budget is 3 per entity but at least 2200: 500 entities get 2200, and
// 1000 get 3001.
constexpr Band<BudgetRule> kBudgetRules[] = {
    {2, budget_rule(0.3, 0.001, 3.0, 111)},          {10, budget_rule(0.2, 0.002, 3.0, 200)},
    {100, budget_rule(0.1, 0.1, 3.0, 500)},          {200, budget_rule(0.1, 1.0, 3.0, 2200)},
    {kUnlimited, budget_rule(0.01, 3.0, 7.0, 2200)},
};

// Also the limit for the whole intersection phase, whatever the iteration.
constexpr double kSmallestVolume = 1e-8;
constexpr Band<double> kMinVolumes[] = {{2, 0.01}, {10, 0.001}, {1000, 0.0001}, {kUnlimited, kSmallestVolume}};
constexpr Band<double> kQualityFactors[] = {{2, 0.01}, {4, 0.001}, {6, 0.0001}, {kUnlimited, 0}};
constexpr Band<double> kEdgeEntryProbabilities[] = {{10, 0}, {50, 0.01}, {100, 0.05}, {kUnlimited, 0.1}};
constexpr Band<double> kRandomMoveRepeats[] = {{10, 0},     {30, 0.0001}, {100, 0.001},
                                               {200, 0.01}, {500, 0.1},   {kUnlimited, 1.0}};

constexpr StepFractions kSplittingFractions{.non_compatibility = 1.0, .generalised_insertion = 1.0};
// Fractions that a band does not name keep their defaults, and the first band names none.
constexpr Band<StepFractions> kStepFractions[] = {
    {10, {}},
    {20, {.non_compatibility = 0.1, .generalised_insertion = 0.1}},
    {30, {.non_compatibility = 0.2, .generalised_insertion = 0.1}},
    {100, {.non_compatibility = 0.02, .generalised_insertion = 0.05}},
    {kUnlimited,
     {.edge_steiner = 0.01, .face_insertion = 0.01, .non_compatibility = 0.001, .generalised_insertion = 0.0001}},
};

// Over a cycle, Steiner points are first kept few, then added freely, then cleared away.
struct SteinerPhase {
  double at_faces;
  double at_crossings;
  // May exceed 1, because tfe_recover_steiner_move takes its number of sweeps from it as well as
  // the chance of each vertex.
  double removal;
  double relocation;
};

constexpr int kCycleLength = 10;
// Looked up by the position in the cycle, from 1 to 10, and not by the iteration. The first band
// covers five positions, the second two, and the others one each.
constexpr Band<SteinerPhase> kSteinerCycle[] = {
    {5, {.at_faces = 0, .at_crossings = 0.5, .removal = 1.0, .relocation = 0}},
    {7, {.at_faces = 1.0, .at_crossings = 0.1, .removal = 0.1, .relocation = 0.01}},
    {8, {.at_faces = 1.0, .at_crossings = 0, .removal = 0.1, .relocation = 0.01}},
    {9, {.at_faces = 1.0, .at_crossings = 0, .removal = 1.0, .relocation = 0.01}},
    {kCycleLength, {.at_faces = 1.0, .at_crossings = 0, .removal = 3.0, .relocation = 0.01}},
};

// Reaches every operator, including the smoothing and the shake, which set_quality_factor leaves
// out.
void set_min_volume(tfe_recover_params_t& p, double volume) {
  for (tfe_op_opts_t* opts :
       {&p.crossing_insertion, &p.steiner_insertion, &p.collapse, &p.move, &p.smoothing, &p.perturbation}) {
    opts->min_volume = volume;
  }
  for (tfe_shell_opts_t* opts : {&p.swap, &p.shake, &p.loosening, &p.surface_loosening}) opts->min_volume = volume;
}

// The smoothing and the shake always ask for a gain.
void set_quality_factor(tfe_recover_params_t& p, double factor) {
  for (tfe_op_opts_t* opts : {&p.crossing_insertion, &p.steiner_insertion, &p.collapse, &p.move, &p.perturbation}) {
    opts->quality_factor = factor;
  }
  for (tfe_shell_opts_t* opts : {&p.swap, &p.loosening, &p.surface_loosening}) opts->quality_factor = factor;
}

void change_by_schedule(const tfe_mesh_t& mesh, int iteration, RecoveryStrategy& strategy) {
  constexpr double kShakeProbability = 0.07;
  constexpr double kMissingShakeProbability = 0.1;

  tfe_recover_params_t& params = strategy.params;
  if (params.intersection_phase) {
    // 100 missing entities without enforced resolution give a lower budget of 26 and an upper one
    // of 101. With 40 entities both floors apply, which gives 21 and 101.
    strategy.rule = {.min_success_ratio = 0.5,
                     .lower_per_entity = mesh.params.enforce_numerical_resolution ? 2.0 : 0.25,
                     .upper_per_entity = 1.0,
                     .floor = {.lower = 21, .upper = 101}};
    set_quality_factor(params, 0);
    set_min_volume(params, kSmallestVolume);
  } else {
    strategy.rule = at(kBudgetRules, iteration);
    set_quality_factor(params, at(kQualityFactors, iteration));
    set_min_volume(params, at(kMinVolumes, iteration));
  }

  // Runs from 1 to 10 and back to 1: a position of 0 gives 1, and 10 gives 1 again. Random changes
  // do not come here, so they hold the cycle where it is instead of skipping a phase.
  strategy.cycle = strategy.cycle % kCycleLength + 1;
  const SteinerPhase& phase = at(kSteinerCycle, strategy.cycle);
  params.face_steiner_probability = phase.at_faces;
  params.crossing_steiner_probability = params.steiner_probability = phase.at_crossings;
  params.steiner_move_probability = phase.removal;
  params.relocation_sweeps = phase.relocation;
  params.shake_probability = kShakeProbability;
  params.missing_shake_probability = kMissingShakeProbability;
}

// Leaves the rule, the cycle, the minimum volumes and the relocation sweeps as the last scheduled
// change set them. The removal value is drawn up to 5 and not 1, since it also sets a number of
// sweeps.
void change_at_random(tfe_mesh_t& mesh, tfe_recover_params_t& params) {
  constexpr double kMostRemovalSweeps = 5;
  constexpr double kLargestQualityFactor = 0.01;
  constexpr double kLargestShakeProbability = 0.3;

  params.face_steiner_probability = tfe_rand_uniform(mesh);
  params.crossing_steiner_probability = tfe_rand_uniform(mesh);
  params.steiner_probability = tfe_rand_uniform(mesh);
  params.steiner_move_probability = kMostRemovalSweeps * tfe_rand_uniform(mesh);
  set_quality_factor(params, kLargestQualityFactor * tfe_rand_uniform(mesh));
  params.shake_probability = kLargestShakeProbability * tfe_rand_uniform(mesh);
  params.missing_shake_probability = tfe_rand_uniform(mesh);
}

// The product is cut to a whole number before 1 is added, so even without entities or floors a
// budget is at least 1.
StepBudget budget_for(const BudgetRule& rule, int entities) {
  return {.lower = std::max(rule.floor.lower, static_cast<int>(entities * rule.lower_per_entity) + 1),
          .upper = std::max(rule.floor.upper, static_cast<int>(entities * rule.upper_per_entity) + 1)};
}

double draw_face_point_probability(tfe_mesh_t& mesh) {
  struct Outcome {
    double chance;
    double probability;
  };
  constexpr Outcome kAlways{0.1, 1.0};
  constexpr Outcome kSeldom{0.4, 0.05};
  constexpr double kHardlyEver = 0.001;
  // The second draw happens only when the first fails, so its chance of 0.4 applies to the
  // remaining 0.9. Overall the result is 1.0 in 10% of the calls, 0.05 in 36% and 0.001 in 54%.
  if (tfe_rand_accept(mesh, kAlways.chance)) return kAlways.probability;
  return tfe_rand_accept(mesh, kSeldom.chance) ? kSeldom.probability : kHardlyEver;
}

void report(const tfe_mesh_t& mesh, const RecoveryStrategy& strategy) {
  const tfe_recover_params_t& p = strategy.params;
  const BudgetRule& rule = strategy.rule;
  // The arguments have to match the format in number, order and type: only the two floors are
  // integers. The swap's limits stand for those of the other operators, which are set together
  // with them.
  tfe_mesh_log(mesh, kVerboseDetails,
               "  Surface recovery parameters : \n"
               "                                %e \n"
               "                                %e %e \n"
               "                                %e %e %e \n"
               "                                %e %e \n"
               "                                %e %e \n"
               "                                %e \n"
               "                                %e %e \n"
               "                                %e %d %e %d \n",
               p.steiner_scale, p.swap.min_volume, p.swap.quality_factor, p.crossing_steiner_probability,
               p.steiner_probability, p.face_steiner_probability, p.relocation_sweeps, p.steiner_move_probability,
               p.missing_shake_probability, p.shake_probability, p.random_move_repeats, p.guided_removal_probability,
               p.face_point_probability, rule.lower_per_entity, rule.floor.lower, rule.upper_per_entity,
               rule.floor.upper);
}

}  // namespace

void tfe_recover_change_strategy(tfe_mesh_t& mesh, const tfe_missing_set_t& missing, int iteration,
                                 RecoveryStrategy& strategy) {
  constexpr double kSteinerScaleStep = 0.01;

  tfe_recover_params_t& params = strategy.params;
  // The intersection phase has a share of 1, so that its own rule and limits are not passed over
  // for random ones.
  const double scheduled = params.intersection_phase ? 1.0 : at(kScheduledShare, iteration);
  tfe_mesh_log(mesh, kVerboseStages, "  Surface recovery parameters change : %d (%e)\n", iteration, scheduled);
  if (tfe_rand_accept(mesh, scheduled)) {
    change_by_schedule(mesh, iteration, strategy);
  } else {
    change_at_random(mesh, params);
  }

  // The budgets come after the change above because they read the rule that it may have replaced.
  // Swaps are budgeted by all missing entities, the other two by their own kind.
  strategy.swap_budget = budget_for(strategy.rule, missing.live_count());
  strategy.edge_budget = budget_for(strategy.rule, missing.edges.live_count());
  strategy.triangle_budget = budget_for(strategy.rule, missing.triangles.live_count());
  params.edge_entry_probability = at(kEdgeEntryProbabilities, iteration);
  params.random_move_repeats = at(kRandomMoveRepeats, iteration);
  // Grows with every call and is not set back here, so a hundred changes add 1. It widens the
  // spread of the heights and the jitter with which Steiner points are placed.
  params.steiner_scale += kSteinerScaleStep;
  params.face_point_probability = draw_face_point_probability(mesh);
  params.guided_removal_probability = 0;
  // Either condition replaces the iteration's fractions with full shares of the two steps that
  // kSplittingFractions names.
  const bool splits = mesh.params.enforce_numerical_resolution || params.intersection_phase;
  params.fractions = splits ? kSplittingFractions : at(kStepFractions, iteration);
  report(mesh, strategy);
}

}  // namespace tfe
