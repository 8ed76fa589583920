// A schedule tells which local operators a stage of the optimiser applies, to which tetrahedra and on what terms.
#pragma once

#include <cstdint>

#include "operators/operation_options.h"
#include "operators/shell_options.h"

namespace tfe {

constexpr std::uint32_t TFE_OPT_MOVE = 0x1;
constexpr std::uint32_t TFE_OPT_COLLAPSE = 0x2;
constexpr std::uint32_t TFE_OPT_RESTAR = 0x4;  // insert a vertex of the mesh again, through its Delaunay cavity
constexpr std::uint32_t TFE_OPT_INSERT = 0x8;
constexpr std::uint32_t TFE_OPT_SWAP = 0x10;          // remove edges
constexpr std::uint32_t TFE_OPT_SWAP_SURFACE = 0x20;  // a pass without TFE_OPT_SWAP: those between surface vertices
constexpr std::uint32_t TFE_OPT_FLIP = 0x40;
constexpr std::uint32_t TFE_OPT_NO_COMPACTION = 0x80;  // ids stay valid

// A sweep of a pass treats the tetrahedra up to the `skip_quality` of its record, and all of them when that is 0.
struct tfe_opt_schedule_t {
  tfe_op_opts_t insert_opts;
  tfe_op_opts_t restar_opts;
  tfe_shell_opts_t swap_opts;     // also for the flips
  tfe_op_opts_t move_opts;        // its threshold also selects for the collapses
  tfe_op_opts_t move_layer_opts;  // for the vertices of boundary layers
  tfe_op_opts_t collapse_opts;
  std::uint32_t operations = 0;

  constexpr bool has(std::uint32_t any_of) const { return (operations & any_of) != 0; }
};

// The two kinds of over-constrained entity (operators/overconstrained.h).
struct Overconstrained {
  bool edges = false;
  bool tetrahedra = false;

  constexpr bool any() const { return edges || tetrahedra; }
};

// Forbids the operators to add entities of the given kinds, and allows the others.
void tfe_optim_schedule_set_option_bits(tfe_opt_schedule_t& schedule, Overconstrained avoided);

// Whether the operators must respect the mesh's bounds on edge lengths.
void tfe_optim_schedule_set_constraint_bits(tfe_opt_schedule_t& schedule, bool bound_lengths);

// The stored schedules. Where one has a variant for anisotropic meshes, that is named _ANISO.
extern const tfe_opt_schedule_t TFE_SCHED_ANISO_SWAP;
extern const tfe_opt_schedule_t TFE_SCHED_SURFACE_SWAP;
extern const tfe_opt_schedule_t TFE_SCHED_CONNECTIVITY;
extern const tfe_opt_schedule_t TFE_SCHED_BASE;
extern const tfe_opt_schedule_t TFE_SCHED_FINAL;
extern const tfe_opt_schedule_t TFE_SCHED_FINAL_ANISO;
extern const tfe_opt_schedule_t TFE_SCHED_FINAL_STRONG;
extern const tfe_opt_schedule_t TFE_SCHED_FINAL_STRONG_ANISO;
extern const tfe_opt_schedule_t TFE_SCHED_BAND;
extern const tfe_opt_schedule_t TFE_SCHED_CONSTRAINED;
extern const tfe_opt_schedule_t TFE_SCHED_STANDARD;
extern const tfe_opt_schedule_t TFE_SCHED_STANDARD_ANISO;
extern const tfe_opt_schedule_t TFE_SCHED_UNACCEPTABLE;
extern const tfe_opt_schedule_t TFE_SCHED_UNACCEPTABLE_ANISO;
extern const tfe_opt_schedule_t TFE_SCHED_COMPLEX;
extern const tfe_opt_schedule_t TFE_SCHED_COMPLEX_ANISO;
extern const tfe_opt_schedule_t TFE_SCHED_STRONG;
extern const tfe_opt_schedule_t TFE_SCHED_STRONG_ANISO;

}  // namespace tfe
