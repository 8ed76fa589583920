// The insertion of surface complexes: finding, or making with the surface operators, the mesh triangles that exactly
// cover a quadrangle (two triangles along one of its diagonals) or a triangle of the boundary, and recording them as
// its triangles.
#pragma once

#include "kernel/mesh/ball.h"
#include "surface_optimisation/surface_operations.h"

namespace tfe {

// What a pass may change: nothing (it only recognises what is there), the surface without the volume repair of the
// operators, or the surface with it.
enum class SciStage { Match = 0, WithoutRepair = 1, WithRepair = 2 };

// The work of a run of passes. Keep one for many passes: its workspaces only grow.
struct tfe_sci_work_t {
  int complex = 0;
  tfe_intlist_t vertices;
  tfe_intset_t found_triangles;  // of the pattern, present in the tetrahedra
  tfe_intlist_t new_triangles;
  tfe_ball_t close_ball;  // of the search for vertices too close to the complex
  tfe_ball_t walk_ball;   // of the edge walk
  tfe_intset_t close_vertices;
  tfe_pairset_t tried_edges;  // whose swap a constraint refused during one walk
  tfe_intlist_t edges;        // of a vertex that the removal of close vertices collapses
  Owned<tfe_smo_t> smo;
};

// Null when memory runs out.
[[nodiscard]] Owned<tfe_sci_work_t> tfe_sci_work_new(const tfe_mesh_t& mesh);

// Tries every surface complex of the priority (0 for all) that has no triangles yet and whose vertices are in the
// tetrahedra. `percentage` is the share of those tried that went in, 0 when none was tried.
[[nodiscard]] int tfe_sci_insert_pass(tfe_mesh_t& mesh, tfe_sci_work_t& work, int priority, SciStage stage,
                                      double& percentage);

// Tries the complex work.complex, whose vertices are loaded. The caller reads the outcome in its triangle list.
[[nodiscard]] int tfe_sci_insert_surface_complex(tfe_mesh_t& mesh, tfe_sci_work_t& work, SciStage stage);

}  // namespace tfe
