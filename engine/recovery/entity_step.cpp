/*
 * Runs one recovery operator over missing edges or triangles drawn at random, until the budget is
 * spent, too few succeed or none is left. Kind supplies what differs between the two entities, so
 * that a single loop serves both. Entities that are recovered leave the missing list as the loop
 * goes, and the tally tells the caller how it went.
 */
#include "recovery/entity_step.h"

#include "kernel/mesh/messages.h"
#include "recovery/bookkeeping.h"

namespace tfe {
namespace {

// Has no general definition, so an entity without its own specialisation does not compile.
template <typename Entity>
struct Kind;

template <>
struct Kind<Edge> {
  static constexpr const char* kName = "edges";
  static constexpr const char* kOtherName = "triangles";
  static constexpr auto kList = &tfe_missing_set_t::edges;
  static constexpr auto kBudget = &RecoveryStrategy::edge_budget;

  static bool is_intersecting(const tfe_mesh_t& mesh, int e) { return mesh.edges.has(e, EdgeFlag::Intersecting); }

  // The walk from either end meets other obstacles first.
  static Edge vertices(tfe_mesh_t& mesh, int e) {
    constexpr double kForwardProbability = 0.5;
    const Edge ends = mesh.edges.vertices[e];
    return tfe_rand_accept(mesh, kForwardProbability) ? ends : Edge{ends[1], ends[0]};
  }
};

template <>
struct Kind<Triangle> {
  static constexpr const char* kName = "triangles";
  static constexpr const char* kOtherName = "edges";
  static constexpr auto kList = &tfe_missing_set_t::triangles;
  static constexpr auto kBudget = &RecoveryStrategy::triangle_budget;

  static bool is_intersecting(const tfe_mesh_t& mesh, int f) {
    return mesh.triangles.has(f, TriangleFlag::Intersecting);
  }
  static Triangle vertices(tfe_mesh_t& mesh, int f) { return mesh.triangles.vertices[f]; }
};

// A share that comes to less than one entity is one entity by chance.
StepBudget share_of(tfe_mesh_t& mesh, const StepBudget& whole, double fraction) {
  // With a fraction of 0.25, an upper bound of 40 gives 10, while 3 gives 0.75, cut to 0, and then
  // becomes 1 with probability 0.25. The lower bound is at least 1 without any chance.
  StepBudget share{.lower = std::max(1, static_cast<int>(whole.lower * fraction)),
                   .upper = static_cast<int>(whole.upper * fraction)};
  if (share.upper < 1) share.upper = tfe_rand_accept(mesh, fraction) ? 1 : 0;
  return share;
}

template <typename Entity>
void report_remaining(const tfe_mesh_t& mesh, const tfe_missing_set_t& missing, bool both_kinds) {
  constexpr int kVerboseThousands = 6;
  constexpr int kThousand = 1000;
  using K = Kind<Entity>;
  const int count = (missing.*K::kList).live_count();
  // Multiples of a thousand, zero among them, are logged at a level of their own.
  const int verbosity = count % kThousand == 0 ? kVerboseThousands : kVerboseDetails;
  if (both_kinds) {
    tfe_mesh_log(mesh, verbosity, "Remaining missing %s : %d (%d %s)\n", K::kName, count, missing.live_count() - count,
                 K::kOtherName);
  } else {
    tfe_mesh_log(mesh, verbosity, "Remaining missing %s : %d\n", K::kName, count);
  }
}

}  // namespace

template <typename Entity>
int tfe_recover_run_entity_step(tfe_mesh_t& mesh, const RecoveryStrategy& strategy, const EntityStep<Entity>& step,
                                tfe_recovery_t& state, StepTally& tally) {
  using K = Kind<Entity>;
  MissingList& list = state.missing.*K::kList;
  // A step without a fraction takes the swap budget; an upper bound of 20 then allows 21 tries.
  const StepBudget budget = step.fraction ? share_of(mesh, strategy.*K::kBudget, *step.fraction)
                                          : StepBudget{strategy.swap_budget.lower, strategy.swap_budget.upper + 1};
  const auto is_worth_going_on = [&] {
    // The success ratio counts only beyond the lower bound: with 10, it is first looked at after
    // 11 tries.
    return tally.tried <= budget.lower || tally.success_ratio() >= strategy.rule.min_success_ratio;
  };

  tally = {};
  tfe_missing_iter_t cursor(list);
  while (tally.tried < budget.upper && is_worth_going_on()) {
    const int id = cursor.next_at_random(mesh);
    if (id == 0) break;
    bool present = false;
    // An intersecting entity is not attempted, yet it counts as tried and so lowers the ratio.
    if (!K::is_intersecting(mesh, id)) {
      TFE_TRY(tfe_mesh_poll_interrupt(mesh));
      TFE_TRY(step.recover(mesh, K::vertices(mesh, id), strategy.params, state, present));
    }
    if (present) {
      ++tally.recovered;
      list.remove_at(cursor.position());
      // Compacts once more than a quarter is cleared: for a list of 40, at the 11th. This shifts
      // the entries, so the cursor must restart.
      if (list.cleared_count() > list.size() / 4) {
        list.compact();
        cursor.restart();
      }
      report_remaining<Entity>(mesh, state.missing, step.changes_both_kinds);
    }
    // Stands at the end of the round, when the drawn id is no longer needed.
    TFE_TRY(tfe_recover_compact_periodically(mesh, state, ++tally.tried, step.tries_per_compaction));
  }
  return kOk;
}

// The template's body is visible only here, so both forms are instantiated for callers elsewhere.
template int tfe_recover_run_entity_step(tfe_mesh_t&, const RecoveryStrategy&, const EntityStep<Edge>&, tfe_recovery_t&,
                                         StepTally&);
template int tfe_recover_run_entity_step(tfe_mesh_t&, const RecoveryStrategy&, const EntityStep<Triangle>&,
                                         tfe_recovery_t&, StepTally&);

}  // namespace tfe
