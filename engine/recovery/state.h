// What one run of boundary recovery keeps: the entities still missing, and the operators' work areas.
#pragma once

#include "kernel/containers/linked_list.h"
#include "kernel/mesh/ball.h"
#include "operators/edge_shell.h"
#include "operators/insertion_workspace.h"
#include "operators/refused_removals.h"
#include "recovery/crossing_grades.h"
#include "recovery/missing_set.h"
#include "recovery/parameters.h"
#include "recovery/walk_memo.h"

namespace tfe {

// Where a perturbed vertex first stood.
struct tfe_recover_posrec_t {
  Vec3 position;
  int stamp = 0;  // the perturbation clock at its last perturbation
  int count = 0;
};

// An edge of the mesh that crosses a missing triangle.
struct CrossingEdge {
  int tetra = 0;  // held the edge when last looked at
  double grade = 0;
};

// Each role has a work area of its own, so that an operator's ball or shell is not overwritten by one that it calls. It
// does go stale when the callee changes the mesh.
struct tfe_recovery_t {
  tfe_missing_set_t missing;
  WalkMemo walks;  // most attempts change nothing, so that the same balls and edges are looked for again and again
  RefusedRemovals refused_removals;  // and the same shells are refused again and again
  EdgeFaceGrades edge_face_grades;

  tfe_shell_t face_shell;
  tfe_shell_t edge_shell;
  tfe_ball_t collapse_ball;
  tfe_ball_t move_ball;
  tfe_ball_t push_ball;
  tfe_ball_t steiner_ball;
  tfe_insert_ws_t steiner_ws;
  tfe_insert_ws_t edge_ws;
  tfe_insert_ws_t crossing_ws;

  tfe_intlist_t chain_done;
  tfe_intlist_t chain_ahead;
  tfe_intset_t chain_set;
  tfe_list_t chain_list;
  tfe_intlist_t crossing_list;
  tfe_pairset_t removed_crossings;
  tfe_tripleset_t flipped_faces;

  TupleMap<tfe_pairset_t, CrossingEdge> crossing_records;

  tfe_ball_t elim_ball;
  tfe_ball_t neighbour_ball;
  tfe_shell_t elim_shell;
  tfe_intlist_t elim_targets;
  tfe_intlist_t blocking_vertices;

  tfe_insert_ws_t star_ws;
  tfe_insert_ws_t backtrack_ws;

  tfe_ball_t shake_ball;
  tfe_shell_t shake_shell;
  tfe_intlist_t shake_vertices;

  tfe_ball_t region_ball;
  tfe_intset_t region;

  tfe_ball_t perturbation_ball;
  tfe_shell_t perturbation_shell;
  TupleMap<tfe_intset_t, tfe_recover_posrec_t> first_positions;  // by vertex
  int perturbation_clock = 0;
};

// The operators on one missing entity. `present` tells whether the mesh holds it afterwards; giving up is no failure.
template <typename Entity>
using RecoveryOperator = int (*)(tfe_mesh_t& mesh, Entity entity, const tfe_recover_params_t& params,
                                 tfe_recovery_t& state, bool& present);

}  // namespace tfe
