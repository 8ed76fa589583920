// How hard the recovery operators try. A pass starts from these values, and the strategy changes them before each of
// its iterations, the first included.
#pragma once

#include "operators/operation_options.h"
#include "operators/shell_options.h"

namespace tfe {

constexpr int kRecoveryFlipBudget = 111;  // for thinning out one shell
constexpr double kCautiousMinVolume = 0.01;

constexpr tfe_op_opts_t recovery_cavity_options(double quality_factor) {
  return {.flags = TFE_INS_KEEP_EVERYTHING,
          .min_volume = kCautiousMinVolume,
          .quality_factor = quality_factor,
          .no_early_stop = kUnlimited,
          .max_removals = kUnlimited,
          .max_additions = kUnlimited};
}

constexpr tfe_op_opts_t recovery_ball_options(std::uint32_t flags, double quality_factor) {
  return {.flags = flags, .min_volume = kCautiousMinVolume, .quality_factor = quality_factor};
}

constexpr tfe_shell_opts_t recovery_shell_options(std::uint32_t flags, double quality_factor, double skip_quality,
                                                  int max_ring) {
  return {.min_volume = kCautiousMinVolume,
          .quality_factor = quality_factor,
          .skip_quality = skip_quality,
          .min_ring = 3,
          .max_ring = max_ring,
          .flags = flags | SHELL_RANDOM_ACCEPTABLE};
}

// The sweeps that a setting asks for which is a probability up to 1 and a count above.
constexpr int sweeps_for(double setting) { return setting > 1 ? static_cast<int>(setting) : 1; }

// For each of the four costly steps, the share of its budget that it may use.
struct StepFractions {
  double edge_steiner = 0;
  double face_insertion = 0;
  double non_compatibility = 0;
  double generalised_insertion = 0;
};

struct tfe_recover_params_t {
  static constexpr std::uint32_t kBallKeepsModified =
      TFE_BALL_ALONG_SURFACE | TFE_BALL_KEEP_MODIFIED_VERTICES | TFE_BALL_KEEP_MODIFIED_EDGES;

  tfe_op_opts_t crossing_insertion = recovery_cavity_options(0.01);  // points beside a crossing edge
  tfe_op_opts_t steiner_insertion = recovery_cavity_options(0);      // any other Steiner point
  tfe_op_opts_t collapse = recovery_ball_options(TFE_BALL_KEEP_EVERYTHING, 0);
  tfe_op_opts_t move = recovery_ball_options(TFE_BALL_KEEP_EVERYTHING, 0.01);
  tfe_op_opts_t smoothing = recovery_ball_options(TFE_BALL_KEEP_EVERYTHING, 1.01);
  tfe_op_opts_t perturbation = recovery_ball_options(kBallKeepsModified, 0.01);  // may move surface vertices

  tfe_shell_opts_t swap = recovery_shell_options(SHELL_KEEP_CONSTRAINTS, 0.01, 0, 7);
  tfe_shell_opts_t shake = recovery_shell_options(SHELL_KEEP_CONSTRAINTS, 1.01, 0.1, 6);
  tfe_shell_opts_t loosening = recovery_shell_options(SHELL_KEEP_CONSTRAINTS, 1.01, 0, 6);
  tfe_shell_opts_t surface_loosening = recovery_shell_options(SHELL_KEEP_REQUIRED_EDGE, 1.01, 0, 6);

  StepFractions fractions;
  double shake_probability = 0;            // for each vertex around an obstacle
  double missing_shake_probability = 1.0;  // for each vertex of a missing entity
  double steiner_scale = 0;                // the spread of new points; grows with every change of strategy
  double face_steiner_probability = 0;     // above 1, also the number of sweeps
  double crossing_steiner_probability = 0;
  double steiner_probability = 0;
  double edge_entry_probability = 0;
  double steiner_move_probability = 0;  // above 1, also the number of sweeps
  double relocation_sweeps = 1.0;
  double guided_removal_probability = 0.5;
  double face_point_probability = 1.0;
  double random_move_repeats = 0;  // a probability below 1, a count above
  int shake_sweep_limit = 21;
  int shake_neighbour_count = 1;

  bool recover_intersecting = false;  // crossings of the input are not reported as errors
  bool move_phase = false;            // surface vertices may be moved to undo a crossing
  bool intersection_phase = false;    // surface entities may be split where they cross
};

}  // namespace tfe
