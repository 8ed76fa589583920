// Moving one crack vertex towards its goal by the surface move, shortening the step when the full one is refused, and
// freeing the vertex when no step is accepted.
#pragma once

#include "kernel/constraints/morphing_specification.h"
#include "morphing/front_records.h"
#include "surface_optimisation/surface_operations.h"

namespace tfe {

struct CrackMoveMode {
  const MorphingSpecification* specification = nullptr;  // whose targets name the crack vertices
  int increment = 0;            // from 0; the first accepts dihedral angles up to 80 degrees when backing off
  bool final_pass = false;      // the last iteration of an increment, which reports failures
  bool last_increment = false;  // failures are reported without naming a non-final increment
  bool report_errors = false;   // as errors, else as warnings
  bool collapses = false;       // may the unblocking collapse edges
  bool near_end = false;        // late in an increment
};

struct CrackMoveOutcome {
  bool never_moved = true;
  bool failed = true;
  int new_id = 0;  // the vertex's id afterwards; another after a collapse that removed it, 0 when it left the front
};

// Up to 15 attempts to bring v to the target, each a move with back-off or, when that is refused, an unblocking. An
// end vertex slides on the outer surface, and has the folds around it removed after each move. The start is where the
// walk began, for the closeness test and the reports. The status of the last operator call; kFailure when the vertex
// has no valid incident tetrahedron.
[[nodiscard]] int tfe_morph_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, MorphEnds* ends, int v, const Vec3& start,
                                   const Vec3& target, const CrackMoveMode& mode, CrackMoveOutcome& outcome);

// The surface move of v to the goal, then to 0.9, 0.8, ... 0.1 of the way. `reached` when the full move was accepted.
[[nodiscard]] int tfe_morph_move_vertex(tfe_mesh_t& mesh, tfe_smo_t& smo, const MorphEnds* ends, int v,
                                        const Vec3& goal, int increment, bool& reached, bool& moved);

}  // namespace tfe
