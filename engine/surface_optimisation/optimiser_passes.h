// What the passes of the optimiser's stages share: their tally, their closing line, and the operator calls that several
// of them make. Private to this folder.
#pragma once

#include "operators/operation_options.h"
#include "surface_optimisation/background_projection.h"
#include "surface_optimisation/surface_volume_optimiser.h"

namespace tfe {

struct SoTally {
  int done = 0;
  int failed = 0;
  void add(bool success) { ++(success ? done : failed); }
};

// Starts the timing of a pass.
inline double tfe_so_start_pass(tfe_so_t& so) {
  tfe_smo_reset_timers(*so.smo);
  return tfe_so_elapsed_seconds();
}

// The line that ends a pass, with its modes when it has them.
void tfe_so_print_pass(const tfe_mesh_t& mesh, const tfe_so_t& so, const char* name, const SoTally& tally, double start,
                       const int* a = nullptr, const int* b = nullptr);

// One pass: `over` runs over the pass's elements and tallies what it does; the pass is timed, reported under `name`
// with its modes when it has them, and `count` gets its successes.
template <typename Over>
[[nodiscard]] int tfe_so_tallied_pass(tfe_mesh_t& mesh, tfe_so_t& so, const char* name, int& count, Over over,
                                      const int* a = nullptr, const int* b = nullptr) {
  const double start = tfe_so_start_pass(so);
  SoTally tally;
  TFE_TRY(over(tally));
  tfe_so_print_pass(mesh, so, name, tally, start, a, b);
  count = tally.done;
  return kOk;
}

// The options with which the volume-layer and the overlap passes collect a ball and collapse its centre away.
tfe_op_opts_t tfe_so_repair_ball_opts(const tfe_so_t& so);

// Resets the operators and pushes the context's options; the caller then sets its own.
inline tfe_smo_t& tfe_so_prepare_operator(tfe_so_t& so) {
  tfe_smo_reset(*so.smo);
  tfe_so_push_options(so);
  return *so.smo;
}

// A setter of the options of one attempt, called after the pushed options.
using SoSettings = void (*)(tfe_so_t& so, tfe_smo_t& smo, int a, int b);

// Collapses the edge from a to b, removing a, in `tetra` when it holds the edge, else in one found around the ends.
// The ends come by value: a caller's pair may lie in the mesh, whose arrays the collapse changes and may move.
[[nodiscard]] int tfe_so_collapse(tfe_mesh_t& mesh, tfe_so_t& so, Edge ends, SoSettings settings, int a, int b,
                                  bool& done, int tetra = 0);
// Tries (p, q), then (q, p).
[[nodiscard]] int tfe_so_collapse_either_way(tfe_mesh_t& mesh, tfe_so_t& so, Edge ends, SoSettings settings, int a,
                                             int b, bool& done, int tetra = 0);
// Moves the vertex to the target, or to a better place of its own when the target is null, starting from `tetra`, or
// from the vertex's own tetrahedron when that is 0.
[[nodiscard]] int tfe_so_move(tfe_mesh_t& mesh, tfe_so_t& so, int v, const Vec3* target, SoSettings settings, int a,
                              int b, bool& done, int tetra = 0);

// What a projection does with a vertex that the search finds on the input, near its nearest point there for the size
// of its edges.
enum class SoOnInput {
  Stays,
  Projects,  // goes onto the nearest point all the same
};

// Moves a surface vertex to the nearest point of the input surface that plays its part (inside its patch, on its curve,
// at its corner), with sharp folds as features when `a` is set; `on_input` says what a vertex found on the input does.
// `outcome` tells what the search found, `asked` whether the vertex was to move, and `done` whether it went.
[[nodiscard]] int tfe_so_project_vertex(tfe_mesh_t& mesh, tfe_so_t& so, int v, int a, SoOnInput on_input,
                                        SoProjection& outcome, bool& asked, bool& done);

}  // namespace tfe
