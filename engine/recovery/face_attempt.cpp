#include "recovery/face_attempt.h"

#include "kernel/mesh/entity_hashes.h"
#include "kernel/search/tetra_search.h"
#include "recovery/shake.h"

namespace tfe {
namespace {

constexpr int kPassesWithTwoSides = 8;
constexpr int kPassesWithFewerSides = 3;
constexpr int kPassesBeforeStalling = 3;

// A tetrahedron with the triangle as a face holds its first side, and lies in the fan round it.
int find_first_side(FaceAttempt& attempt, bool& present) {
  int& t = attempt.side_tetras[0];
  TFE_TRY(attempt.state.walks.find_tetra_of_edge(attempt.mesh, sides_of(attempt.triangle)[0], t));
  present = t != 0 && tfe_mesh_edge_fan_holds(attempt.mesh, t, sides_of(attempt.triangle)[0], attempt.triangle[2]);
  return kOk;
}

// The first side was found since the mesh last changed.
int find_other_sides(FaceAttempt& attempt) {
  attempt.sides_present = attempt.side_tetras[0] != 0 ? 1 : 0;
  for (int side = 1; side < 3; ++side) {
    int& t = attempt.side_tetras[side];
    TFE_TRY(attempt.state.walks.find_tetra_of_edge(attempt.mesh, sides_of(attempt.triangle)[side], t));
    if (t != 0) ++attempt.sides_present;
  }
  return kOk;
}

int pass_limit(const FaceMethod& method, int sides_present) {
  if (sides_present == 3) return method.passes_with_all_sides;
  return sides_present == 2 ? kPassesWithTwoSides : kPassesWithFewerSides;
}

int shake_a_corner(FaceAttempt& attempt, bool& changed) {
  for (const int v : attempt.triangle) {
    if (changed || !is_drawn_for_shake(attempt.mesh, attempt.params.shake_probability)) continue;
    TFE_TRY(tfe_recover_shake_vertex(attempt.mesh, v, attempt.params, attempt.state, changed));
  }
  return kOk;
}

// While no tetrahedron has changed since the sides were found, a search would find each side where it was found.
int shake_round_sides(FaceAttempt& attempt, bool& changed) {
  tfe_shell_t& shell = attempt.state.face_shell;
  for (int side = 0; side < 3; ++side) {
    const Edge ends = sides_of(attempt.triangle)[side];
    int start = attempt.side_tetras[side];
    if (!attempt.sides_current || changed) TFE_TRY(attempt.state.walks.find_tetra_of_edge(attempt.mesh, ends, start));
    if (start == 0) continue;  // a missing side has no shell to shake
    bool built = false;
    bool shaken = false;
    TFE_TRY(attempt.state.walks.build_shell(attempt.mesh, shell, ends[0], ends[1], start, built));
    if (built) TFE_TRY(tfe_recover_shake_vertices(attempt.mesh, shell.tetras, attempt.params, attempt.state, shaken));
    changed = changed || shaken;
  }
  return kOk;
}

// Leaves the sides current when it changed no tetrahedron.
int run_pass(const FaceMethod& method, FaceAttempt& attempt, int pass, bool& give_up) {
  bool changed = false;
  if (pass == 1) TFE_TRY(shake_a_corner(attempt, changed));
  attempt.sides_current = !changed;
  if (changed) return kOk;

  Next next = Next::GoOn;
  TFE_TRY(method.clear_crossings(attempt, next));
  give_up = next == Next::GiveUp;
  attempt.sides_current = next == Next::GoOn && method.goes_on_unchanged;
  if (next != Next::GoOn) return kOk;

  TFE_TRY(shake_round_sides(attempt, changed));
  give_up = pass >= kPassesBeforeStalling && !changed;
  attempt.sides_current = attempt.sides_current && !changed;
  return kOk;
}

}  // namespace

int tfe_recover_face_by(const FaceMethod& method, FaceAttempt attempt, bool& present) {
  tfe_mesh_t& mesh = attempt.mesh;
  present = false;
  if (attempt.params.intersection_phase && tfe_mesh_find_surface_triangle(mesh, attempt.triangle) != 0) return kOk;

  int limit = kPassesWithTwoSides;
  bool give_up = false;
  for (int pass = 1; !give_up; ++pass) {
    // A pass that changed nothing leaves the triangle missing and its sides where they were.
    if (!attempt.sides_current) TFE_TRY(find_first_side(attempt, present));
    if (present || pass > limit) break;

    if (!attempt.sides_current) TFE_TRY(find_other_sides(attempt));
    attempt.sides_current = true;
    if (attempt.sides_present == 0 && method.needs_a_side) break;
    if (attempt.sides_present < 3 && !tfe_rand_accept(mesh, method.odds_with_sides_missing)) break;
    limit = pass_limit(method, attempt.sides_present);
    TFE_TRY(run_pass(method, attempt, pass, give_up));
  }
  return kOk;
}

int build_side_ring(FaceAttempt& attempt, int side, bool& built) {
  tfe_shell_t& shell = attempt.state.face_shell;
  const Edge ends = sides_of(attempt.triangle)[side];
  built = false;
  if (attempt.side_tetras[side] == 0) return kOk;
  TFE_TRY(attempt.state.walks.build_shell(attempt.mesh, shell, ends[0], ends[1], attempt.side_tetras[side], built));
  built = built && shell.ring.count() >= 3;
  return kOk;
}

}  // namespace tfe
