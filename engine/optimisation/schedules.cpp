#include "optimisation/schedules.h"

#include <initializer_list>

namespace tfe {
namespace {

constexpr double kMinVolume = 1e-8;

// An operator must multiply the worst quality by `gain`, and is tried up to the quality `up_to`; 0 means always.
struct Terms {
  double gain = 0;
  double up_to = 0;
};

// What the schedules differ in.
struct Row {
  std::uint32_t operations = 0;
  Terms insert;
  Terms swap;
  Terms move;
  Terms move_layer;
  Terms collapse;
  double restar_up_to = 0;
  int max_ring = 6;
  double insert_min_volume = kMinVolume;
};

constexpr tfe_op_opts_t cavity_options(const Terms& terms, double min_volume) {
  return {.flags = TFE_INS_KEEP_EVERYTHING,
          .min_volume = min_volume,
          .quality_factor = terms.gain,
          .skip_quality = terms.up_to,
          .no_early_stop = kUnlimited,
          .max_removals = kUnlimited,
          .max_additions = kUnlimited};
}

constexpr tfe_op_opts_t ball_options(const Terms& terms) {
  return {.flags = TFE_BALL_KEEP_EVERYTHING,
          .min_volume = kMinVolume,
          .quality_factor = terms.gain,
          .skip_quality = terms.up_to};
}

constexpr tfe_opt_schedule_t schedule(const Row& row) {
  constexpr double kRestarGain = 1.01;
  return {.insert_opts = cavity_options(row.insert, row.insert_min_volume),
          .restar_opts = cavity_options({kRestarGain, row.restar_up_to}, kMinVolume),
          .swap_opts = {.min_volume = kMinVolume,
                        .quality_factor = row.swap.gain,
                        .skip_quality = row.swap.up_to,
                        .min_ring = 3,
                        .max_ring = row.max_ring,
                        .flags = SHELL_KEEP_CONSTRAINTS},
          .move_opts = ball_options(row.move),
          .move_layer_opts = ball_options(row.move_layer),
          .collapse_opts = ball_options(row.collapse),
          .operations = row.operations};
}

constexpr std::uint32_t kSwapAndMove = TFE_OPT_SWAP | TFE_OPT_MOVE;
constexpr std::uint32_t kAlsoCollapse = kSwapAndMove | TFE_OPT_COLLAPSE;
constexpr std::uint32_t kAlsoInsert = kAlsoCollapse | TFE_OPT_INSERT;
constexpr std::uint32_t kEveryOperation = kAlsoInsert | TFE_OPT_RESTAR | TFE_OPT_FLIP;

void set_bits(std::uint32_t& flags, std::uint32_t bits, bool on) { flags = on ? flags | bits : flags & ~bits; }

void set_ball_bits(tfe_opt_schedule_t& schedule, std::uint32_t bits, bool on) {
  for (tfe_op_opts_t* opts : {&schedule.move_opts, &schedule.move_layer_opts, &schedule.collapse_opts}) {
    set_bits(opts->flags, bits, on);
  }
}

}  // namespace

void tfe_optim_schedule_set_option_bits(tfe_opt_schedule_t& schedule, Overconstrained avoided) {
  set_bits(schedule.insert_opts.flags, TFE_INS_NO_SURFACE_RESTAR, avoided.any());
  set_bits(schedule.restar_opts.flags, TFE_INS_NO_SURFACE_RESTAR, avoided.any());
  set_bits(schedule.swap_opts.flags, SHELL_COUNT_EDGES, avoided.edges);
  set_bits(schedule.swap_opts.flags, SHELL_COUNT_FACES, avoided.tetrahedra);
  set_ball_bits(schedule, TFE_BALL_CHECK_OVERCONSTRAINED_EDGES, avoided.edges);
  set_ball_bits(schedule, TFE_BALL_CHECK_OVERCONSTRAINED_TETRAHEDRA, avoided.tetrahedra);
}

void tfe_optim_schedule_set_constraint_bits(tfe_opt_schedule_t& schedule, bool bound_lengths) {
  set_bits(schedule.insert_opts.flags, TFE_INS_MAX_EDGE_LENGTH | TFE_INS_MIN_EDGE_LENGTH, bound_lengths);
  set_bits(schedule.swap_opts.flags, SHELL_MAX_LENGTH | SHELL_MIN_LENGTH, bound_lengths);
  set_ball_bits(schedule, TFE_BALL_MAX_EDGE_LENGTH | TFE_BALL_MIN_EDGE_LENGTH, bound_lengths);
}

// clang-format off
constexpr tfe_opt_schedule_t TFE_SCHED_ANISO_SWAP = schedule({.operations = TFE_OPT_SWAP,
    .insert = {1.0, 0}, .swap = {1.01, 0.5}, .move = {1.01, 0.5}, .move_layer = {1.01, 0.1}, .collapse = {1.01, 0.5}});
constexpr tfe_opt_schedule_t TFE_SCHED_SURFACE_SWAP = schedule({.operations = TFE_OPT_SWAP,
    .insert = {1.0, 0}, .swap = {10.0, 0.001}, .move = {1.01, 0.5}, .move_layer = {1.01, 0.1}, .collapse = {1.01, 0.5}});
constexpr tfe_opt_schedule_t TFE_SCHED_CONNECTIVITY = schedule({.operations = TFE_OPT_SWAP | TFE_OPT_FLIP,
    .insert = {1.01, 0}, .swap = {1.01, 0.5}, .move = {1.05, 0.5}, .move_layer = {1.01, 0.1}, .collapse = {1.01, 0.5}});
constexpr tfe_opt_schedule_t TFE_SCHED_BASE = schedule({.operations = kSwapAndMove,
    .insert = {1.0, 0}, .swap = {1.01, 0.5}, .move = {1.01, 0.5}, .move_layer = {1.01, 0.1}, .collapse = {1.01, 0.5}});
constexpr tfe_opt_schedule_t TFE_SCHED_FINAL = schedule({.operations = kSwapAndMove,
    .insert = {1.0, 0}, .swap = {1.02, 0.5}, .move = {1.02, 0.77}, .move_layer = {1.02, 0.25}, .collapse = {1.02, 0.77}});
constexpr tfe_opt_schedule_t TFE_SCHED_FINAL_ANISO = schedule({.operations = kAlsoCollapse,
    .insert = {1.0, 0}, .swap = {1.02, 0.5}, .move = {1.02, 0.77}, .move_layer = {1.02, 0.25}, .collapse = {1.02, 0.77}});
constexpr tfe_opt_schedule_t TFE_SCHED_FINAL_STRONG = schedule({.operations = kSwapAndMove,
    .insert = {1.0, 0}, .swap = {1.01, 0.8}, .move = {1.01, 0.8}, .move_layer = {1.01, 0.25}, .collapse = {1.01, 0.8}});
constexpr tfe_opt_schedule_t TFE_SCHED_FINAL_STRONG_ANISO = schedule({.operations = kAlsoCollapse,
    .insert = {1.0, 0}, .swap = {1.01, 0.8}, .move = {1.01, 0.8}, .move_layer = {1.01, 0.25}, .collapse = {1.01, 0.8}});
constexpr tfe_opt_schedule_t TFE_SCHED_BAND = schedule({.operations = kEveryOperation,
    .insert = {1.0, 0}, .swap = {1.0, 0}, .move = {1.0, 0.5}, .move_layer = {1.0, 0.1}, .collapse = {1.0, 0.5},
    .insert_min_volume = 1e-12});
constexpr tfe_opt_schedule_t TFE_SCHED_CONSTRAINED = schedule({.operations = kEveryOperation,
    .insert = {0, 0}, .swap = {1.01, 0.1}, .move = {0.1, 0}, .move_layer = {0.1, 0}, .collapse = {0.1, 0},
    .max_ring = 12});
constexpr tfe_opt_schedule_t TFE_SCHED_STANDARD = schedule({.operations = kAlsoInsert,
    .insert = {1.0, 0.4}, .swap = {1.001, 0.5}, .move = {1.001, 0.5}, .move_layer = {1.001, 0.25}, .collapse = {1.0, 0.5}});
constexpr tfe_opt_schedule_t TFE_SCHED_STANDARD_ANISO = schedule({.operations = kAlsoInsert,
    .insert = {2.0, 0.4}, .swap = {1.0, 0.5}, .move = {1.01, 0.5}, .move_layer = {1.01, 0.25}, .collapse = {2.0, 0.5}});
constexpr tfe_opt_schedule_t TFE_SCHED_UNACCEPTABLE = schedule({.operations = kEveryOperation,
    .insert = {1.01, 0.1}, .swap = {1.01, 0}, .move = {1.01, 0.5}, .move_layer = {1.01, 0.1}, .collapse = {1.01, 0.5},
    .restar_up_to = 0.001, .max_ring = 7});
constexpr tfe_opt_schedule_t TFE_SCHED_UNACCEPTABLE_ANISO = schedule({.operations = kEveryOperation,
    .insert = {2.0, 0.1}, .swap = {1.01, 0}, .move = {1.01, 0.5}, .move_layer = {1.01, 0.1}, .collapse = {2.0, 0.5},
    .restar_up_to = 0.001});
constexpr tfe_opt_schedule_t TFE_SCHED_COMPLEX = schedule({.operations = kSwapAndMove,
    .insert = {1.0, 0.1}, .swap = {1.001, 0.5}, .move = {1.001, 0.1}, .move_layer = {1.001, 0.1}, .collapse = {1.0, 0.1}});
constexpr tfe_opt_schedule_t TFE_SCHED_COMPLEX_ANISO = schedule({.operations = kSwapAndMove,
    .insert = {2.0, 0.1}, .swap = {1.001, 0.5}, .move = {1.001, 0.1}, .move_layer = {1.001, 0.1}, .collapse = {2.0, 0.1}});
constexpr tfe_opt_schedule_t TFE_SCHED_STRONG = schedule({.operations = kAlsoInsert,
    .insert = {1.0, 0.7}, .swap = {1.0, 0.7}, .move = {1.0, 0.7}, .move_layer = {1.0, 0.25}, .collapse = {1.0, 0.7}});
constexpr tfe_opt_schedule_t TFE_SCHED_STRONG_ANISO = schedule({.operations = kAlsoInsert,
    .insert = {2.0, 0.9}, .swap = {1.0, 0.9}, .move = {1.0, 0.9}, .move_layer = {1.0, 0.25}, .collapse = {2.0, 0.9}});
// clang-format on

}  // namespace tfe
