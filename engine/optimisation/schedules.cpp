/*
 * Builds the stored schedules at compile time and switches flag bits in a caller's copy of them. A
 * Row states what sets a schedule apart; schedule_of expands it into the option records of the
 * operators, through cavity_options for insertions and ball_options for moves and collapses. The
 * two setters outside the unnamed namespace then adapt a schedule to the run. The header must be
 * included before the definitions: its extern declarations give these constants external linkage,
 * which constexpr alone would not.
 */
#include "optimisation/schedules.h"

#include <initializer_list>

namespace tfe {
namespace {

// Goes into each record, except that a row may set another value for the insertions.
constexpr double kMinVolume = 1e-8;
constexpr double kRestarFactor = 1.01;

constexpr std::uint32_t kCavityFlags = TFE_INS_KEEP_VERTICES | TFE_INS_KEEP_SURFACE_VERTICES | TFE_INS_KEEP_MESH_EDGES |
                                       TFE_INS_KEEP_MESH_TRIANGLES | TFE_INS_KEEP_MODIFIED_VERTICES |
                                       TFE_INS_KEEP_MODIFIED_EDGES | TFE_INS_KEEP_MODIFIED_FACES;

// The optimiser's sweeps improve shapes within the sizes that the field asks for: they collapse only the vertices that
// lie closer than those sizes, or whose removal makes no edge too long.
constexpr std::uint32_t kBallFlags = TFE_BALL_KEEP_SURFACE_VERTEX | TFE_BALL_KEEP_REQUIRED_VERTEX |
                                     TFE_BALL_ALONG_SURFACE | TFE_BALL_KEEP_MODIFIED_VERTICES |
                                     TFE_BALL_KEEP_MODIFIED_EDGES | TFE_BALL_KEEP_SIZES;

// Each set adds to the one before: 0x11, 0x13, 0x1B and at last 0x5F. Even the last leaves out
// TFE_OPT_SWAP_SURFACE and TFE_OPT_NO_COMPACTION, which a caller must add itself.
constexpr std::uint32_t kSwapAndMove = TFE_OPT_SWAP | TFE_OPT_MOVE;
constexpr std::uint32_t kAndCollapse = kSwapAndMove | TFE_OPT_COLLAPSE;
constexpr std::uint32_t kAndInsert = kAndCollapse | TFE_OPT_INSERT;
constexpr std::uint32_t kEveryOperation = kAndInsert | TFE_OPT_RESTAR | TFE_OPT_FLIP;

// An operator must multiply the worst quality by `factor`, and treats the tetrahedra up to `threshold`.
struct Terms {
  // With 1.01 a worst quality of 0.3 must reach 0.303; 1.0 asks for no margin, and a factor below
  // 1 lets the quality fall.
  double factor;
  double threshold;
};

// All in which schedules differ, with the most common values.
struct Row {
  // Every row names its operations; the fields below keep their defaults when a row leaves them
  // out. Designated initialisers must follow this order.
  std::uint32_t operations;
  Terms insert{1.0, 0};
  double insert_min_volume = kMinVolume;
  double restar_threshold = 0;
  Terms swap{1.01, 0.5};
  int max_ring = 6;
  Terms move{1.01, 0.5};
  Terms move_layer{1.01, 0.1};
  Terms collapse{1.01, 0.5};
};

// Serves both insertions and re-insertions. Removals and additions are unbounded, so the flags,
// the volume and the quality terms are what limits a cavity.
constexpr tfe_op_opts_t cavity_options(Terms terms, double min_volume) {
  return {.flags = kCavityFlags,
          .min_volume = min_volume,
          .quality_factor = terms.factor,
          .skip_quality = terms.threshold,
          .max_removals = kUnlimited,
          .max_additions = kUnlimited};
}

constexpr tfe_op_opts_t ball_options(Terms terms) {
  return {
      .flags = kBallFlags, .min_volume = kMinVolume, .quality_factor = terms.factor, .skip_quality = terms.threshold};
}

constexpr tfe_opt_schedule_t schedule_of(const Row& row) {
  return {.insert_opts = cavity_options(row.insert, row.insert_min_volume),
          .restar_opts = cavity_options({kRestarFactor, row.restar_threshold}, kMinVolume),
          .swap_opts = {.min_volume = kMinVolume,
                        .quality_factor = row.swap.factor,
                        .skip_quality = row.swap.threshold,
                        .min_ring = 3,
                        .max_ring = row.max_ring,
                        .flags = SHELL_KEEP_CONSTRAINTS},
          .move_opts = ball_options(row.move),
          .move_layer_opts = ball_options(row.move_layer),
          .collapse_opts = ball_options(row.collapse),
          .operations = row.operations};
}

// The operations here include no collapse, but with_collapses derives the anisotropic schedule
// from this row, and there the collapse terms count.
constexpr Row kFinal{.operations = kSwapAndMove,
                     .swap = {1.02, 0.5},
                     .move = {1.02, 0.77},
                     .move_layer = {1.02, 0.25},
                     .collapse = {1.02, 0.77}};

constexpr Row kFinalStrong{.operations = kSwapAndMove,
                           .swap = {1.01, 0.8},
                           .move = {1.01, 0.8},
                           .move_layer = {1.01, 0.25},
                           .collapse = {1.01, 0.8}};

constexpr Row with_collapses(Row row) {
  row.operations |= TFE_OPT_COLLAPSE;
  return row;
}

// A band call attacks a bounded number of tetrahedra, and its collapses of link vertices spare the vertices placed by
// the size field already: there a collapse only has to improve the shape, as it must to take out a sliver.
constexpr tfe_opt_schedule_t with_shape_collapses(tfe_opt_schedule_t schedule) {
  schedule.collapse_opts.flags &= ~TFE_BALL_KEEP_SIZES;
  return schedule;
}

// Clears as well as sets, so a later call overrides an earlier one on the same schedule.
void set_bits(std::uint32_t& flags, std::uint32_t bits, bool on) { flags = on ? flags | bits : flags & ~bits; }

void set_ball_bits(tfe_opt_schedule_t& schedule, std::uint32_t bits, bool on) {
  for (tfe_op_opts_t* opts : {&schedule.move_opts, &schedule.move_layer_opts, &schedule.collapse_opts}) {
    set_bits(opts->flags, bits, on);
  }
}

}  // namespace

// Insertions have one bit for both kinds, so either kind sets it, while edge removals and ball
// operators have a bit for each. With only edges avoided, SHELL_COUNT_EDGES is set and
// SHELL_COUNT_FACES is cleared.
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

constexpr tfe_opt_schedule_t TFE_SCHED_ANISO_SWAP = schedule_of({.operations = TFE_OPT_SWAP});
// Only tetrahedra up to 0.001 are treated, and a removal needs a tenfold gain: a worst quality of
// 0.0005 must reach 0.005.
constexpr tfe_opt_schedule_t TFE_SCHED_SURFACE_SWAP = schedule_of({.operations = TFE_OPT_SWAP, .swap = {10.0, 0.001}});
constexpr tfe_opt_schedule_t TFE_SCHED_CONNECTIVITY =
    schedule_of({.operations = TFE_OPT_SWAP | TFE_OPT_FLIP, .insert = {1.01, 0}, .move = {1.05, 0.5}});

constexpr tfe_opt_schedule_t TFE_SCHED_BASE = schedule_of({.operations = kSwapAndMove});

constexpr tfe_opt_schedule_t TFE_SCHED_FINAL = schedule_of(kFinal);
constexpr tfe_opt_schedule_t TFE_SCHED_FINAL_ANISO = schedule_of(with_collapses(kFinal));
constexpr tfe_opt_schedule_t TFE_SCHED_FINAL_STRONG = schedule_of(kFinalStrong);
constexpr tfe_opt_schedule_t TFE_SCHED_FINAL_STRONG_ANISO = schedule_of(with_collapses(kFinalStrong));

// The swap threshold of 0 selects all tetrahedra. The smallest volume for insertions is 1e-12, ten
// thousand times below that of the other operators, which stay at 1e-8.
constexpr tfe_opt_schedule_t TFE_SCHED_BAND = with_shape_collapses(schedule_of({
    .operations = kEveryOperation,
    .insert_min_volume = 1e-12,
    .swap = {1.0, 0},
    .move = {1.0, 0.5},
    .move_layer = {1.0, 0.1},
    .collapse = {1.0, 0.5},
}));

// Meeting a constraint may cost shape.
constexpr tfe_opt_schedule_t TFE_SCHED_CONSTRAINED = schedule_of({
    .operations = kEveryOperation,
    .insert = {0, 0},
    .swap = {1.01, 0.1},
    .max_ring = 12,
    .move = {0.1, 0},
    .move_layer = {0.1, 0},
    .collapse = {0.1, 0},
});

// A factor of 1.001 accepts small gains, such as 0.3 to 0.3003, whereas the insertions and
// collapses at 1.0 need no margin.
constexpr tfe_opt_schedule_t TFE_SCHED_STANDARD = schedule_of({
    .operations = kAndInsert,
    .insert = {1.0, 0.4},
    .swap = {1.001, 0.5},
    .move = {1.001, 0.5},
    .move_layer = {1.001, 0.25},
    .collapse = {1.0, 0.5},
});

// Insertions and collapses must double the worst quality here, from 0.2 to 0.4 say. The moves are
// not named, so they keep 1.01 and 0.5 from Row.
constexpr tfe_opt_schedule_t TFE_SCHED_STANDARD_ANISO = schedule_of({
    .operations = kAndInsert,
    .insert = {2.0, 0.4},
    .swap = {1.0, 0.5},
    .move_layer = {1.01, 0.25},
    .collapse = {2.0, 0.5},
});

// The re-insertions are held to the tetrahedra up to 0.001, where the default of 0 would select
// all. The swaps do use 0 and so treat all.
constexpr tfe_opt_schedule_t TFE_SCHED_UNACCEPTABLE = schedule_of({
    .operations = kEveryOperation,
    .insert = {1.01, 0.1},
    .restar_threshold = 0.001,
    .swap = {1.01, 0},
    .max_ring = 7,
});

constexpr tfe_opt_schedule_t TFE_SCHED_UNACCEPTABLE_ANISO = schedule_of({
    .operations = kEveryOperation,
    .insert = {2.0, 0.1},
    .restar_threshold = 0.001,
    .swap = {1.01, 0},
    .collapse = {2.0, 0.5},
});

constexpr tfe_opt_schedule_t TFE_SCHED_COMPLEX = schedule_of({
    .operations = kSwapAndMove,
    .insert = {1.0, 0.1},
    .swap = {1.001, 0.5},
    .move = {1.001, 0.1},
    .move_layer = {1.001, 0.1},
    .collapse = {1.0, 0.1},
});

constexpr tfe_opt_schedule_t TFE_SCHED_COMPLEX_ANISO = schedule_of({
    .operations = kSwapAndMove,
    .insert = {2.0, 0.1},
    .swap = {1.001, 0.5},
    .move = {1.001, 0.1},
    .move_layer = {1.001, 0.1},
    .collapse = {2.0, 0.1},
});

// The thresholds of 0.7 take in more tetrahedra than the 0.5 of the standard schedule, but the
// moves of layer vertices stay at 0.25.
constexpr tfe_opt_schedule_t TFE_SCHED_STRONG = schedule_of({
    .operations = kAndInsert,
    .insert = {1.0, 0.7},
    .swap = {1.0, 0.7},
    .move = {1.0, 0.7},
    .move_layer = {1.0, 0.25},
    .collapse = {1.0, 0.7},
});

constexpr tfe_opt_schedule_t TFE_SCHED_STRONG_ANISO = schedule_of({
    .operations = kAndInsert,
    .insert = {2.0, 0.9},
    .swap = {1.0, 0.9},
    .move = {1.0, 0.9},
    .move_layer = {1.0, 0.25},
    .collapse = {2.0, 0.9},
});

}  // namespace tfe
